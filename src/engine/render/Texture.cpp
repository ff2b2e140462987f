#include <engine/render/Texture.h>

#include <engine/core/Str.h>

#include <stb_image.h>
#include <zlib.h>

#include <climits>
#include <cstring>

namespace orvex {

namespace {

constexpr const char* ERROR_TOO_LARGE =
    "image of {0}x{1} exceeds the texture limits of {2} pixels a side and {3} pixels";
constexpr const char* ERROR_INFLATES =
    "image of {0}x{1} holds more pixel data than its size allows";

// The formats images come in. Anything else is refused before the decoder sees it: the decoder
// knows further formats (some without any signature), each with its own size rules.
enum class ImageFormat { Unknown, Png, Jpeg };

// The size an image announces in its header, read here before the decoder allocates anything.
// The decoder's own header check refuses sizes whose pixels it could not allocate with a generic
// message; read here, such an image is refused by our limits with its real size.
struct ImageHeader {
    ImageFormat format = ImageFormat::Unknown;
    bool sized = false; // width and height were found
    uint64_t width = 0;
    uint64_t height = 0;
};

uint64_t Be16(const uint8_t* p) { return (uint64_t{p[0]} << 8) | uint64_t{p[1]}; }
uint64_t Be32(const uint8_t* p) {
    return (uint64_t{p[0]} << 24) | (uint64_t{p[1]} << 16) | (uint64_t{p[2]} << 8) | uint64_t{p[3]};
}

constexpr uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// JPEG: the frame header (SOFn) gives the size; the markers before it are skipped by their
// lengths, and bytes between segments that are no marker are passed over one by one, as the
// decoder does. A scan or the end before any frame header leaves the size unknown (the decoder
// then refuses the file itself).
void ReadJpegSize(const uint8_t* data, size_t size, ImageHeader& out) {
    size_t at = 2;
    while (at + 2 <= size) {
        if (data[at] != 0xFF) { // padding after a segment
            ++at;
            continue;
        }
        const uint8_t marker = data[at + 1];
        if (marker == 0xFF) { // fill byte before a marker
            ++at;
            continue;
        }
        at += 2;
        if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (marker == 0xD9 || marker == 0xDA) return;
        if (at + 2 > size) return;
        const uint64_t length = Be16(data + at);
        if (length < 2) return;
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (length < 7 || at + 7 > size) return;
            out.height = Be16(data + at + 3);
            out.width = Be16(data + at + 5);
            out.sized = true;
            return;
        }
        at += length;
    }
}

// Whether the JPEG's Huffman tables are sound, checked before the decoder sees them:
//  - each table segment (DHT) is consistent: a table's code counts add up to at most 256 codes
//    and its values fit in the segment (the decoder builds a table from the counts unchecked and
//    writes past it for a larger sum);
//  - every scan (SOS) uses only tables defined before it (the decoder keeps its tables in memory
//    it never clears, so a scan naming an undefined table decodes from leftover bytes and reads
//    far past the table).
// Tables may come before any scan and between the scans of a progressive image: the walk passes
// over entropy-coded data to the next marker. What the decoder refuses anyway is let through.
bool JpegTablesValid(const uint8_t* data, size_t size) {
    bool defined[2][4] = {};
    bool progressive = false;
    size_t at = 2;
    while (at + 1 < size) {
        if (data[at] != 0xFF) {
            ++at;
            continue;
        }
        const uint8_t marker = data[at + 1];
        // Fill bytes, stuffed zeros and restart markers inside entropy-coded data.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += 2;
            continue;
        }
        if (marker == 0xD9) return true;
        if (at + 4 > size) return true; // cut short: the decoder refuses it
        const size_t length = static_cast<size_t>(Be16(data + at + 2));
        if (length < 2) return true;
        const size_t end = at + 2 + length;
        if (marker == 0xC2) progressive = true;
        if (marker == 0xC4) {
            size_t t = at + 4;
            while (t < end) {
                if (t + 17 > end || t + 17 > size) return false;
                size_t codes = 0;
                for (size_t i = 1; i <= 16; ++i) codes += data[t + i];
                if (codes > 256) return false;
                const uint8_t tc = data[t] >> 4, th = data[t] & 15;
                if (tc < 2 && th < 4) defined[tc][th] = true;
                t += 17 + codes;
            }
            if (t != end) return false;
        } else if (marker == 0xDA && at + 5 <= size) {
            const size_t components = data[at + 4];
            const size_t spectral = at + 5 + 2 * components; // Ss, then Se and Ah/Al
            if (spectral + 3 > size || spectral + 3 > end) return true;
            const bool dcScan = !progressive || data[spectral] == 0;
            const bool dcFirst = !progressive || (data[spectral + 2] >> 4) == 0;
            const bool acScan = !progressive || data[spectral] != 0;
            for (size_t c = 0; c < components; ++c) {
                const uint8_t dc = data[at + 6 + 2 * c] >> 4, ac = data[at + 6 + 2 * c] & 15;
                if (dc > 3 || ac > 3) return true; // refused by the decoder
                if (dcScan && dcFirst && !defined[0][dc]) return false;
                if (acScan && !defined[1][ac]) return false;
            }
        }
        at = end;
    }
    return true;
}

ImageHeader ReadHeader(const uint8_t* data, size_t size) {
    ImageHeader out;
    if (size >= 8 && std::memcmp(data, PNG_SIGNATURE, 8) == 0) {
        out.format = ImageFormat::Png;
        if (size >= 24 && std::memcmp(data + 12, "IHDR", 4) == 0) {
            out.width = Be32(data + 16);
            out.height = Be32(data + 20);
            out.sized = true;
        }
    } else if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
        out.format = ImageFormat::Jpeg;
        ReadJpegSize(data, size, out);
    }
    return out;
}

bool WithinLimits(uint64_t w, uint64_t h, const TextureLimits& limits) {
    const auto side = static_cast<uint64_t>(limits.maxSide > 0 ? limits.maxSide : 0);
    return w > 0 && h > 0 && w <= side && h <= side && w * h <= limits.maxPixels;
}

std::string TooLarge(uint64_t w, uint64_t h, const TextureLimits& limits) {
    return Format(ERROR_TOO_LARGE, w, h, limits.maxSide, limits.maxPixels);
}

// A PNG's compressed pixel data may inflate to far more than its header's size needs, and the
// decoder grows its output buffer to whatever the data holds before it compares. The most the
// data may inflate to, from the header: every row's bytes and filter byte, twice over (and a
// margin) for the seven passes of an interlaced image. Only called once the size is in limits.
uint64_t PngInflateBound(const uint8_t* data, uint64_t w, uint64_t h) {
    static constexpr uint64_t CHANNELS[7] = {1, 0, 3, 1, 2, 0, 4}; // by colour type
    const uint64_t depth = data[24] ? data[24] : 16;
    const uint64_t channels = data[25] < 7 && CHANNELS[data[25]] ? CHANNELS[data[25]] : 4;
    const uint64_t rowBytes = (w * channels * depth + 7) / 8 + 1;
    const bool interlaced = data[28] != 0;
    return interlaced ? 2 * h * rowBytes + 8 * h + 64 : h * rowBytes + 64;
}

// Whether every chunk of the PNG lies inside the data. The decoder sizes its buffer for the
// compressed pixel data by the lengths the chunks announce, before it reads them, so a short
// file announcing a gigabyte chunk would have it allocate that much.
bool PngChunksFit(const uint8_t* data, size_t size) {
    size_t at = 8;
    while (at < size) {
        if (size - at < 12) return false;
        const uint64_t length = Be32(data + at);
        if (length > size - at - 12) return false;
        if (std::memcmp(data + at + 4, "IEND", 4) == 0) return true;
        at += 12 + static_cast<size_t>(length);
    }
    return true;
}

// Whether the PNG's pixel data inflates to at most `bound` bytes. Counted in a small scratch
// buffer, so checking costs no allocation in proportion to the data. Data that cannot inflate
// that far by the format's best ratio (about 1032:1) is not inflated at all; data that is broken
// passes here and is refused by the decoder.
bool PngInflatesWithin(const uint8_t* data, size_t size, uint64_t bound) {
    static constexpr uint64_t MAX_DEFLATE_RATIO = 1100;
    uint64_t compressed = 0;
    bool rawDeflate = false; // the "CgBI" variant stores raw deflate without the zlib header
    for (size_t at = 8; at + 8 <= size;) {
        const uint64_t length = Be32(data + at);
        const uint8_t* type = data + at + 4;
        if (std::memcmp(type, "CgBI", 4) == 0) rawDeflate = true;
        if (std::memcmp(type, "IDAT", 4) == 0) compressed += length;
        if (std::memcmp(type, "IEND", 4) == 0) break;
        if (length > size) break;
        at += 12 + static_cast<size_t>(length);
    }
    if (compressed * MAX_DEFLATE_RATIO <= bound) return true;

    z_stream z{};
    if (inflateInit2(&z, rawDeflate ? -15 : 15) != Z_OK) return true;
    uint8_t scratch[16384];
    uint64_t total = 0;
    bool within = true;
    bool ended = false;
    for (size_t at = 8; at + 8 <= size && within && !ended;) {
        const uint64_t length = Be32(data + at);
        const uint8_t* type = data + at + 4;
        if (std::memcmp(type, "IEND", 4) == 0) break;
        const size_t begin = at + 8;
        const size_t available = begin <= size ? size - begin : 0;
        const size_t take = static_cast<size_t>(length < available ? length : available);
        if (std::memcmp(type, "IDAT", 4) == 0) {
            z.next_in = const_cast<Bytef*>(data + begin);
            z.avail_in = static_cast<uInt>(take);
            while (z.avail_in > 0 && within) {
                z.next_out = scratch;
                z.avail_out = sizeof scratch;
                const int r = inflate(&z, Z_NO_FLUSH);
                total += sizeof scratch - z.avail_out;
                if (total > bound) within = false;
                if (r == Z_STREAM_END || (r != Z_OK && r != Z_BUF_ERROR)) {
                    ended = true;
                    break;
                }
                if (r == Z_BUF_ERROR) break;
            }
        }
        if (length > size) break;
        at += 12 + static_cast<size_t>(length);
    }
    inflateEnd(&z);
    return within;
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
    const ImageHeader header = ReadHeader(data, size);
    if (header.format == ImageFormat::Unknown) return fail("unreadable image: not a PNG or JPEG");
    if (header.sized && header.width > 0 && header.height > 0 &&
        !WithinLimits(header.width, header.height, limits))
        return fail(TooLarge(header.width, header.height, limits));
    if (header.format == ImageFormat::Jpeg && !JpegTablesValid(data, size))
        return fail("unreadable image: a JPEG Huffman table is corrupt or missing");
    if (header.format == ImageFormat::Png && !PngChunksFit(data, size))
        return fail("unreadable image: a PNG chunk runs past the end of the data");
    if (header.format == ImageFormat::Png && header.sized && size >= 29 &&
        WithinLimits(header.width, header.height, limits) &&
        !PngInflatesWithin(data, size, PngInflateBound(data, header.width, header.height)))
        return fail(Format(ERROR_INFLATES, header.width, header.height));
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
