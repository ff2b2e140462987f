/*
 * Turns the canvases of a World into textured quads and hands them to the GL device. FindCanvases
 * sorts the root canvases into screen and world-space lists, and DrawScreen or DrawWorld then
 * walks each canvas through DrawTree, which narrows the clip at masks and draws a node before its
 * children. DrawElement builds the geometry of one graphic in a shared vertex and index buffer,
 * and Flush submits and empties it, so draw order is hierarchy order. Text takes its glyphs from
 * one atlas that fills on demand and starts over when full, which invalidates every place handed
 * out before.
 */
#include <engine/gui/Canvas.h>
#include <engine/gui/Graphic.h>
#include <engine/gui/UIPolyline.h>
#include <engine/render/gl/UIPass.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>

#include <algorithm>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>

namespace orvex::gl {

namespace {

// Sides in pixels. A full atlas doubles, 1024 to 2048 to 4096; once at the maximum it is cleared
// at the same side instead.
constexpr int ATLAS_START_SIDE = 1024;
constexpr int ATLAS_MAX_SIDE = 4096;

// uvMin belongs to the corner min and uvMax to max, whichever is larger: glyph quads carry the
// larger v in uvMin, because their bitmaps run top-down.
struct Quad {
    Vec2 min, max;     // local space
    Vec2 uvMin, uvMax; // texture space, v = 0 at the bottom
};

Quad MakeQuad(const UIRect& r, Vec2 uvMin, Vec2 uvMax) { return {r.Min(), r.Max(), uvMin, uvMax}; }

// Appends one rectangle as two triangles. Indices count from the vertices already present, so
// several quads can share one draw: with 4 vertices in v the new indices are 4, 5, 6, 4, 6, 7.
void Emit(std::vector<DynamicVertex>& v, std::vector<uint32_t>& idx, const Mat4& world,
          const Quad& q, const Vec4& color) {
    const uint32_t b = static_cast<uint32_t>(v.size());
    auto at = [&](float x, float y) { return Vec3(world * Vec4(x, y, 0.0f, 1.0f)); };
    v.push_back({at(q.min.x, q.min.y), {q.uvMin.x, q.uvMin.y}, color});
    v.push_back({at(q.min.x, q.max.y), {q.uvMin.x, q.uvMax.y}, color});
    v.push_back({at(q.max.x, q.max.y), {q.uvMax.x, q.uvMax.y}, color});
    v.push_back({at(q.max.x, q.min.y), {q.uvMax.x, q.uvMin.y}, color});
    idx.insert(idx.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
}

// Nine pieces: corners keep their size, edges stretch one way, the middle both ways.
void EmitSliced(std::vector<DynamicVertex>& v, std::vector<uint32_t>& idx, const Mat4& world,
                const UIRect& r, const Sprite& s, const Vec4& color) {
    // Border and rect are in texture pixels, and dividing by this size gives texture coordinates.
    // The caller must have checked that the texture exists and is not zero-sized.
    const Vec2 tex(static_cast<float>(s.texture->width), static_cast<float>(s.texture->height));
    float l = s.border.x, b = s.border.y, rr = s.border.z, t = s.border.w;
    // A rectangle smaller than its borders shrinks them in proportion.
    if (l + rr > r.width && l + rr > 0) {
        // With borders of 20 and 20 on a width of 30, k is 0.75 and both become 15. The middle
        // column is then empty and gets skipped below.
        const float k = r.width / (l + rr);
        l *= k;
        rr *= k;
    }
    if (b + t > r.height && b + t > 0) {
        const float k = r.height / (b + t);
        b *= k;
        t *= k;
    }
    const float xs[4] = {r.x, r.x + l, r.x + r.width - rr, r.x + r.width};
    const float ys[4] = {r.y, r.y + b, r.y + r.height - t, r.y + r.height};
    // Texture cuts use the full borders even when the drawn ones were shrunk, so a small rectangle
    // shows whole corners scaled down rather than cropped ones.
    const float us[4] = {s.rect.x, s.rect.x + s.border.x, s.rect.x + s.rect.width - s.border.z,
                         s.rect.x + s.rect.width};
    const float vs[4] = {s.rect.y, s.rect.y + s.border.y, s.rect.y + s.rect.height - s.border.w,
                         s.rect.y + s.rect.height};
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            // Columns and rows without extent, such as a side with no border, would only add
            // degenerate quads.
            if (xs[i + 1] <= xs[i] || ys[j + 1] <= ys[j]) continue;
            Emit(v, idx, world,
                 {{xs[i], ys[j]},
                  {xs[i + 1], ys[j + 1]},
                  Vec2(us[i], vs[j]) / tex,
                  Vec2(us[i + 1], vs[j + 1]) / tex},
                 color);
        }
    }
}

// A clip that is off counts as unlimited, so the new rectangle is taken as it is. Otherwise the
// overlap is kept: 10..110 with 50..150 gives x = 50, w = 60. Rectangles that do not meet give a
// size of 0, never a negative one, which DrawTree reads as nothing to draw.
UIPass::Clip Intersect(UIPass::Clip a, int x, int y, int w, int h) {
    if (!a.on) return {true, x, y, std::max(w, 0), std::max(h, 0)};
    const int x0 = std::max(a.x, x), y0 = std::max(a.y, y);
    const int x1 = std::min(a.x + a.w, x + w), y1 = std::min(a.y + a.h, y + h);
    return {true, x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0)};
}

} // namespace

// This state serves every draw of the pass; only depthTest changes later, switched on by DrawWorld
// for its own run and off again after it.
UIPass::UIPass(GLDevice& device) : m_Device(device) {
    m_State.program = Program::Unlit;
    m_State.blend = Blend::Alpha;
    m_State.depthTest = false;
    m_State.depthWrite = false;
    // Quads stay visible when a canvas is mirrored or seen from behind.
    m_State.cull = Cull::Off;
    ResetAtlas(ATLAS_START_SIDE);
}

// Appends to both lists without clearing them. Screen canvases come out by ascending sorting
// order, so higher ones are drawn later and on top; world-space ones stay in hierarchy order until
// DrawWorld sorts them for its view.
void UIPass::FindCanvases(const World& world, std::vector<const Canvas*>& screen,
                          std::vector<const Canvas*>& worldSpace) {
    struct Walker {
        std::vector<const Canvas*>& screen;
        std::vector<const Canvas*>& worldSpace;
        void Visit(const Node& n) {
            // An inactive node hides its whole subtree, canvases included.
            if (n.IsDestroyed() || !n.ActiveSelf()) return;
            // A disabled canvas does not end the walk: an enabled one further down is then found
            // as a root of its own.
            if (auto* c = n.GetComponent<Canvas>(); c && c->IsEnabled()) {
                // Nested canvases draw as part of their root's tree.
                (c->m_RenderMode == Canvas::RenderMode::WorldSpace ? worldSpace : screen)
                    .push_back(c);
                return;
            }
            for (size_t i = 0; i < n.ChildCount(); ++i) Visit(*n.Child(i));
        }
    };
    Walker w{screen, worldSpace};
    for (const auto& root : world.Roots()) w.Visit(*root);
    // The sort must be stable, so canvases with equal sorting order keep their hierarchy order.
    std::stable_sort(screen.begin(), screen.end(), [](const Canvas* a, const Canvas* b) {
        return a->m_SortingOrder < b->m_SortingOrder;
    });
}

void UIPass::DrawScreen(const std::vector<const Canvas*>& canvases, int width, int height) {
    if (canvases.empty()) return;
    // Screen canvases place their elements in screen pixels; depth plays no part.
    const Mat4 proj =
        glm::ortho(0.0f, static_cast<float>(width), 0.0f, static_cast<float>(height), -1e6f, 1e6f);
    // With an identity view, world units are pixels from the bottom-left corner. The wide depth
    // range keeps elements with a z offset from being cut away.
    m_Device.SetCamera(Mat4(1.0f), proj, Vec3(0.0f));
    m_State.depthTest = false;
    for (const Canvas* c : canvases) DrawTree(*c->GetNode(), proj, true, Clip{}, width, height);
    m_Device.SetScissor(0, 0, -1, -1);
}

// Unlike DrawScreen, this sets no device camera: viewProjection serves only for sorting and mask
// rectangles, so the device must already hold the matching camera.
void UIPass::DrawWorld(const std::vector<const Canvas*>& canvases, const Mat4& viewProjection,
                       uint32_t cullingMask, int width, int height) {
    // Labels in the scene hide behind what stands in front of them, but write no depth: they
    // blend over each other far to near (canvases at one distance in hierarchy order). The
    // order is also the order their glyphs first enter the atlas, so it must not follow the
    // order in which their panels happened to load: a glyph placed elsewhere in the atlas
    // samples a little differently under perspective.
    m_WorldOrder.clear();
    for (const Canvas* c : canvases) {
        // Under a perspective projection clip.w grows with the distance along the view direction,
        // so sorting by falling w draws far canvases first.
        const Vec4 clip = viewProjection * Vec4(c->GetNode()->GetTransform().Position(), 1.0f);
        m_WorldOrder.push_back({clip.w, c});
    }
    std::stable_sort(m_WorldOrder.begin(), m_WorldOrder.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    m_State.depthTest = true;
    for (const auto& [depth, c] : m_WorldOrder) {
        const int layer = c->GetNode()->Layer();
        // The range check comes first because shifting a 32-bit mask by 32 or more is undefined.
        // Layer 5 is seen when bit 5 (0x20) is set. Only the canvas node's layer counts; DrawTree
        // does not test those of its descendants.
        if (layer < 0 || layer >= 32 || !((cullingMask >> layer) & 1u)) continue;
        DrawTree(*c->GetNode(), viewProjection, false, Clip{}, width, height);
    }
    m_State.depthTest = false;
    m_Device.SetScissor(0, 0, -1, -1);
}

// The clip is passed by value, so a mask narrows it for its own node and descendants but not for
// siblings. In screen mode toClip is not used, since world positions are already pixels.
void UIPass::DrawTree(const Node& node, const Mat4& toClip, bool screen, Clip clip, int width,
                      int height) {
    if (node.IsDestroyed() || !node.ActiveSelf()) return;
    // Both mask kinds clip to the node's rectangle; the shape of the mask's graphic plays no part.
    // A masking node without a RectTransform leaves the clip as it was.
    const bool masks =
        (node.GetComponent<RectMask2D>() && node.GetComponent<RectMask2D>()->IsEnabled()) ||
        (node.GetComponent<Mask>() && node.GetComponent<Mask>()->IsEnabled());
    if (masks) {
        if (auto* rt = RectTransform::Of(&node)) {
            Vec3 corners[4];
            rt->GetWorldCorners(corners);
            // The mask's bounds on screen, in pixels from the bottom-left corner.
            Vec2 mn(1e30f), mx(-1e30f);
            for (const Vec3& w : corners) {
                Vec2 p(w);
                if (!screen) {
                    const Vec4 c = toClip * Vec4(w, 1.0f);
                    const float cw = std::abs(c.w) > 1e-6f ? c.w : 1e-6f;
                    // Maps -1..1 to pixels: at a width of 1920, 0.5 becomes (0.25 + 0.5) * 1920 =
                    // 1440.
                    p = (Vec2(c) / cw * 0.5f + 0.5f) * Vec2(width, height);
                }
                mn = glm::min(mn, p);
                mx = glm::max(mx, p);
            }
            // Rounding outwards keeps partly covered edge pixels: 10.3 to 20.2 becomes 10 to 21. A
            // rotated mask clips to the upright box around its corners.
            const int x0 = static_cast<int>(std::floor(mn.x)),
                      y0 = static_cast<int>(std::floor(mn.y));
            const int x1 = static_cast<int>(std::ceil(mx.x)),
                      y1 = static_cast<int>(std::ceil(mx.y));
            clip = Intersect(clip, x0, y0, x1 - x0, y1 - y0);
        }
    }
    if (clip.on && (clip.w == 0 || clip.h == 0)) return; // nothing below can show
    // Set again for every node, because the previous sibling's subtree may have left another
    // scissor behind. Sizes of -1 stand for no clip.
    if (clip.on) m_Device.SetScissor(clip.x, clip.y, clip.w, clip.h);
    else m_Device.SetScissor(0, 0, -1, -1);
    DrawElement(node, node.GetTransform().LocalToWorldMatrix());
    for (size_t i = 0; i < node.ChildCount(); ++i)
        DrawTree(*node.Child(i), toClip, screen, clip, width, height);
    // Siblings drawn after this subtree use the clip of their own parent again.
    if (clip.on) m_Device.SetScissor(clip.x, clip.y, clip.w, clip.h);
}

// Called after each graphic, so the buffers hold one graphic at a time and the next starts empty.
// A null texture means plain colour, or the atlas when glyphs is set.
void UIPass::Flush(const std::shared_ptr<Texture>* texture, bool glyphs) {
    if (m_Indices.empty()) return;
    Surface surf;
    surf.mainTex = texture;
    m_Device.DrawDynamic(m_Verts, m_Indices, m_State, surf, glyphs ? &m_Atlas : nullptr);
    m_Verts.clear();
    m_Indices.clear();
}

void UIPass::DrawElement(const Node& node, const Mat4& world) {
    for (const auto& comp : node.Components()) {
        auto* g = dynamic_cast<const Graphic*>(comp.get());
        if (!g || !g->IsEnabled() || !g->IsAlive()) continue;
        const RectTransform* rt = g->GetRectTransform();
        if (!rt) continue;
        const Vec4 color = g->EffectiveColor();
        // Skips just this graphic; the node's children are still drawn by DrawTree.
        if (color.a <= 0.0f) continue;
        const UIRect r = rt->Rect();

        if (auto* img = dynamic_cast<const Image*>(g)) {
            // Hides only the mask's own image; DrawTree has already applied its clip.
            if (auto* mask = node.GetComponent<Mask>(); mask && !mask->m_ShowMaskGraphic) continue;
            const Sprite* s = img->m_Sprite.get();
            const bool textured =
                s && s->texture && s->texture->width > 0 && s->texture->height > 0;
            Vec2 uvMin(0.0f), uvMax(1.0f);
            if (textured) {
                const Vec2 tex(static_cast<float>(s->texture->width),
                               static_cast<float>(s->texture->height));
                uvMin = s->rect.Min() / tex;
                uvMax = s->rect.Max() / tex;
            }
            UIRect area = r;
            if (img->m_PreserveAspect && textured && s->rect.width > 0 && s->rect.height > 0) {
                const float aspect = s->rect.width / s->rect.height;
                // Fits the sprite inside the rectangle and centres it. A square sprite in 200 x 50
                // has aspect 1 against 4, so the width becomes 50 and x moves by 75.
                if (area.width / std::max(area.height, 1e-6f) > aspect) {
                    const float w = area.height * aspect;
                    area.x += (area.width - w) * 0.5f;
                    area.width = w;
                } else {
                    const float h = area.width / aspect;
                    area.y += (area.height - h) * 0.5f;
                    area.height = h;
                }
            }
            if (img->m_Type == Image::Type::Sliced && textured && s->border != Vec4(0.0f)) {
                EmitSliced(m_Verts, m_Indices, world, area, *s, color);
            } else if (img->m_Type == Image::Type::Filled) {
                // Bars fill from their origin edge; radial fills are drawn as horizontal ones.
                const float f = std::clamp(img->m_FillAmount, 0.0f, 1.0f);
                if (f <= 0.0f) continue;
                Quad q = MakeQuad(area, uvMin, uvMax);
                const bool vertical = img->m_FillMethod == Image::FillMethod::Vertical;
                const int axis = vertical ? 1 : 0;
                if (img->m_FillOrigin == 0) {
                    // Position and texture are cut by the same share, so the image is revealed
                    // rather than squeezed: a fill of 0.25 on a 200 wide bar shows the first 50
                    // units with the first quarter of the sprite.
                    q.max[axis] = q.min[axis] + (q.max[axis] - q.min[axis]) * f;
                    q.uvMax[axis] = q.uvMin[axis] + (q.uvMax[axis] - q.uvMin[axis]) * f;
                } else {
                    q.min[axis] = q.max[axis] - (q.max[axis] - q.min[axis]) * f;
                    q.uvMin[axis] = q.uvMax[axis] - (q.uvMax[axis] - q.uvMin[axis]) * f;
                }
                Emit(m_Verts, m_Indices, world, q, color);
            } else {
                Emit(m_Verts, m_Indices, world, MakeQuad(area, uvMin, uvMax), color);
            }
            Flush(textured ? &s->texture : nullptr, false);
        } else if (auto* raw = dynamic_cast<const RawImage*>(g)) {
            const UIRect& uv = raw->m_UvRect;
            Emit(m_Verts, m_Indices, world, MakeQuad(r, uv.Min(), uv.Max()), color);
            Flush(raw->m_Texture ? &raw->m_Texture : nullptr, false);
        } else if (auto* text = dynamic_cast<const Text*>(g)) {
            Font* font = text->ResolveFont();
            if (!font || text->m_Text.empty()) continue;
            const TextLayoutResult& layout = text->Layout();
            // Make sure every glyph has its place first: growing the atlas forgets old places.
            std::vector<const GlyphSlot*> slots;
            // A reset in the middle of the text leaves the slots gathered so far pointing at
            // erased entries, so a second pass collects all of them again from the new atlas.
            for (int attempt = 0; attempt < 2; ++attempt) {
                const uint32_t resets = m_Resets;
                slots.clear();
                for (const LaidGlyph& lg : layout.glyphs)
                    slots.push_back(GlyphFor(*font, lg.codepoint, lg.fontSize));
                if (m_Resets == resets) break;
            }
            // Read only after the loop, since a reset may have changed the atlas size.
            const float aw = static_cast<float>(m_Atlas.width),
                        ah = static_cast<float>(m_Atlas.height);
            for (size_t i = 0; i < layout.glyphs.size(); ++i) {
                const GlyphSlot* s = slots[i];
                // Null is a glyph too large for the atlas, zero width one without pixels, such as
                // a space; the layout has already left room for them.
                if (!s || s->w == 0) continue;
                const UIRect& gr = layout.glyphs[i].rect;
                // Atlas rows run top-down like the bitmaps: the glyph's top is its first row.
                Quad q{gr.Min(), gr.Max(), Vec2(s->x / aw, (s->y + s->h) / ah),
                       Vec2((s->x + s->w) / aw, s->y / ah)};
                Emit(m_Verts, m_Indices, world, q, color);
            }
            Flush(nullptr, true);
        } else if (auto* line = dynamic_cast<const UIPolyline*>(g)) {
            const std::vector<Vec2> pts = line->DrawnPoints();
            const float half = std::max(line->m_LineThickness, 0.0f) * 0.5f;
            for (size_t i = 0; i + 1 < pts.size(); ++i) {
                const Vec2 d = pts[i + 1] - pts[i];
                const float len = glm::length(d);
                // Coinciding points have no direction, and dividing by their length would give
                // invalid positions.
                if (len < 1e-6f) continue;
                // n is half the thickness across the segment and e the same along it. From (0,0)
                // to (10,0) with thickness 4, n is (0,2) and e is (2,0), giving a quad from
                // (-2,-2) to (12,2).
                const Vec2 n = Vec2(-d.y, d.x) / len * half;
                const Vec2 e = d / len * half; // caps overlap so joints show no gaps
                const Vec2 a = pts[i] - e, b = pts[i + 1] + e;
                const uint32_t base = static_cast<uint32_t>(m_Verts.size());
                auto at = [&](Vec2 p) { return Vec3(world * Vec4(p, 0.0f, 1.0f)); };
                m_Verts.push_back({at(a - n), {0, 0}, color});
                m_Verts.push_back({at(a + n), {0, 1}, color});
                m_Verts.push_back({at(b + n), {1, 1}, color});
                m_Verts.push_back({at(b - n), {1, 0}, color});
                m_Indices.insert(m_Indices.end(),
                                 {base, base + 1, base + 2, base, base + 2, base + 3});
            }
            Flush(nullptr, false);
        }
    }
}

void UIPass::Trim() {
    // An atlas still at its starting side keeps its glyphs; a grown one starts over and refills as
    // texts are drawn.
    if (m_Atlas.width > ATLAS_START_SIDE) ResetAtlas(ATLAS_START_SIDE);
    m_Verts = {};
    m_Indices = {};
}

// Every GlyphSlot pointer obtained earlier is dead after this call. m_Resets lets DrawElement
// notice that, while the version rises with every change to the pixels and is never set back.
void UIPass::ResetAtlas(int side) {
    m_Atlas.width = m_Atlas.height = side;
    m_Atlas.pixels.assign(static_cast<size_t>(side) * static_cast<size_t>(side), 0);
    ++m_Atlas.version;
    m_Glyphs.clear();
    m_ShelfX = m_ShelfY = m_ShelfH = 0;
    ++m_Resets;
}

// Returns the glyph's place, adding it to the atlas on first use. The pointer holds only until the
// next reset, which any later call may cause.
const UIPass::GlyphSlot* UIPass::GlyphFor(Font& font, char32_t codepoint, int size) {
    // Fonts are numbered 0, 1, 2 in order of first use, and the numbers survive atlas resets.
    auto [fit, fresh] = m_FontIds.try_emplace(&font, static_cast<uint32_t>(m_FontIds.size()));
    (void)fresh;
    // Packs three fields that do not overlap: code point in bits 0 to 20, enough for all of
    // Unicode, size in bits 21 to 36, font number from bit 40 up.
    const uint64_t key = (static_cast<uint64_t>(fit->second) << 40) |
                         (static_cast<uint64_t>(size & 0xFFFF) << 21) | (codepoint & 0x1FFFFF);
    if (auto it = m_Glyphs.find(key); it != m_Glyphs.end()) return &it->second;
    const GlyphBitmap& bmp = font.Bitmap(codepoint, size);
    GlyphSlot slot;
    // The size check on coverage keeps the row copies below from reading past its end.
    if (bmp.width > 0 && bmp.height > 0 &&
        bmp.coverage.size() >= static_cast<size_t>(bmp.width) * static_cast<size_t>(bmp.height)) {
        const int pad = 1;
        // Also bounds the recursion below: whatever passes here fits an empty atlas of this side
        // or larger, so the repeated call finds room at once.
        if (bmp.width + pad > m_Atlas.width || bmp.height + pad > m_Atlas.height) return nullptr;
        // Glyphs fill rows from left to right, each row as high as its tallest glyph. At x = 1010
        // a 20 pixel glyph needs 1031 of 1024, so a new row begins above the height used so far.
        if (m_ShelfX + bmp.width + pad > m_Atlas.width) {
            m_ShelfY += m_ShelfH;
            m_ShelfX = m_ShelfH = 0;
        }
        if (m_ShelfY + bmp.height + pad > m_Atlas.height) {
            // Full: start again larger (every glyph is placed anew as texts ask for it).
            ResetAtlas(std::min(m_Atlas.width * 2, ATLAS_MAX_SIDE));
            return GlyphFor(font, codepoint, size);
        }
        slot = {m_ShelfX, m_ShelfY, bmp.width, bmp.height};
        // Copied row by row because an atlas row is longer than a bitmap row. The padding pixel
        // after each glyph stays 0, so neighbours do not touch.
        for (int row = 0; row < bmp.height; ++row)
            std::memcpy(
                &m_Atlas.pixels[static_cast<size_t>(m_ShelfY + row) * m_Atlas.width + m_ShelfX],
                &bmp.coverage[static_cast<size_t>(row) * bmp.width],
                static_cast<size_t>(bmp.width));
        m_ShelfX += bmp.width + pad;
        m_ShelfH = std::max(m_ShelfH, bmp.height + pad);
        ++m_Atlas.version;
    }
    // Glyphs without pixels are stored too, so the font is not asked for them again until a reset.
    return &m_Glyphs.emplace(key, slot).first->second;
}

} // namespace orvex::gl
