/*
 * Edits a number in a text by mouse drag. Pressing parses the text into m_Value, each frame adds
 * the scaled mouse movement, and the result is written back as text. m_Editing gates this path, so
 * without a successful press nothing changes.
 */
#include <engine/input/Input.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>
#include <ui/Cursor.h>
#include <ui/DragChange.h>

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace orvex {

namespace {
constexpr const char* VALUE_NODE = "Value";
constexpr const char* MOUSE_X = "Mouse X";

// Accepts the text only if all of it is one finite number: "12 " passes, while "12px", "inf" and
// an empty string fail.
bool ParseFloat(std::string_view text, float& out) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // from_chars rejects a leading plus sign, so it is removed first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(out);
}
} // namespace

std::string DragChange::FloatText(float value) {
    // 64 characters are enough because plain digits are used only below 1e15.
    char buf[64];
    const float mag = std::fabs(value);
    // Plain digits for ordinary magnitudes, an exponent ("1E-06") for very small or large ones.
    const bool plain = mag == 0.0f || (mag >= 1e-5f && mag < 1e15f);
    auto res = plain ? std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::fixed)
                     : std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::scientific);
    std::string text(buf, res.ptr);
    if (!plain) {
        const size_t e = text.find('e');
        if (e != std::string::npos) text[e] = 'E';
    }
    return text;
}

void DragChange::Awake() { ValueText(); }

Text* DragChange::ValueText() {
    // Looked up again while the reference is empty, so a child missing at Awake can still be found
    // later.
    if (!m_ValueText)
        if (Node* n = GetNode()->FindChild(VALUE_NODE)) m_ValueText = n->GetComponent<Text>();
    return m_ValueText.Get();
}

void DragChange::OnPointerDown(PointerEventData&) {
    World& world = *GetWorld();
    Cursor::SetVisible(world, false);
    Cursor::SetLockState(world, CursorLockMode::Confined);
    // A value that is not a number cannot be edited; the cursor comes back on release.
    Text* text = ValueText();
    float value = 0;
    if (!text || !ParseFloat(text->GetText(), value)) return;
    m_Value = value;
    m_Editing = true;
}

void DragChange::OnPointerUp(PointerEventData&) {
    World& world = *GetWorld();
    Cursor::SetVisible(world, true);
    Cursor::SetLockState(world, CursorLockMode::None);
    m_Editing = false;
}

void DragChange::Update() {
    if (!m_Editing) return;
    ApplyDrag(Input::Of(*GetWorld()).GetAxis(MOUSE_X));
}

void DragChange::ApplyDrag(float mouseX) {
    // Without movement the text stays exactly as it was, not reformatted.
    if (!m_Editing || mouseX == 0.0f) return;
    switch (m_DamageAttributes) {
    case DamageAttributes::Forbidden: return;
    case DamageAttributes::Sca:
        m_Value += mouseX * sensitivitySca;
        // A scale of zero or less is replaced by a small positive one.
        if (m_Value <= 0) m_Value = MIN_SCALE;
        break;
    case DamageAttributes::Rot:
        // fmod wraps past a full turn: 350 + 20 gives 10. 340 + 20 gives 0, which becomes 360 so
        // that zero is never shown.
        m_Value = std::fmod(m_Value + mouseX * sensitivityRot, FULL_TURN);
        if (m_Value <= 0) m_Value = FULL_TURN;
        break;
    }
    if (Text* text = ValueText()) text->SetText(FloatText(m_Value));
}

} // namespace orvex
