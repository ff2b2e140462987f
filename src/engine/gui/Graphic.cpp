/*
 * Works out what the renderer and the layout code need from canvas graphics: a final colour, a
 * native size, a glyph layout, preferred text sizes and a clip rectangle. Text is the one part
 * that keeps state here: Layout() resolves the font, compares the current settings with a mutable
 * cache and rebuilds when something differs. Preferred sizes are measured afresh and do not touch
 * that cache.
 */
#include <engine/gui/Graphic.h>

#include <engine/gui/Canvas.h>
#include <engine/scene/Node.h>

namespace orvex {

std::shared_ptr<Sprite> Sprite::FromTexture(std::shared_ptr<Texture> texture) {
    auto s = std::make_shared<Sprite>();
    if (texture) {
        s->name = texture->name;
        s->rect = {0, 0, static_cast<float>(texture->width), static_cast<float>(texture->height)};
    }
    // Moved last, because the name and size above are read through the pointer. A null texture
    // still yields a non-null sprite.
    s->texture = std::move(texture);
    return s;
}

Canvas* Graphic::GetCanvas() const { return GetNode()->GetComponentInParent<Canvas>(); }

Vec4 Graphic::EffectiveColor() const {
    Vec4 c = m_Color * m_StateTint;
    c.a *= CanvasGroup::EffectiveAlpha(GetNode());
    return c;
}

void Image::SetNativeSize() {
    if (!m_Sprite) return;
    if (auto* rt = GetRectTransform()) rt->SetSize(m_Sprite->rect.Size());
}

void RawImage::SetNativeSize() {
    if (!m_Texture) return;
    if (auto* rt = GetRectTransform())
        rt->SetSize({m_Texture->width * m_UvRect.width, m_Texture->height * m_UvRect.height});
}

Font* Text::ResolveFont() const {
    if (m_Font) return m_Font.get();
    if (!m_FontName.empty())
        if (auto f = FontLibrary::Find(m_FontName)) return f.get();
    return FontLibrary::Default().get();
}

const TextLayoutResult& Text::Layout() const {
    const Font* font = ResolveFont();
    RectTransform* rt = GetRectTransform();
    const UIRect rect = rt ? rt->Rect() : UIRect{};
    Cache& c = m_Cache;
    // The key holds the text and what TextSettings receives, so a new layout setting must be added
    // to this test, to the settings and to the copies below, or stale glyphs are returned.
    if (c.valid && c.text == m_Text && c.font == font && c.fontSize == m_FontSize &&
        c.lineSpacing == m_LineSpacing && c.alignment == m_Alignment &&
        c.h == m_HorizontalOverflow && c.v == m_VerticalOverflow && c.rect == rect)
        return c.result;
    TextSettings s;
    s.font = const_cast<Font*>(font);
    s.fontSize = m_FontSize;
    s.lineSpacing = m_LineSpacing;
    s.alignment = m_Alignment;
    s.horizontalOverflow = m_HorizontalOverflow;
    s.verticalOverflow = m_VerticalOverflow;
    s.rect = rect;
    c.result = TextLayout::Build(DecodeUtf8(m_Text), s);
    c.text = m_Text;
    c.font = font;
    c.fontSize = m_FontSize;
    c.lineSpacing = m_LineSpacing;
    c.alignment = m_Alignment;
    c.h = m_HorizontalOverflow;
    c.v = m_VerticalOverflow;
    c.rect = rect;
    c.valid = true;
    return c.result;
}

float Text::PreferredWidth() const {
    Font* f = ResolveFont();
    return f ? TextLayout::PreferredWidth(DecodeUtf8(m_Text), *f, m_FontSize) : 0;
}

float Text::PreferredHeight() const {
    Font* f = ResolveFont();
    if (!f) return 0;
    RectTransform* rt = GetRectTransform();
    // Wrapping uses the current width, so the width must be settled before the height is asked
    // for; 0 is passed when the text does not wrap.
    const float width = m_HorizontalOverflow == HorizontalWrapMode::Wrap && rt ? rt->Size().x : 0;
    return TextLayout::PreferredHeight(DecodeUtf8(m_Text), *f, m_FontSize, m_LineSpacing,
                                       width > 0 ? width : 0);
}

UIRect RectMask2D::ClipRect() const {
    auto* rt = RectTransform::Of(GetNode());
    return rt ? rt->WorldRect() : UIRect{};
}

} // namespace orvex
