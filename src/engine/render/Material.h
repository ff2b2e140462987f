#pragma once

#include <engine/render/Texture.h>
#include <engine/scene/MathTypes.h>

#include <map>
#include <memory>
#include <string>
#include <variant>

namespace orvex {

// A texture slot of a material: the texture and its offset and scale in UV space.
struct TextureSlot {
    std::shared_ptr<Texture> texture;
    Vec2 offset{0.0f};
    Vec2 scale{1.0f};
};

using MaterialValue = std::variant<float, Vec4, std::string>;

// Surface description: a shader looked up by name, a colour, a render-queue position, named
// textures ("_MainTex", "_AfterTex", ...) and a bag of further shader properties.
struct Material {
    static constexpr int DEFAULT_RENDER_QUEUE = 2000;

    std::string name;
    std::string shader = "Standard";
    Vec4 color{1.0f};
    int renderQueue = DEFAULT_RENDER_QUEUE;
    std::map<std::string, TextureSlot> textures;
    std::map<std::string, MaterialValue> properties;

    TextureSlot* FindTexture(const std::string& slot) {
        auto it = textures.find(slot);
        return it == textures.end() ? nullptr : &it->second;
    }
    const TextureSlot* FindTexture(const std::string& slot) const {
        auto it = textures.find(slot);
        return it == textures.end() ? nullptr : &it->second;
    }
    void SetTextureOffset(const std::string& slot, const Vec2& offset) {
        textures[slot].offset = offset;
    }
    void SetTextureScale(const std::string& slot, const Vec2& scale) {
        textures[slot].scale = scale;
    }
};

} // namespace orvex
