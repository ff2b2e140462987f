#pragma once

#include <engine/scene/Component.h>

#include <string>

namespace orvex {

// Gives the UI its default font. Texts that name no font draw with FontLibrary's default, and
// the panel texts are Chinese, so the CJK font comes from the sample project's archives rather
// than from a system folder. Sits on the UI root: once the World's IBytesLoader is ready it
// loads the font archive, reads the face, registers it under FONT_ASSET and makes it the
// default. A font already registered under that name (an earlier viewer of the process) is
// reused without loading it again.
class UIFontLoader : public Component {
    ORVEX_COMPONENT_NOCLONE(UIFontLoader)
public:
    // Asset name of the font archive ("wqy-microhei.bytes") and the name it is registered as.
    static constexpr const char* FONT_ASSET = "wqy-microhei";
    // Face of the collection that holds the Simplified Chinese glyphs.
    static constexpr int FONT_FACE = 0;

    static constexpr const char* INFO_FONT_LOADED = "UI font loaded: ";
    static constexpr const char* ERROR_FONT_ARCHIVE = "UI font archive failed to load: ";
    static constexpr const char* ERROR_FONT_READ = "UI font could not be read: ";

    // The default font is set (loaded, reused, or given up after an error).
    bool IsDone() const { return m_Done; }

protected:
    void Start() override;

private:
    Task LoadDefaultFont();
    void OnFontBytes(const std::string& bytes);

    bool m_Done = false;
};

} // namespace orvex
