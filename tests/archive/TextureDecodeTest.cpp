// The image decoder against files that announce one thing and hold another: sizes past the
// limits in either format, chunk lengths past the end of the data, pixel data that inflates far
// past the announced size, Huffman tables that overflow or are missing, and formats other than
// PNG and JPEG. Legal files in the less common PNG layouts must still decode.
#include <archive/ArchiveTestSupport.h>

#include <engine/render/Texture.h>

#include <cstring>
#include <string>

namespace orvex::test {
namespace {

std::string Image(const std::string& name) { return ReadFile(TestDataDir() + "/images/" + name); }

std::shared_ptr<Texture> Decode(const std::string& bytes, std::string* error,
                                const TextureLimits& limits = {}) {
    return Texture::Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), error,
                           limits);
}

// Where the first segment with that marker starts in a JPEG (at its 0xFF).
size_t Segment(const std::string& jpeg, uint8_t marker) {
    size_t at = 2;
    while (static_cast<uint8_t>(jpeg[at + 1]) != marker)
        at += 2 + ((static_cast<uint8_t>(jpeg[at + 2]) << 8) | static_cast<uint8_t>(jpeg[at + 3]));
    return at;
}

// The checker JPEG with its frame header announcing w x h.
std::string JpegOfSize(uint16_t w, uint16_t h) {
    std::string jpeg = Image("checker.jpg");
    const char size[4] = {char(h >> 8), char(h & 0xFF), char(w >> 8), char(w & 0xFF)};
    jpeg.replace(Segment(jpeg, 0xC0) + 5, 4, size, 4);
    return jpeg;
}

TEST(TextureDecode, LegalFilesDecodeToTheirSize) {
    struct Case {
        const char* file;
        int width, height;
    };
    for (const Case& c : {Case{"checker.jpg", 2, 2}, Case{"interlaced_rgba16.png", 13, 11},
                          Case{"interlaced_grey1.png", 17, 9}, Case{"palette4.png", 7, 5}}) {
        SCOPED_TRACE(c.file);
        std::string error;
        auto tex = Decode(Image(c.file), &error);
        ASSERT_TRUE(tex) << error;
        EXPECT_EQ(tex->width, c.width);
        EXPECT_EQ(tex->height, c.height);
        EXPECT_EQ(tex->pixels.size(), size_t(c.width) * c.height * 4);
    }
    // The grey checker: (x + y) odd is white.
    auto grey = Decode(Image("interlaced_grey1.png"), nullptr);
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->pixels[0], 0);
    EXPECT_EQ(grey->pixels[4], 255);
    EXPECT_EQ(grey->pixels[16 * 4], 0);
    EXPECT_EQ(grey->pixels[(1 * 17 + 16) * 4], 255);
}

TEST(TextureDecode, FilesThatAnnounceOtherThanTheyHoldAreRefused) {
    // The checker PNG with its first data chunk announcing a gigabyte.
    std::string lie = ReadFile(TestDataDir() + "/archive/src/checker.png");
    const size_t idat = lie.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    lie.replace(idat - 4, 4, std::string("\x40\0\0\0", 4));
    // A 1x1 BMP: a format the decoder library reads, but not one images come in.
    std::string bmp("BM", 2);
    auto le32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) bmp.push_back(char((v >> (8 * i)) & 0xFF));
    };
    le32(58), le32(0), le32(54), le32(40), le32(1), le32(1);
    bmp += std::string("\x01\0\x18\0", 4);
    le32(0), le32(4), le32(0), le32(0), le32(0), le32(0);
    bmp += std::string("\0\0\xff\0", 4);

    // The checker JPEG with its first Huffman table counting 16 x 255 codes, and with its scan
    // naming tables that were never defined.
    std::string counts = Image("checker.jpg");
    counts.replace(Segment(counts, 0xC4) + 5, 16, std::string(16, char(0xFF)));
    std::string undefined = Image("checker.jpg");
    const size_t scan = Segment(undefined, 0xDA);
    for (size_t c = 0; c < static_cast<uint8_t>(undefined[scan + 4]); ++c)
        undefined[scan + 6 + 2 * c] = char(0x33);

    struct Case {
        const char* what;
        std::string bytes;
        const char* error;
    };
    const Case cases[] = {
        {"JPEG announcing 65535 x 65535", JpegOfSize(65535, 65535),
         "image of 65535x65535 exceeds the texture limits of 8192 pixels a side"},
        {"JPEG announcing 9000 x 2", JpegOfSize(9000, 2), "image of 9000x2 exceeds"},
        {"PNG chunk past the end", lie, "a PNG chunk runs past the end of the data"},
        {"1x1 PNG inflating to 4 MiB", Image("inflates_past_1x1.png"),
         "image of 1x1 holds more pixel data than its size allows"},
        {"JPEG table of 4080 codes", counts, "a JPEG Huffman table is corrupt or missing"},
        {"JPEG scan on undefined tables", undefined, "a JPEG Huffman table is corrupt or missing"},
        {"BMP", bmp, "not a PNG or JPEG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(Decode(c.bytes, &error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

} // namespace
} // namespace orvex::test
