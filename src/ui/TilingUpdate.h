#pragma once

#include <engine/render/Material.h>
#include <engine/scene/Component.h>
#include <engine/scene/MathTypes.h>

#include <memory>

namespace orvex {

// Keeps a stretched surface's texture from stretching: the main texture's tiling follows the
// node's local scale (Z across, X along).
class TilingUpdate : public Component {
    ORVEX_COMPONENT(TilingUpdate)
public:
    static constexpr const char* MAIN_TEX = "_MainTex";

    std::shared_ptr<Material> material;
    Vec2 size{1.0f};

protected:
    void Start() override;
    void Update() override;
};

} // namespace orvex
