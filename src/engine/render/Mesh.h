#pragma once

#include <engine/scene/MathTypes.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace orvex {

// Axis-aligned bounds in the mesh's local space.
struct Bounds {
    Vec3 min{std::numeric_limits<float>::max()};
    Vec3 max{std::numeric_limits<float>::lowest()};

    bool IsEmpty() const { return min.x > max.x; }
    Vec3 Center() const { return IsEmpty() ? Vec3(0) : (min + max) * 0.5f; }
    Vec3 Size() const { return IsEmpty() ? Vec3(0) : max - min; }
    void Encapsulate(const Vec3& p) {
        min = glm::min(min, p);
        max = glm::max(max, p);
    }
};

// A range of the index list drawn with one material.
struct SubMesh {
    uint32_t indexStart = 0;
    uint32_t indexCount = 0;
};

// Triangle mesh data as archives carry it. Optional streams are empty or as long as positions.
// Shared between every node made from the same archive (renderers keep it alive).
struct Mesh {
    std::string name;
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;
    std::vector<Vec2> uvs;
    std::vector<Vec4> colors;
    std::vector<uint32_t> indices; // triangles, clockwise seen from the front
    std::vector<SubMesh> submeshes;
    Bounds bounds;
    // Bumped by whoever edits the streams after the mesh was first drawn, so the renderer
    // knows to upload it again.
    uint32_t version = 0;

    void MarkChanged() { ++version; }
    size_t VertexCount() const { return positions.size(); }
    size_t TriangleCount() const { return indices.size() / 3; }
    void RecalculateBounds() {
        bounds = Bounds{};
        for (const Vec3& p : positions) bounds.Encapsulate(p);
    }
};

} // namespace orvex
