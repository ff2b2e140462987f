/*
 * Scales PNG files down and writes them under the same names into one folder. The setup function
 * binds the command-line options to a shared options object and returns a function that does the
 * work once parsing has filled it. That function takes the inputs in order: read as RGBA, average
 * down to RGB, write. It stops at the first picture that fails, leaving the ones already written
 * in place.
 */
#include "Shrink.h"

#include <engine/render/gl/Png.h>

#include <CLI/CLI.hpp>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace orvex::tools {

namespace {

struct ShrinkOptions {
    int width = 480;
    std::vector<std::string> inputs;
    std::string out;
};

// Averages the source pixels covered by each output pixel. The bounds of an output pixel's area
// are whole source pixels (rounded down at the start, up at the end), which is exact for whole
// factors such as 1920 -> 480 and close enough otherwise.
std::vector<uint8_t> Downscale(const std::vector<uint8_t>& rgba, int w, int h, int ow, int oh) {
    std::vector<uint8_t> rgb(static_cast<size_t>(ow) * oh * 3);
    for (int y = 0; y < oh; ++y) {
        // The product is widened to 64 bits before dividing. Going from 1080 rows to 270, output
        // row 1 covers source rows 4 up to but not including 8; going from 5 to 2, the areas are 0
        // to 3 and 2 to 5, so source row 2 counts in both.
        int y0 = static_cast<int>(static_cast<int64_t>(y) * h / oh);
        int y1 =
            std::max(y0 + 1, static_cast<int>((static_cast<int64_t>(y + 1) * h + oh - 1) / oh));
        for (int x = 0; x < ow; ++x) {
            int x0 = static_cast<int>(static_cast<int64_t>(x) * w / ow);
            int x1 =
                std::max(x0 + 1, static_cast<int>((static_cast<int64_t>(x + 1) * w + ow - 1) / ow));
            uint32_t sum[3] = {0, 0, 0};
            for (int sy = y0; sy < y1; ++sy) {
                const uint8_t* p = rgba.data() + (static_cast<size_t>(sy) * w + x0) * 4;
                for (int sx = x0; sx < x1; ++sx, p += 4) {
                    // The fourth byte, alpha, is left out of the average.
                    for (int c = 0; c < 3; ++c) sum[c] += p[c];
                }
            }
            uint32_t n = static_cast<uint32_t>((y1 - y0) * (x1 - x0));
            uint8_t* q = rgb.data() + (static_cast<size_t>(y) * ow + x) * 3;
            // Adding n / 2 rounds to nearest: a sum of 10 over 4 pixels gives 12 / 4 = 3.
            for (int c = 0; c < 3; ++c) q[c] = static_cast<uint8_t>((sum[c] + n / 2) / n);
        }
    }
    return rgb;
}

// Expects tightly packed rows, w * 3 bytes each with no padding, as Downscale returns them.
bool WriteRgbPng(const std::string& path, const std::vector<uint8_t>& rgb, int w, int h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGB;
    bool ok = png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), w * 3, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

int RunShrink(const ShrinkOptions& o) {
    namespace fs = std::filesystem;
    if (o.width <= 0) {
        std::cerr << "shrink: --width must be positive\n";
        return 2;
    }
    std::error_code ec;
    // With an error code this does not throw; a folder that could not be made shows up as a failed
    // write below.
    fs::create_directories(o.out, ec);
    for (const std::string& in : o.inputs) {
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        std::string error;
        if (!gl::ReadPng(in, rgba, w, h, &error)) {
            std::cerr << "shrink: " << error << '\n';
            return 1;
        }
        // A picture narrower than the requested width keeps its size, as nothing is enlarged.
        int ow = std::min(o.width, w);
        // Keeps the aspect ratio, rounded to nearest: 1920x1080 at width 480 gives (1080 * 480 +
        // 960) / 1920 = 270. A very flat picture still gets one row.
        int oh = std::max(1, static_cast<int>((static_cast<int64_t>(h) * ow + w / 2) / w));
        std::string outPath = (fs::path(o.out) / fs::path(in).filename()).string();
        if (!WriteRgbPng(outPath, Downscale(rgba, w, h, ow, oh), ow, oh)) {
            std::cerr << "shrink: cannot write " << outPath << '\n';
            return 1;
        }
        std::cout << outPath << ' ' << ow << 'x' << oh << '\n';
    }
    return 0;
}

} // namespace

// The parser writes into the fields of the options object later, so the returned function shares
// ownership of it and must be kept until parsing is done, then called.
RunFn SetupShrinkCommand(CLI::App& sub) {
    auto o = std::make_shared<ShrinkOptions>();
    sub.add_option("--width", o->width, "Width of the written pictures in pixels (default 480)");
    sub.add_option("--out", o->out, "Folder the pictures are written to (same file names)")
        ->required();
    sub.add_option("inputs", o->inputs, "PNG files to scale down")->required();
    return [o] { return RunShrink(*o); };
}

} // namespace orvex::tools
