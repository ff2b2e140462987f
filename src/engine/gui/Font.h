#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvex {

// Decodes UTF-8; malformed bytes become U+FFFD each, so outside text never breaks layout.
std::u32string DecodeUtf8(std::string_view text);
std::string EncodeUtf8(std::u32string_view text);

// Horizontal metrics of one glyph at one pixel size, in pixels.
struct GlyphMetrics {
    float advance = 0;
    int bearingX = 0; // left edge of the bitmap from the pen position
    int bearingY = 0; // top edge of the bitmap above the baseline
    int width = 0;
    int height = 0;
    bool found = false; // false when the font has no glyph (the .notdef box is used)
};

// The rendered glyph: 8-bit coverage, rows top to bottom, `width` bytes per row.
struct GlyphBitmap {
    int width = 0;
    int height = 0;
    int bearingX = 0;
    int bearingY = 0;
    std::vector<uint8_t> coverage;
};

// Line metrics of a pixel size, in pixels (descender is negative, below the baseline).
struct FontMetrics {
    float ascender = 0;
    float descender = 0;
    float lineHeight = 0;
};

// A TrueType/OpenType face read from bytes in memory (fonts arrive in archives). Metrics and
// bitmaps are made on demand and cached per pixel size. One font serves every viewer of the
// process, so the face and the caches are used under the font's lock; cached entries never
// move once made (node-based maps), so the references handed out stay valid.
class Font {
public:
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Reads face `faceIndex` of a font or font collection. Null with a reason on failure.
    static std::shared_ptr<Font> LoadFromMemory(std::vector<uint8_t> bytes, std::string name,
                                                int faceIndex, std::string* error);
    static std::shared_ptr<Font> LoadFromFile(const std::string& path, int faceIndex,
                                              std::string* error);

    const std::string& Name() const { return m_Name; }
    const std::string& FamilyName() const { return m_FamilyName; }
    bool HasGlyph(char32_t codepoint) const;

    FontMetrics Metrics(int pixelSize);
    const GlyphMetrics& Glyph(char32_t codepoint, int pixelSize);
    const GlyphBitmap& Bitmap(char32_t codepoint, int pixelSize);

    // Number of glyph bitmaps made so far (the renderer's atlas can tell when to grow).
    size_t BitmapCount() const;

private:
    struct Impl;
    Font() = default;
    bool SetSize(int pixelSize);
    static uint64_t Key(char32_t cp, int size) { return (uint64_t(size) << 32) | cp; }

    std::unique_ptr<Impl> m_Impl;
    std::vector<uint8_t> m_Bytes; // FreeType reads the face from this memory
    std::string m_Name;
    std::string m_FamilyName;
    mutable std::mutex m_Mutex;
    int m_CurrentSize = -1;
    std::unordered_map<uint64_t, GlyphMetrics> m_Glyphs;
    std::unordered_map<uint64_t, GlyphBitmap> m_Bitmaps;
    std::unordered_map<int, FontMetrics> m_Metrics;
};

// Fonts by name for the texts of panels, plus the default used by texts without a font
// (the application registers the CJK font read from its archive at start-up).
class FontLibrary {
public:
    static void Register(const std::string& name, std::shared_ptr<Font> font);
    static std::shared_ptr<Font> Find(std::string_view name);
    static void SetDefault(std::shared_ptr<Font> font);
    static std::shared_ptr<Font> Default();
    static void Clear();
};

} // namespace orvex
