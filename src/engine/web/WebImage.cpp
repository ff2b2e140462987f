/*
 * Turns downloaded PNG or JPEG bytes into RGBA pixels with stb_image. The checks run from cheap to
 * costly: signature, byte count, header dimensions, then the full decode. A failed check writes
 * its reason to the error string and ends the call with null; a success leaves that string as it
 * was.
 */
#include <engine/web/WebImage.h>

#include <engine/core/Str.h>

#include <stb_image.h>

#include <cstring>

namespace orvex {

namespace {
constexpr const char* ERROR_EMPTY = "Image data is empty";
constexpr const char* ERROR_FORMAT = "Image is neither PNG nor JPEG";
constexpr const char* ERROR_HEADER = "Image header unreadable: {0}";
constexpr const char* ERROR_TOO_LARGE = "Image of {0}x{1} pixels exceeds the size limit";
constexpr const char* ERROR_DECODE = "Image decode failed: {0}";

bool IsPng(std::string_view b) { return b.size() >= 8 && std::memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8) == 0; }
// The casts matter where char is signed: a raw 0xFF byte would compare as -1.
bool IsJpeg(std::string_view b) {
    return b.size() >= 3 && static_cast<uint8_t>(b[0]) == 0xFF && static_cast<uint8_t>(b[1]) == 0xD8 &&
           static_cast<uint8_t>(b[2]) == 0xFF;
}
} // namespace

std::shared_ptr<WebImage> DecodeImage(std::string_view bytes, std::string& error,
                                      const ImageDecodeLimits& limits) {
    if (bytes.empty()) {
        error = ERROR_EMPTY;
        return nullptr;
    }
    if (!IsPng(bytes) && !IsJpeg(bytes)) {
        error = ERROR_FORMAT;
        return nullptr;
    }
    // stb_image takes the length as int, so a longer view would not survive the cast. No
    // dimensions are known yet, hence 0x0 in the message.
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
        error = Format(ERROR_TOO_LARGE, 0, 0);
        return nullptr;
    }
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int len = static_cast<int>(bytes.size());
    int w = 0, h = 0, comp = 0;
    if (!stbi_info_from_memory(data, len, &w, &h, &comp)) {
        error = Format(ERROR_HEADER, stbi_failure_reason() ? stbi_failure_reason() : "");
        return nullptr;
    }
    // The product is taken in 64 bits. With the default limits 8192x4096 (33,554,432 pixels) just
    // passes, while 8192x8192 fits both sides but is refused.
    if (w <= 0 || h <= 0 || w > limits.maxWidth || h > limits.maxHeight ||
        static_cast<uint64_t>(w) * static_cast<uint64_t>(h) > limits.maxPixels) {
        error = Format(ERROR_TOO_LARGE, w, h);
        return nullptr;
    }
    int dw = 0, dh = 0;
    // The 4 forces RGBA output even for grey or RGB sources.
    stbi_uc* pixels = stbi_load_from_memory(data, len, &dw, &dh, &comp, 4);
    if (!pixels) {
        error = Format(ERROR_DECODE, stbi_failure_reason() ? stbi_failure_reason() : "");
        return nullptr;
    }
    auto image = std::make_shared<WebImage>();
    image->width = dw;
    image->height = dh;
    image->pixels.assign(pixels, pixels + static_cast<size_t>(dw) * dh * 4);
    stbi_image_free(pixels);
    return image;
}

} // namespace orvex
