#include <engine/render/Texture.h>

#include <stb_image.h>

#include <climits>
#include <cstring>

namespace orvex {

std::shared_ptr<Texture> Texture::Decode(const uint8_t* data, size_t size, std::string* error,
                                         const TextureLimits& limits) {
    auto fail = [&](std::string text) -> std::shared_ptr<Texture> {
        if (error) *error = std::move(text);
        return nullptr;
    };
    if (!data || size == 0) return fail("empty image data");
    if (size > static_cast<size_t>(INT_MAX)) return fail("image data too large");
    int w = 0, h = 0, comp = 0;
    const int len = static_cast<int>(size);
    if (!stbi_info_from_memory(data, len, &w, &h, &comp))
        return fail(std::string("unreadable image: ") + stbi_failure_reason());
    if (w <= 0 || h <= 0 || w > limits.maxSide || h > limits.maxSide ||
        static_cast<uint64_t>(w) * static_cast<uint64_t>(h) > limits.maxPixels)
        return fail("image of " + std::to_string(w) + "x" + std::to_string(h) +
                    " exceeds the texture limits");
    unsigned char* pixels = stbi_load_from_memory(data, len, &w, &h, &comp, 4);
    if (!pixels) return fail(std::string("unreadable image: ") + stbi_failure_reason());
    auto tex = std::make_shared<Texture>();
    tex->width = w;
    tex->height = h;
    tex->pixels.assign(pixels, pixels + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    stbi_image_free(pixels);
    return tex;
}

} // namespace orvex
