#pragma once

#include <engine/render/Mesh.h>
#include <engine/scene/MathTypes.h>

#include <array>
#include <memory>
#include <utility>

namespace orvex::test {

// A unit cube centred on the origin, front faces outward (clockwise seen from outside).
inline std::shared_ptr<Mesh> MakeCube() {
    auto m = std::make_shared<Mesh>();
    for (int i = 0; i < 8; ++i)
        m->positions.push_back(
            Vec3(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f));
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (auto& f : faces) {
        for (auto [a, b, c] : {std::array{f[0], f[1], f[2]}, std::array{f[0], f[2], f[3]}}) {
            const Vec3 &pa = m->positions[a], &pb = m->positions[b], &pc = m->positions[c];
            // Front (cross of the edges) outward.
            if (glm::dot(glm::cross(pb - pa, pc - pa), pa + pb + pc) < 0) std::swap(b, c);
            for (int k : {a, b, c}) m->indices.push_back(uint32_t(k));
        }
    }
    m->RecalculateBounds();
    return m;
}

// A square in the XZ plane at y = 0, front side up.
inline std::shared_ptr<Mesh> MakeGround(float half) {
    auto m = std::make_shared<Mesh>();
    m->positions = {{-half, 0, -half}, {half, 0, -half}, {half, 0, half}, {-half, 0, half}};
    m->indices = {0, 3, 2, 0, 2, 1};
    m->RecalculateBounds();
    return m;
}

} // namespace orvex::test
