#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

// A decoded image: RGBA, 8 bits per channel, rows top-down. The payload of a texture download;
// the renderer uploads it as a texture.
struct WebImage {
    static constexpr std::string_view kTypeName = "Texture2D";
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // width * height * 4 bytes
};

struct ImageDecodeLimits {
    int maxWidth = 8192;
    int maxHeight = 8192;
    uint64_t maxPixels = 32ull << 20; // width * height
};

// Decodes PNG or JPEG bytes. The dimensions are read from the header and checked against the
// limits before any pixel memory is allocated. On failure returns null and sets `error`.
std::shared_ptr<WebImage> DecodeImage(std::string_view bytes, std::string& error,
                                      const ImageDecodeLimits& limits = {});

} // namespace orvex
