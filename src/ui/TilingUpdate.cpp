#include <engine/render/RenderComponents.h>
#include <engine/scene/Node.h>
#include <ui/TilingUpdate.h>

namespace orvex {

void TilingUpdate::Start() {
    auto* renderer = GetNode()->GetComponent<MeshRenderer>();
    if (!renderer || renderer->m_Materials.empty() || !renderer->m_Materials[0]) return;
    // Its own copy, so retiling this surface never retiles the others sharing the material.
    renderer->m_Materials[0] = std::make_shared<Material>(*renderer->m_Materials[0]);
    material = renderer->m_Materials[0];
}

void TilingUpdate::Update() {
    if (!material) return;
    const Vec3 scale = GetNode()->GetTransform().LocalScale();
    size = Vec2(scale.z, scale.x);
    material->SetTextureScale(MAIN_TEX, size);
}

} // namespace orvex
