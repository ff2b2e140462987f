#pragma once

#include <engine/render/gl/GLDevice.h>
#include <engine/scene/MathTypes.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace orvex {
class Canvas;
class Font;
class Node;
class World;
} // namespace orvex

namespace orvex::gl {

// Draws the 2D toolkit's canvases: images (simple, sliced, filled bars), raw images, texts
// through a glyph atlas filled on demand from the fonts' glyph bitmaps, and UI polylines.
// Elements draw in hierarchy order, later ones on top; rect masks clip what lies below them
// (scissor); canvas groups fade their subtrees. Screen canvases go over every camera, sorted
// by their sorting order; world-space canvases stand in the scene of the cameras that see
// their layer.
class UIPass {
public:
    explicit UIPass(GLDevice& device);

    // Root canvases of the World, in hierarchy order.
    static void FindCanvases(const World& world, std::vector<const Canvas*>& screen,
                             std::vector<const Canvas*>& worldSpace);

    // Screen canvases: world space below them is screen pixels.
    void DrawScreen(const std::vector<const Canvas*>& canvases, int width, int height);
    // World-space canvases, with the camera already set on the device.
    void DrawWorld(const std::vector<const Canvas*>& canvases, const Mat4& viewProjection,
                   uint32_t cullingMask, int width, int height);

    size_t AtlasGlyphCount() const { return m_Glyphs.size(); }
    // Gives memory back: a glyph atlas grown past its first size starts again at that size
    // (glyphs are placed anew as texts ask for them), and the vertex lists let go of their room.
    void Trim();
    int AtlasSide() const { return m_Atlas.width; }

    // A scissor rectangle in target pixels.
    struct Clip {
        bool on = false;
        int x = 0, y = 0, w = 0, h = 0;
    };

private:
    struct GlyphSlot {
        int x = 0, y = 0, w = 0, h = 0;
    };

    void DrawTree(const Node& node, const Mat4& toClip, bool screen, Clip clip, int width,
                  int height);
    void DrawElement(const Node& node, const Mat4& world);
    const GlyphSlot* GlyphFor(Font& font, char32_t codepoint, int size);
    void ResetAtlas(int side);
    void Flush(const std::shared_ptr<Texture>* texture, bool glyphs);

    GLDevice& m_Device;
    DrawState m_State;
    std::vector<DynamicVertex> m_Verts;
    std::vector<uint32_t> m_Indices;
    std::vector<std::pair<float, const Canvas*>> m_WorldOrder; // world canvases, far to near
    AlphaTexture m_Atlas;
    std::unordered_map<uint64_t, GlyphSlot> m_Glyphs;
    std::unordered_map<const Font*, uint32_t> m_FontIds;
    int m_ShelfX = 0, m_ShelfY = 0, m_ShelfH = 0;
    uint32_t m_Resets = 0;
};

} // namespace orvex::gl
