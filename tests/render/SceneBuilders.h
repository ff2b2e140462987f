/*
 * Builds the small scenes that render tests draw: meshes and materials made in memory, and nodes
 * placed in a World with the components that show them. The mesh and material builders touch no
 * World; AddMeshNode then hangs both on a new node, and AddCamera supplies the view. Nodes are
 * created through the World, and callers get plain pointers for further changes, such as a scale.
 */
#pragma once

#include <engine/render/Material.h>
#include <engine/render/Mesh.h>
#include <engine/render/RenderComponents.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>

#include <memory>
#include <string>

namespace orvex::test {

// A unit cube centred on the origin, one quad per face with its own normals, wound clockwise
// seen from outside.
inline std::shared_ptr<Mesh> MakeCube() {
    auto mesh = std::make_shared<Mesh>();
    mesh->name = "Cube";
    const Vec3 normals[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const Vec3& n : normals) {
        // The up vector must not be parallel to the normal, or the cross product below would be
        // zero and the face would collapse. The top and bottom faces therefore use Z.
        const Vec3 up = std::abs(n.y) > 0.5f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
        const Vec3 right = glm::cross(n, up); // screen right for a viewer facing this side
        const Vec3 c = n * 0.5f;
        // Taken before the four corners are pushed, so the face's indices start at its own first
        // vertex: the third face has base 8 and uses 8, 9, 10 and 8, 10, 11.
        const uint32_t base = static_cast<uint32_t>(mesh->positions.size());
        const Vec3 corners[] = {c - right * 0.5f - up * 0.5f, c - right * 0.5f + up * 0.5f,
                                c + right * 0.5f + up * 0.5f, c + right * 0.5f - up * 0.5f};
        const Vec2 uvs[] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        for (int i = 0; i < 4; ++i) {
            mesh->positions.push_back(corners[i]);
            mesh->normals.push_back(n);
            mesh->uvs.push_back(uvs[i]);
        }
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) mesh->indices.push_back(base + i);
    }
    mesh->RecalculateBounds();
    return mesh;
}

// A unit quad in the XY plane facing -Z (towards a camera on the -Z side looking +Z).
inline std::shared_ptr<Mesh> MakeQuad() {
    auto mesh = std::make_shared<Mesh>();
    mesh->name = "Quad";
    // Lower left, upper left, upper right, lower right as seen from -Z, where +X is to the right;
    // the same order as a cube face.
    mesh->positions = {{-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}};
    mesh->normals.assign(4, Vec3(0, 0, -1));
    mesh->uvs = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    mesh->indices = {0, 1, 2, 0, 2, 3};
    mesh->RecalculateBounds();
    return mesh;
}

inline std::shared_ptr<Material> MakeMaterial(const std::string& shader, const Vec4& color,
                                              int queue = Material::DEFAULT_RENDER_QUEUE) {
    auto m = std::make_shared<Material>();
    m->name = shader;
    m->shader = shader;
    m->color = color;
    m->renderQueue = queue;
    return m;
}

inline Node* AddMeshNode(World& world, const std::string& name, std::shared_ptr<Mesh> mesh,
                         std::shared_ptr<Material> material, const Vec3& position,
                         Node* parent = nullptr) {
    Node* node = world.CreateNode(name, parent);
    node->GetTransform().SetLocalPosition(position);
    node->AddComponent<MeshFilter>()->m_Mesh = std::move(mesh);
    node->AddComponent<MeshRenderer>()->m_Materials.push_back(std::move(material));
    return node;
}

// A camera at `position` looking along +Z.
inline Camera* AddCamera(World& world, const Vec3& position, const Vec4& background,
                         const std::string& name = "Camera") {
    Node* node = world.CreateNode(name);
    node->GetTransform().SetLocalPosition(position);
    Camera* cam = node->AddComponent<Camera>();
    cam->m_BackgroundColor = background;
    return cam;
}

} // namespace orvex::test
