#include <engine/render/Texture.h>

#include <engine/core/Str.h>

#include <stb_image.h>

#include <climits>
#include <cstring>

namespace orvex {

namespace {

constexpr const char* ERROR_TOO_LARGE =
    "image of {0}x{1} exceeds the texture limits of {2} pixels a side and {3} pixels";

// The size a PNG announces in its header. The decoder's own header check refuses sizes whose
// pixels it could not allocate with a generic "unknown image type"; read here, such an image
// is refused by our limits with its real size.
bool PngSize(const uint8_t* data, size_t size, uint64_t& w, uint64_t& h) {
    static constexpr uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size < 24 || std::memcmp(data, SIGNATURE, 8) != 0 || std::memcmp(data + 12, "IHDR", 4) != 0)
        return false;
    auto be32 = [&](size_t at) {
        return (uint64_t{data[at]} << 24) | (uint64_t{data[at + 1]} << 16) |
               (uint64_t{data[at + 2]} << 8) | uint64_t{data[at + 3]};
    };
    w = be32(16);
    h = be32(20);
    return true;
}

bool WithinLimits(uint64_t w, uint64_t h, const TextureLimits& limits) {
    const auto side = static_cast<uint64_t>(limits.maxSide > 0 ? limits.maxSide : 0);
    return w > 0 && h > 0 && w <= side && h <= side && w * h <= limits.maxPixels;
}

std::string TooLarge(uint64_t w, uint64_t h, const TextureLimits& limits) {
    return Format(ERROR_TOO_LARGE, w, h, limits.maxSide, limits.maxPixels);
}

} // namespace

std::shared_ptr<Texture> Texture::Decode(const uint8_t* data, size_t size, std::string* error,
                                         const TextureLimits& limits) {
    auto fail = [&](std::string text) -> std::shared_ptr<Texture> {
        if (error) *error = std::move(text);
        return nullptr;
    };
    if (!data || size == 0) return fail("empty image data");
    if (size > static_cast<size_t>(INT_MAX)) return fail("image data too large");
    if (uint64_t pw = 0, ph = 0; PngSize(data, size, pw, ph) && !WithinLimits(pw, ph, limits))
        return fail(TooLarge(pw, ph, limits));
    int w = 0, h = 0, comp = 0;
    const int len = static_cast<int>(size);
    if (!stbi_info_from_memory(data, len, &w, &h, &comp))
        return fail(std::string("unreadable image: ") + stbi_failure_reason());
    if (w <= 0 || h <= 0 ||
        !WithinLimits(static_cast<uint64_t>(w), static_cast<uint64_t>(h), limits))
        return fail(TooLarge(static_cast<uint64_t>(w), static_cast<uint64_t>(h), limits));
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
