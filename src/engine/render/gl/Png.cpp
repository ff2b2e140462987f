/*
 * Converts between 8-bit RGBA pixels in memory and PNG files through libpng's simplified API,
 * reporting failure as false plus an optional message that names the path.
 */
#include <engine/render/gl/Png.h>

#include <png.h>

#include <cstdio>
#include <memory>

namespace orvex::gl {

namespace {
struct FileCloser {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<FILE, FileCloser>;
} // namespace

bool WritePng(const std::string& path, const uint8_t* rgba, int width, int height,
              std::string* error) {
    auto fail = [&](const char* text) {
        if (error) *error = std::string(text) + ": " + path;
        return false;
    };
    // Checked before the file is opened, since "wb" would already have emptied an existing one.
    if (!rgba || width <= 0 || height <= 0) return fail("no pixels to write");
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    File f(std::fopen(path.c_str(), "wb"));
    if (!f) return fail("cannot open for writing");
    // The stride counts components, four per pixel: a width of 2 gives 8.
    if (!png_image_write_to_stdio(&image, f.get(), 0, rgba, width * 4, nullptr)) {
        png_image_free(&image);
        return fail("PNG encoding failed");
    }
    // Buffered bytes may reach the disk only here; FileCloser ignores what fclose returns.
    if (std::fflush(f.get()) != 0) return fail("write failed");
    return true;
}

bool ReadPng(const std::string& path, std::vector<uint8_t>& rgba, int& width, int& height,
             std::string* error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        if (error) *error = "cannot read PNG: " + path;
        return false;
    }
    // Set after the header is read, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which depends on it: 2 x 3 pixels need 24 bytes.
    image.format = PNG_FORMAT_RGBA;
    rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        if (error) *error = "cannot decode PNG: " + path;
        return false;
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return true;
}

} // namespace orvex::gl
