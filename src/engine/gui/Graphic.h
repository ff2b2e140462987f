#pragma once

#include <engine/gui/Font.h>
#include <engine/gui/Layout.h>
#include <engine/gui/RectTransform.h>
#include <engine/gui/TextLayout.h>
#include <engine/render/Texture.h>
#include <engine/scene/Component.h>

#include <memory>
#include <string>

namespace orvex {

class Canvas;

// A region of a texture drawn by images: rect in texture pixels from the lower-left corner,
// border (left, bottom, right, top) in pixels for nine-slice drawing.
struct Sprite {
    std::string name;
    std::shared_ptr<Texture> texture;
    UIRect rect;
    Vec4 border{0.0f};
    float pixelsPerUnit = 100.0f;

    static std::shared_ptr<Sprite> FromTexture(std::shared_ptr<Texture> texture);
};

// Base of everything a canvas draws. The renderer draws active graphics of a canvas in
// hierarchy order (later ones on top) with EffectiveColor(); the event system hits the ones
// marked as raycast targets.
class Graphic : public Component {
public:
    Vec4 m_Color{1.0f};
    bool m_RaycastTarget = true;
    // Tint from the state of the control this graphic belongs to (normal, pressed, disabled).
    Vec4 m_StateTint{1.0f};

    RectTransform* GetRectTransform() const { return RectTransform::Of(GetNode()); }
    Canvas* GetCanvas() const;
    void SetColor(Vec4 c) { m_Color = c; }
    void SetAlpha(float a) { m_Color.a = a; }
    // Colour times state tint times the alpha of the canvas groups above.
    Vec4 EffectiveColor() const;
};

// Draws a sprite (or a plain rectangle without one).
class Image : public Graphic, public ILayoutElement {
    ORVEX_COMPONENT(Image)
public:
    enum class Type { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
    enum class FillMethod {
        Horizontal = 0,
        Vertical = 1,
        Radial90 = 2,
        Radial180 = 3,
        Radial360 = 4
    };

    std::shared_ptr<Sprite> m_Sprite;
    Type m_Type = Type::Simple;
    FillMethod m_FillMethod = FillMethod::Horizontal;
    int m_FillOrigin = 0;
    float m_FillAmount = 1.0f;
    bool m_PreserveAspect = false;

    // Sets the rectangle to the sprite's size in pixels.
    void SetNativeSize();

    float PreferredWidth() const override { return m_Sprite ? m_Sprite->rect.width : 0; }
    float PreferredHeight() const override { return m_Sprite ? m_Sprite->rect.height : 0; }
};

// Draws a texture directly with a UV rectangle (map images, web images).
class RawImage : public Graphic, public ILayoutElement {
    ORVEX_COMPONENT(RawImage)
public:
    std::shared_ptr<Texture> m_Texture;
    UIRect m_UvRect{0, 0, 1, 1};

    void SetNativeSize();
    float PreferredWidth() const override {
        return m_Texture ? static_cast<float>(m_Texture->width) : 0;
    }
    float PreferredHeight() const override {
        return m_Texture ? static_cast<float>(m_Texture->height) : 0;
    }
};

// Text in one font and size, laid out in the element's rectangle. Layout() gives the glyph
// quads for the renderer; preferred sizes feed layout groups and fitters.
class Text : public Graphic, public ILayoutElement {
    ORVEX_COMPONENT(Text)
public:
    Text() { m_RaycastTarget = false; }

    std::string m_Text;
    std::shared_ptr<Font> m_Font; // null: the font registered as m_FontName, else the default
    std::string m_FontName;
    int m_FontSize = 14;
    float m_LineSpacing = 1.0f;
    TextAnchor m_Alignment = TextAnchor::UpperLeft;
    HorizontalWrapMode m_HorizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode m_VerticalOverflow = VerticalWrapMode::Truncate;

    const std::string& GetText() const { return m_Text; }
    void SetText(std::string text) { m_Text = std::move(text); }
    Font* ResolveFont() const;

    // The layout for the current text, settings and rectangle (cached until one changes).
    const TextLayoutResult& Layout() const;

    float PreferredWidth() const override;
    float PreferredHeight() const override;

private:
    struct Cache {
        std::string text;
        const Font* font = nullptr;
        int fontSize = 0;
        float lineSpacing = 0;
        TextAnchor alignment{};
        HorizontalWrapMode h{};
        VerticalWrapMode v{};
        UIRect rect;
        bool valid = false;
        TextLayoutResult result;
    };
    mutable Cache m_Cache;
};

// Clips the elements below it to its rectangle (scroll view viewports): hits outside are
// ignored, and the renderer scissors to ClipRect().
class RectMask2D : public Component {
    ORVEX_COMPONENT(RectMask2D)
public:
    UIRect ClipRect() const; // in world space (screen pixels on a screen canvas)
};

// The same clipping, taking the shape of the node's graphic (drawn only when asked).
class Mask : public Component {
    ORVEX_COMPONENT(Mask)
public:
    bool m_ShowMaskGraphic = true;
};

} // namespace orvex
