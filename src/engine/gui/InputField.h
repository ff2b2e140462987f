#pragma once

#include <engine/gui/Selectable.h>

#include <string>

namespace orvex {

// A one-line (or multi-line) text entry. Selecting it (a press) starts editing; typed text
// and keys come through the event system; deselecting it or Enter on a single line ends the
// edit. The label shows the text (masked for passwords), the placeholder shows while empty.
class InputField : public Selectable, public IPointerClickHandler, public ITextInputHandler {
    ORVEX_COMPONENT(InputField)
public:
    enum class ContentType {
        Standard = 0,
        Autocorrected = 1,
        IntegerNumber = 2,
        DecimalNumber = 3,
        Alphanumeric = 4,
        Name = 5,
        EmailAddress = 6,
        Password = 7,
        Pin = 8,
    };
    enum class LineType { SingleLine = 0, MultiLineSubmit = 1, MultiLineNewline = 2 };

    UIRef<Text> m_TextComponent;
    UIRef<Graphic> m_Placeholder;
    ContentType m_ContentType = ContentType::Standard;
    LineType m_LineType = LineType::SingleLine;
    int m_CharacterLimit = 0; // codepoints; 0 is unlimited
    bool m_ReadOnly = false;
    char32_t m_AsteriskChar = U'*';
    UIEvent<const std::string&> m_OnValueChanged;
    UIEvent<const std::string&> m_OnEndEdit;

    const std::string& GetText() const { return m_Text; }
    void SetText(std::string text) { Set(std::move(text), true); }
    void SetTextWithoutNotify(std::string text) { Set(std::move(text), false); }
    bool IsFocused() const { return m_Focused; }
    void ActivateInputField();
    void DeactivateInputField();

    void OnPointerClick(PointerEventData& e) override;
    void OnSelect() override;
    void OnDeselect() override;
    void OnTextInput(std::string_view utf8) override;
    void OnKey(UIKey key) override;
    void OnCloned(const CloneMap& map) override;

protected:
    void OnEnable() override;

private:
    void Set(std::string text, bool send);
    bool Accepts(char32_t c, const std::u32string& before) const;
    void UpdateLabel();

    std::string m_Text;
    bool m_Focused = false;
};

} // namespace orvex
