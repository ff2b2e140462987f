/*
 * Keeps an editable text in step with its label and placeholder. Typed text, Backspace and Enter
 * on a newline field build a whole new string and pass it through SetText to Set, which filters
 * it, stores it, refreshes the label and reports a change. Typed input is ignored unless the field
 * is focused. Focus comes from a click or selection and ends with deselection, Escape or Enter,
 * which sends m_OnEndEdit.
 */
#include <engine/gui/InputField.h>

#include <engine/gui/Font.h>

namespace orvex {

void InputField::OnEnable() {
    Selectable::OnEnable();
    UpdateLabel();
}

bool InputField::Accepts(char32_t c, const std::u32string& before) const {
    if (c == U'\n' || c == U'\r') return m_LineType == LineType::MultiLineNewline;
    if (c < 0x20) return false;
    const bool digit = c >= U'0' && c <= U'9';
    const bool letter = (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
    switch (m_ContentType) {
    case ContentType::IntegerNumber: return digit || (c == U'-' && before.empty());
    case ContentType::DecimalNumber:
        // One separator is allowed, point or comma, judged by what was kept so far: "1.2,3"
        // becomes "1.23".
        if (c == U'.' || c == U',') return before.find_first_of(U".,") == std::u32string::npos;
        return digit || (c == U'-' && before.empty());
    case ContentType::Pin: return digit;
    case ContentType::Alphanumeric: return digit || letter;
    default: return true;
    }
}

void InputField::Set(std::string text, bool send) {
    // Keep what the content type accepts, up to the limit.
    std::u32string in = DecodeUtf8(text), out;
    for (char32_t c : in) {
        // Counts accepted codepoints, so rejected characters do not use up the limit: "a1b23" with
        // a limit of 2 in a Pin field gives "12".
        if (m_CharacterLimit > 0 && static_cast<int>(out.size()) >= m_CharacterLimit) break;
        if (Accepts(c, out)) out.push_back(c);
    }
    std::string clean = EncodeUtf8(out);
    // Unchanged text sends no event, but the label is refreshed because it may not show the text
    // yet.
    if (clean == m_Text) {
        UpdateLabel();
        return;
    }
    m_Text = std::move(clean);
    UpdateLabel();
    if (send) m_OnValueChanged.Invoke(m_Text);
}

void InputField::UpdateLabel() {
    if (Text* label = m_TextComponent.Get(GetNode())) {
        if (m_ContentType == ContentType::Password || m_ContentType == ContentType::Pin) {
            const size_t n = DecodeUtf8(m_Text).size();
            label->SetText(EncodeUtf8(std::u32string(n, m_AsteriskChar)));
        } else {
            label->SetText(m_Text);
        }
    }
    if (Graphic* ph = m_Placeholder.Get(GetNode())) ph->SetEnabled(m_Text.empty());
}

void InputField::ActivateInputField() {
    if (!IsActiveAndEnabled() || !IsInteractable() || m_ReadOnly) return;
    m_Focused = true;
}

void InputField::DeactivateInputField() {
    // Guards against ending twice: Enter or Escape followed by deselection sends m_OnEndEdit once.
    if (!m_Focused) return;
    m_Focused = false;
    m_OnEndEdit.Invoke(m_Text);
}

void InputField::OnPointerClick(PointerEventData&) { ActivateInputField(); }

void InputField::OnSelect() {
    Selectable::OnSelect();
    ActivateInputField();
}

void InputField::OnDeselect() {
    DeactivateInputField();
    Selectable::OnDeselect();
}

void InputField::OnTextInput(std::string_view utf8) {
    if (!m_Focused) return;
    SetText(m_Text + std::string(utf8));
}

void InputField::OnKey(UIKey key) {
    if (!m_Focused) return;
    switch (key) {
    case UIKey::Backspace: {
        std::u32string t = DecodeUtf8(m_Text);
        if (!t.empty()) {
            t.pop_back();
            SetText(EncodeUtf8(t));
        }
        break;
    }
    case UIKey::Enter:
        if (m_LineType == LineType::MultiLineNewline) SetText(m_Text + "\n");
        else DeactivateInputField();
        break;
    case UIKey::Escape: DeactivateInputField(); break;
    default: break;
    }
}

void InputField::OnCloned(const CloneMap& map) {
    Selectable::OnCloned(map);
    m_TextComponent.Remap(map);
    m_Placeholder.Remap(map);
    // The copy starts out unfocused, even when the original was being edited.
    m_Focused = false;
}

} // namespace orvex
