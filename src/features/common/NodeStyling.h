#pragma once

#include <engine/render/RenderComponents.h>
#include <engine/scene/Node.h>

#include <memory>
#include <vector>

namespace orvex {

// Sets a node active or inactive only when it is not so already (a change wakes or stops its
// components).
inline void SetActiveIfDiffers(Node* node, bool active) {
    if (node && node->ActiveSelf() != active) node->SetActive(active);
}

// Gives every renderer under `node` its own copies of the materials it still shares with other
// pieces (a streamed model shares them with every copy of its archive; a clone with its
// original), then hands each material to `restyle`.
template <class F>
void RestyleOwnMaterials(Node* node, F&& restyle) {
    std::vector<MeshRenderer*> renderers;
    node->GetComponentsInChildren<MeshRenderer>(renderers, true);
    for (MeshRenderer* r : renderers)
        for (auto& material : r->m_Materials) {
            if (!material) continue;
            if (material.use_count() > 1) material = std::make_shared<Material>(*material);
            restyle(*material);
        }
}

} // namespace orvex
