// Feeds arbitrary bytes to the image decoder. Oracle:
//  - an image whose header announces a size past the limits is refused, and so is anything that
//    is not a PNG or JPEG;
//  - an accepted image holds exactly width x height RGBA pixels within the limits;
//  - in the instrumented build, the heap the decoder holds at any moment stays within a budget
//    set by the size the header announces (read here independently of the decoder), so a small
//    file cannot make it allocate for pixels it never declared.
#include <engine/render/Texture.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVEX_FUZZ_COUNT_HEAP 1
#include <sanitizer/allocator_interface.h>
#endif
#endif

namespace {

void Require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "image oracle failed: %s\n", what);
    std::abort();
}

#ifdef ORVEX_FUZZ_COUNT_HEAP
// Live and peak heap bytes while counting is on (the decoder runs on this thread only).
bool g_Counting = false;
int64_t g_Live = 0;
int64_t g_Peak = 0;

void OnMalloc(const volatile void*, size_t size) {
    if (!g_Counting) return;
    g_Live += static_cast<int64_t>(size);
    if (g_Live > g_Peak) g_Peak = g_Live;
}
void OnFree(const volatile void* ptr) {
    if (!g_Counting || !ptr) return;
    g_Live -= static_cast<int64_t>(__sanitizer_get_allocated_size(const_cast<const void*>(ptr)));
}
#endif

uint64_t Be16(const uint8_t* p) { return (uint64_t{p[0]} << 8) | p[1]; }
uint64_t Be32(const uint8_t* p) { return (Be16(p) << 16) | Be16(p + 2); }

enum class Kind { Other, Png, Jpeg };

// The size the header announces: PNG's IHDR, or JPEG's first frame header.
Kind Declared(const uint8_t* d, size_t n, uint64_t& w, uint64_t& h) {
    static const uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    w = h = 0;
    if (n >= 8 && std::memcmp(d, png, 8) == 0) {
        if (n >= 24 && std::memcmp(d + 12, "IHDR", 4) == 0) {
            w = Be32(d + 16);
            h = Be32(d + 20);
        }
        return Kind::Png;
    }
    if (n < 3 || d[0] != 0xFF || d[1] != 0xD8 || d[2] != 0xFF) return Kind::Other;
    for (size_t at = 2; at + 4 <= n;) {
        if (d[at] != 0xFF) { // padding between segments
            ++at;
            continue;
        }
        const uint8_t m = d[at + 1];
        if (m == 0xFF) {
            ++at;
            continue;
        }
        if (m == 0x01 || m == 0xD8 || (m >= 0xD0 && m <= 0xD7)) {
            at += 2;
            continue;
        }
        if (m == 0xD9 || m == 0xDA) break;
        const uint64_t len = Be16(d + at + 2);
        if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
            if (at + 9 <= n) {
                h = Be16(d + at + 5);
                w = Be16(d + at + 7);
            }
            break;
        }
        if (len < 2) break;
        at += 2 + len;
    }
    return Kind::Jpeg;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
#ifdef ORVEX_FUZZ_COUNT_HEAP
    static const bool hooked = [] {
        __sanitizer_install_malloc_and_free_hooks(&OnMalloc, &OnFree);
        return true;
    }();
    (void)hooked;
#endif
    orvex::TextureLimits limits;
    limits.maxSide = 1024;
    limits.maxPixels = 1u << 18;
    uint64_t w = 0, h = 0;
    const Kind kind = Declared(data, size, w, h);
    const bool overLimits =
        w > uint64_t(limits.maxSide) || h > uint64_t(limits.maxSide) || w * h > limits.maxPixels;

    std::string error;
#ifdef ORVEX_FUZZ_COUNT_HEAP
    g_Live = g_Peak = 0;
    g_Counting = true;
#endif
    std::shared_ptr<orvex::Texture> tex = orvex::Texture::Decode(data, size, &error, limits);
#ifdef ORVEX_FUZZ_COUNT_HEAP
    g_Counting = false;
    // What decoding may hold besides the input: the decoder's fixed tables and, per announced
    // pixel, the inflated rows (at most a few bytes each for 16-bit RGBA, interlaced), the
    // decoded image, its RGBA conversion and the texture's copy. 64 bytes a pixel covers every
    // one of them at once; a file that inflates or decodes past its announced size does not fit.
    const int64_t budget = (2 << 20) + 64 * static_cast<int64_t>(overLimits ? 0 : w * h);
    if (g_Peak > budget) {
        std::fprintf(stderr, "decoder held %lld bytes for a %llux%llu image (budget %lld)\n",
                     static_cast<long long>(g_Peak), static_cast<unsigned long long>(w),
                     static_cast<unsigned long long>(h), static_cast<long long>(budget));
        Require(false, "the decoder allocated past the announced size");
    }
#endif
    if (!tex) {
        Require(!error.empty(), "refused without a reason");
        return 0;
    }
    Require(kind != Kind::Other, "accepted something that is not a PNG or JPEG");
    Require(!overLimits, "accepted an image announcing a size past the limits");
    Require(uint64_t(tex->width) == w && uint64_t(tex->height) == h,
            "decoded size differs from the announced one");
    Require(tex->width > 0 && tex->height > 0 && tex->width <= limits.maxSide &&
                tex->height <= limits.maxSide,
            "decoded size outside the limits");
    Require(tex->pixels.size() == size_t(tex->width) * size_t(tex->height) * 4,
            "pixel count differs from the size");
    return 0;
}
