#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvex {

// How a shader shades and blends; the renderer has one program per kind.
enum class ShaderKind {
    Lit,              // diffuse under the directional light, opaque
    LitTransparent,   // diffuse, alpha-blended, back to front
    XRay,             // see-through rim shading drawn over everything in front of it
    Unlit,            // texture times colour, opaque (UI, lines)
    UnlitTransparent, // texture times colour, alpha-blended (UI, sprites, sprays)
    Additive,         // texture times colour added to what is behind (glows, sprays)
};

// A shader known by name. Materials name their shader; code that switches shaders (X-ray mode,
// check mode) looks them up first and treats a missing one as unavailable.
struct Shader {
    std::string_view name;
    ShaderKind kind;
    int renderQueue; // the queue a material keeps when it does not set its own

    bool IsTransparent() const { return kind != ShaderKind::Lit && kind != ShaderKind::Unlit; }

    // The built-in shaders, by name.
    static const std::vector<Shader>& All() {
        static const std::vector<Shader> all = {
            {"Standard", ShaderKind::Lit, 2000},
            {"BuiltIn/Standard", ShaderKind::Lit, 2000},
            {"Legacy Shaders/Diffuse", ShaderKind::Lit, 2000},
            {"Legacy Shaders/Transparent/Diffuse", ShaderKind::LitTransparent, 3000},
            {"Custom/XRay", ShaderKind::XRay, 3000},
            {"Unlit/Color", ShaderKind::Unlit, 2000},
            {"Unlit/Texture", ShaderKind::Unlit, 2000},
            {"Unlit/Transparent", ShaderKind::UnlitTransparent, 3000},
            {"UI/Default", ShaderKind::UnlitTransparent, 3000},
            {"Sprites/Default", ShaderKind::UnlitTransparent, 3000},
            {"Legacy Shaders/Particles/Alpha Blended", ShaderKind::UnlitTransparent, 3000},
            {"Legacy Shaders/Particles/Additive", ShaderKind::Additive, 3000},
        };
        return all;
    }
    // Null when no shader has that name.
    static const Shader* Find(std::string_view name) {
        for (const Shader& s : All())
            if (s.name == name) return &s;
        return nullptr;
    }
    // What draws UI, lines and materials whose shader is missing.
    static const Shader& Unlit() { return *Find("Unlit/Color"); }
};

} // namespace orvex
