#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

// Limits on decoded images: archives come from outside, so a tiny file must not be able to ask
// for gigabytes of pixels.
struct TextureLimits {
    int maxSide = 8192;
    uint64_t maxPixels = 32ull << 20;
};

// A decoded image, 8-bit RGBA, rows top to bottom.
struct Texture {
    std::string name;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // width * height * 4
    // Bumped when the pixels are replaced after the texture was first drawn (re-upload).
    uint32_t version = 0;

    void MarkChanged() { ++version; }

    // Decodes PNG or JPEG bytes. Returns null and sets error when the data cannot be decoded or
    // exceeds the limits (checked from the header before any pixel is decoded).
    static std::shared_ptr<Texture> Decode(const uint8_t* data, size_t size, std::string* error,
                                           const TextureLimits& limits = {});
};

} // namespace orvex
