/*
 * Loads scalable faces through FreeType, serves line metrics, glyph metrics and rendered coverage
 * from them, and converts between UTF-8 and code points. LoadFromFile hands its bytes to
 * LoadFromMemory, which opens the face. After that, Metrics, Glyph and Bitmap each look in their
 * own cache under the font's lock and ask FreeType only on a miss. They share one face whose pixel
 * size is mutable state, so SetSize has to succeed before a glyph is loaded. FontLibrary keeps
 * named fonts and a default in one registry with a separate lock.
 */
#include <engine/gui/Font.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

namespace orvex {

// The lead byte gives the length and the top bits, and each following byte adds six more. E2 82 AC
// starts as 0x2, becomes 0x82 and ends as 0x20AC.
std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    size_t i = 0;
    const auto* b = reinterpret_cast<const unsigned char*>(s.data());
    while (i < s.size()) {
        const unsigned char c = b[i];
        int len = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            len = 1;
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        }
        // len stays 0 for a stray continuation byte or a lead of F8 and above. The length test
        // comes before the loop so a sequence cut off at the end is never read past the buffer.
        bool ok = len > 0 && i + len <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            if ((b[i + k] & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (b[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are malformed too.
        static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        // kMin holds the smallest value that needs each length: C0 80 decodes to 0, below the 0x80
        // required of two bytes, and is rejected.
        if (ok && (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (!ok) {
            out.push_back(0xFFFD);
            // Advances one byte, not len, so valid text after a broken sequence survives: E2 82 41
            // gives two U+FFFD and then 'A'.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += len;
    }
    return out;
}

// The inverse of DecodeUtf8 for valid code points: 0x20AC takes the three-byte branch and gives E2
// 82 AC. The caller must keep out surrogates and values above 0x10FFFF, as they are not filtered
// here.
std::string EncodeUtf8(std::u32string_view text) {
    std::string out;
    for (char32_t cp : text) {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

struct Font::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

Font::~Font() {
    if (!m_Impl) return;
    // The face goes before the library that owns it, since FT_Done_FreeType also frees remaining
    // faces. Both happen while m_Bytes, which the face reads, is still alive.
    if (m_Impl->face) FT_Done_Face(m_Impl->face);
    if (m_Impl->library) FT_Done_FreeType(m_Impl->library);
}

std::shared_ptr<Font> Font::LoadFromMemory(std::vector<uint8_t> bytes, std::string name,
                                           int faceIndex, std::string* error) {
    // The constructor is private, so std::make_shared can't be used here.
    std::shared_ptr<Font> font(new Font());
    font->m_Impl = std::make_unique<Impl>();
    // Moved into the font before the face is opened, because FreeType keeps a pointer to this
    // buffer instead of copying it. m_Bytes must not be changed or resized afterwards.
    font->m_Bytes = std::move(bytes);
    font->m_Name = std::move(name);
    // On any failure the local font is dropped, and its destructor releases whatever FreeType
    // objects were already made.
    auto fail = [&](const std::string& why) -> std::shared_ptr<Font> {
        if (error) *error = why;
        return nullptr;
    };
    if (font->m_Bytes.empty()) return fail("font data is empty");
    if (FT_Init_FreeType(&font->m_Impl->library) != 0) return fail("FreeType init failed");
    if (FT_New_Memory_Face(font->m_Impl->library, font->m_Bytes.data(),
                           static_cast<FT_Long>(font->m_Bytes.size()), faceIndex,
                           &font->m_Impl->face) != 0)
        return fail("not a readable font face " + std::to_string(faceIndex));
    // Callers ask for arbitrary pixel sizes, which a face with only fixed bitmap strikes can't
    // provide.
    if (!FT_IS_SCALABLE(font->m_Impl->face)) return fail("font face is not scalable");
    if (font->m_Impl->face->family_name) font->m_FamilyName = font->m_Impl->face->family_name;
    return font;
}

std::shared_ptr<Font> Font::LoadFromFile(const std::string& path, int faceIndex,
                                         std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot open " + path;
        return nullptr;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    // The path also serves as the font's name.
    return LoadFromMemory(std::move(bytes), path, faceIndex, error);
}

size_t Font::BitmapCount() const {
    std::lock_guard lock(m_Mutex);
    return m_Bitmaps.size();
}

bool Font::HasGlyph(char32_t codepoint) const {
    std::lock_guard lock(m_Mutex);
    // Index 0 is FreeType's answer for a character the face doesn't map.
    return FT_Get_Char_Index(m_Impl->face, codepoint) != 0;
}

// The caller must hold m_Mutex. m_CurrentSize changes only on success, so it keeps matching the
// face; a width of 0 in the FreeType call means the same as the height.
bool Font::SetSize(int pixelSize) {
    if (pixelSize <= 0) return false;
    if (m_CurrentSize == pixelSize) return true;
    if (FT_Set_Pixel_Sizes(m_Impl->face, 0, static_cast<FT_UInt>(pixelSize)) != 0) return false;
    m_CurrentSize = pixelSize;
    return true;
}

FontMetrics Font::Metrics(int pixelSize) {
    std::lock_guard lock(m_Mutex);
    auto it = m_Metrics.find(pixelSize);
    if (it != m_Metrics.end()) return it->second;
    FontMetrics m;
    if (SetSize(pixelSize)) {
        const FT_Size_Metrics& sm = m_Impl->face->size->metrics;
        // FreeType gives these in 1/64 pixel: 1184 becomes 18.5.
        m.ascender = static_cast<float>(sm.ascender) / 64.0f;
        m.descender = static_cast<float>(sm.descender) / 64.0f;
        m.lineHeight = static_cast<float>(sm.height) / 64.0f;
    }
    // A size that could not be set is cached too, so later calls return the same zeros without
    // trying again.
    m_Metrics[pixelSize] = m;
    return m;
}

const GlyphMetrics& Font::Glyph(char32_t codepoint, int pixelSize) {
    std::lock_guard lock(m_Mutex);
    // The size fills the upper 32 bits and the code point the lower, so 'A' at 16 pixels is
    // 0x1000000041 and sizes never collide.
    const uint64_t key = Key(codepoint, pixelSize);
    auto it = m_Glyphs.find(key);
    if (it != m_Glyphs.end()) return it->second;
    GlyphMetrics g;
    if (SetSize(pixelSize)) {
        const FT_UInt index = FT_Get_Char_Index(m_Impl->face, codepoint);
        g.found = index != 0;
        // Index 0 is loaded as well, so a missing character still gets the advance and box of the
        // face's substitute glyph, with found left false.
        if (FT_Load_Glyph(m_Impl->face, index, FT_LOAD_DEFAULT) == 0) {
            const FT_GlyphSlot slot = m_Impl->face->glyph;
            g.advance = static_cast<float>(slot->advance.x) / 64.0f;
            // Bitmap extents from the outline's control box, as FreeType renders them.
            g.width = static_cast<int>(std::ceil(slot->metrics.width / 64.0));
            g.height = static_cast<int>(std::ceil(slot->metrics.height / 64.0));
            // The left edge rounds down and the top edge up, away from the outline: -32 units are
            // -0.5 pixel and become -1, and 656 units are 10.25 and become 11.
            g.bearingX = static_cast<int>(std::floor(slot->metrics.horiBearingX / 64.0));
            g.bearingY = static_cast<int>(std::ceil(slot->metrics.horiBearingY / 64.0));
        }
    }
    return m_Glyphs.emplace(key, g).first->second;
}

// Kept apart from Glyph's cache, so measuring text doesn't render it; pixels are made at the first
// call for a character and size.
const GlyphBitmap& Font::Bitmap(char32_t codepoint, int pixelSize) {
    std::lock_guard lock(m_Mutex);
    const uint64_t key = Key(codepoint, pixelSize);
    auto it = m_Bitmaps.find(key);
    if (it != m_Bitmaps.end()) return it->second;
    GlyphBitmap b;
    if (SetSize(pixelSize)) {
        const FT_UInt index = FT_Get_Char_Index(m_Impl->face, codepoint);
        if (FT_Load_Glyph(m_Impl->face, index, FT_LOAD_RENDER) == 0) {
            const FT_GlyphSlot slot = m_Impl->face->glyph;
            const FT_Bitmap& bm = slot->bitmap;
            b.width = static_cast<int>(bm.width);
            b.height = static_cast<int>(bm.rows);
            b.bearingX = slot->bitmap_left;
            b.bearingY = slot->bitmap_top;
            // Rows are packed without padding. A blank glyph such as a space has no pixels, so
            // coverage stays empty and the loops don't run.
            b.coverage.resize(static_cast<size_t>(b.width) * b.height);
            for (int y = 0; y < b.height; ++y) {
                // FreeType's rows lie pitch bytes apart, which can differ from the width, so
                // source and destination are stepped separately.
                const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
                for (int x = 0; x < b.width; ++x) {
                    // Monochrome bitmaps hold eight pixels per byte, leftmost in the highest bit:
                    // x = 10 reads byte 1 with mask 0x20. Each bit widens to 0 or 255 to match the
                    // grey levels.
                    const uint8_t v = bm.pixel_mode == FT_PIXEL_MODE_MONO
                                          ? ((row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0)
                                          : row[x];
                    b.coverage[static_cast<size_t>(y) * b.width + x] = v;
                }
            }
        }
    }
    return m_Bitmaps.emplace(key, std::move(b)).first->second;
}

namespace {
// Fonts by name, shared by every viewer of the process (a font is read-only once loaded).
struct FontRegistry {
    std::mutex mutex;
    // std::less<> allows lookup by string_view without building a std::string.
    std::map<std::string, std::shared_ptr<Font>, std::less<>> byName;
    std::shared_ptr<Font> fallback;
};
FontRegistry& Fonts() {
    // Built on first use, so fonts can be registered even during static initialisation; C++ makes
    // that first construction thread-safe.
    static FontRegistry r;
    return r;
}
} // namespace

void FontLibrary::Register(const std::string& name, std::shared_ptr<Font> font) {
    FontRegistry& r = Fonts();
    std::lock_guard lock(r.mutex);
    // Registering a name again replaces its font; holders of the old pointer keep that font alive.
    r.byName[name] = std::move(font);
}
std::shared_ptr<Font> FontLibrary::Find(std::string_view name) {
    FontRegistry& r = Fonts();
    std::lock_guard lock(r.mutex);
    auto it = r.byName.find(name);
    // An unknown name gives null; falling back to Default() is left to the caller.
    return it == r.byName.end() ? nullptr : it->second;
}
void FontLibrary::SetDefault(std::shared_ptr<Font> font) {
    FontRegistry& r = Fonts();
    std::lock_guard lock(r.mutex);
    r.fallback = std::move(font);
}
std::shared_ptr<Font> FontLibrary::Default() {
    FontRegistry& r = Fonts();
    std::lock_guard lock(r.mutex);
    // Null until SetDefault is called, and again after Clear.
    return r.fallback;
}
void FontLibrary::Clear() {
    FontRegistry& r = Fonts();
    std::lock_guard lock(r.mutex);
    // Drops only the registry's shares; fonts still held elsewhere stay usable.
    r.byName.clear();
    r.fallback.reset();
}

} // namespace orvex
