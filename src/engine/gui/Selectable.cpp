/*
 * Turns pointer, selection and interactable flags into one state and writes its colour to the
 * target graphic, and builds buttons, toggles and toggle groups on top. Event handlers change a
 * flag and then call UpdateTint, which works the state out afresh. A toggle registers with its
 * group when enabled and leaves it when disabled; in between, Toggle::Set and
 * ToggleGroup::NotifyToggleOn call each other to keep one toggle on. The group acts only on
 * registered toggles.
 */
#include <engine/gui/Selectable.h>

#include <engine/gui/Canvas.h>
#include <engine/scene/Node.h>

#include <algorithm>

namespace orvex {

// ---- Selectable ----

void Selectable::SetInteractable(bool value) {
    if (m_Interactable == value) return;
    m_Interactable = value;
    if (!value) {
        // Dropping the press and the selection here keeps the control from coming back pressed or
        // selected when it is made interactable again.
        m_IsPointerDown = false;
        if (auto* es = UIEventSystem::Current(); es && es->CurrentSelectedGameObject() == GetNode())
            es->SetSelectedGameObject(nullptr);
    }
    UpdateTint();
}

bool Selectable::IsInteractable() const {
    return m_Interactable && CanvasGroup::AllowsInteraction(GetNode());
}

Selectable::State Selectable::CurrentState() const {
    // The order of the tests is the precedence: a selected control under the pointer shows
    // Selected, not Highlighted. A press dragged off the control stops counting as Pressed until
    // the pointer returns, since IsPressed needs both flags.
    if (!IsInteractable()) return State::Disabled;
    if (IsPressed()) return State::Pressed;
    if (m_HasSelection) return State::Selected;
    if (m_IsPointerInside) return State::Highlighted;
    return State::Normal;
}

Graphic* Selectable::TargetGraphic() const {
    // An assigned graphic wins over the one on the control's own node; with neither, UpdateTint
    // does nothing.
    if (Graphic* g = m_TargetGraphic.Get(GetNode())) return g;
    return GetNode() ? GetNode()->GetComponent<Graphic>() : nullptr;
}

void Selectable::UpdateTint() {
    Graphic* g = TargetGraphic();
    if (!g) return;
    Vec4 c = m_Colors.normalColor;
    switch (CurrentState()) {
    case State::Disabled: c = m_Colors.disabledColor; break;
    case State::Pressed: c = m_Colors.pressedColor; break;
    case State::Selected: c = m_Colors.selectedColor; break;
    case State::Highlighted: c = m_Colors.highlightedColor; break;
    case State::Normal: break;
    }
    // The multiplier scales alpha too: the default disabled alpha of 0.5 with a multiplier of 2
    // gives 1.
    g->m_StateTint = c * m_Colors.colorMultiplier;
}

void Selectable::Select() {
    if (auto* es = UIEventSystem::Current()) es->SetSelectedGameObject(GetNode());
}

void Selectable::OnPointerDown(PointerEventData&) {
    if (!IsInteractable()) return;
    Select();
    m_IsPointerDown = true;
    UpdateTint();
}

void Selectable::OnPointerUp(PointerEventData&) {
    // Not guarded by IsInteractable, unlike the press, so a control switched off while held still
    // lets go.
    m_IsPointerDown = false;
    UpdateTint();
}

void Selectable::OnPointerEnter(PointerEventData&) {
    // Tracked even while the control is disabled, so it can show its highlight as soon as it
    // becomes interactable under a resting pointer.
    m_IsPointerInside = true;
    UpdateTint();
}

void Selectable::OnPointerExit(PointerEventData&) {
    m_IsPointerInside = false;
    UpdateTint();
}

void Selectable::OnSelect() {
    m_HasSelection = true;
    UpdateTint();
}

void Selectable::OnDeselect() {
    m_HasSelection = false;
    UpdateTint();
}

void Selectable::OnDisable() {
    m_IsPointerDown = m_IsPointerInside = m_HasSelection = false;
    UpdateTint();
}

// ---- Button ----

void Button::OnPointerClick(PointerEventData&) { Press(); }

void Button::Press() {
    // Checked here and not in OnPointerClick, so calls from code obey the same conditions as real
    // clicks.
    if (!IsActiveAndEnabled() || !IsInteractable()) return;
    m_OnClick.Invoke();
}

// ---- Toggle ----

ToggleGroup* Toggle::Group() const { return m_Group.Get(GetNode()); }

void Toggle::SetGroup(ToggleGroup* group) {
    // Leaves the group it is registered in, which need not be the one m_Group resolves to.
    if (ToggleGroup* old = m_RegisteredIn.Get()) old->UnregisterToggle(this);
    m_RegisteredIn.Reset();
    m_Group.Set(group);
    // An inactive toggle only stores the reference; OnEnable registers it later.
    if (group && IsActiveAndEnabled()) {
        group->RegisterToggle(this);
        m_RegisteredIn = Ref<ToggleGroup>(group);
        if (m_IsOn) group->NotifyToggleOn(this);
    }
}

void Toggle::OnEnable() {
    Selectable::OnEnable();
    if (ToggleGroup* g = Group()) {
        g->RegisterToggle(this);
        m_RegisteredIn = Ref<ToggleGroup>(g);
        // The latest arrival wins: if A is on and B is enabled while on, A is switched off.
        if (m_IsOn) g->NotifyToggleOn(this);
    }
    UpdateGraphic();
}

void Toggle::OnDisable() {
    if (ToggleGroup* old = m_RegisteredIn.Get()) old->UnregisterToggle(this);
    m_RegisteredIn.Reset();
    Selectable::OnDisable();
}

void Toggle::OnCloned(const CloneMap& map) {
    Selectable::OnCloned(map);
    m_Graphic.Remap(map);
    m_Group.Remap(map);
    // The clone is in no group's list yet, so the copied registration is dropped and OnEnable
    // makes a new one.
    m_RegisteredIn.Reset();
    m_IsPointerDown = m_IsPointerInside = m_HasSelection = false;
}

void Toggle::Set(bool value, bool sendCallback) {
    if (m_IsOn == value) return;
    // Must be stored before the group is asked, because AnyTogglesOn reads it. If A is the only
    // one on and is set to false, the group then finds none on, and A is put back on unless
    // switching off is allowed.
    m_IsOn = value;
    ToggleGroup* g = m_RegisteredIn.Get();
    if (g && g->IsActiveAndEnabled() && IsActiveAndEnabled()) {
        // The last toggle on in a group that forbids switching off stays on.
        if (m_IsOn || (!g->AnyTogglesOn() && !g->m_AllowSwitchOff)) {
            m_IsOn = true;
            // This toggle is already on here, so the others see an active toggle in the group when
            // their own Set(false) runs and can go off.
            g->NotifyToggleOn(this, sendCallback);
        }
    }
    UpdateGraphic();
    // Listeners get the value that resulted, not the one asked for.
    if (sendCallback) m_OnValueChanged.Invoke(m_IsOn);
}

void Toggle::UpdateGraphic() {
    if (Graphic* g = m_Graphic.Get(GetNode())) g->SetEnabled(m_IsOn);
}

void Toggle::OnPointerClick(PointerEventData&) {
    if (!IsActiveAndEnabled() || !IsInteractable()) return;
    SetIsOn(!m_IsOn);
}

// ---- ToggleGroup ----

void ToggleGroup::RegisterToggle(Toggle* toggle) {
    for (auto& t : m_Toggles)
        if (t.Get() == toggle) return;
    m_Toggles.emplace_back(toggle);
}

void ToggleGroup::UnregisterToggle(Toggle* toggle) {
    // Also sweeps out entries whose toggle no longer exists.
    m_Toggles.erase(std::remove_if(m_Toggles.begin(), m_Toggles.end(),
                                   [&](const Ref<Toggle>& t) { return !t || t.Get() == toggle; }),
                    m_Toggles.end());
}

void ToggleGroup::NotifyToggleOn(Toggle* toggle, bool sendCallback) {
    // Copy: listeners of the toggles switched off may change the group.
    const std::vector<Ref<Toggle>> toggles = m_Toggles;
    for (auto& r : toggles) {
        Toggle* t = r.Get();
        if (!t || t == toggle) continue;
        // Toggles already off return early from Set, so only those that were on notify their
        // listeners.
        sendCallback ? t->SetIsOn(false) : t->SetIsOnWithoutNotify(false);
    }
}

bool ToggleGroup::AnyTogglesOn() const {
    for (auto& r : m_Toggles)
        if (Toggle* t = r.Get(); t && t->IsOn()) return true;
    return false;
}

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
    std::vector<Toggle*> out;
    for (auto& r : m_Toggles)
        if (Toggle* t = r.Get(); t && t->IsOn()) out.push_back(t);
    return out;
}

Toggle* ToggleGroup::GetFirstActiveToggle() const {
    auto on = ActiveToggles();
    return on.empty() ? nullptr : on.front();
}

void ToggleGroup::SetAllTogglesOff(bool sendCallback) {
    const bool old = m_AllowSwitchOff;
    // Without this, Toggle::Set would switch the last toggle straight back on.
    m_AllowSwitchOff = true;
    const std::vector<Ref<Toggle>> toggles = m_Toggles;
    for (auto& r : toggles)
        if (Toggle* t = r.Get()) sendCallback ? t->SetIsOn(false) : t->SetIsOnWithoutNotify(false);
    m_AllowSwitchOff = old;
}

void ToggleGroup::EnsureValidState() {
    // The list fills as toggles are enabled, so it may be empty when the group itself is enabled.
    if (m_AllowSwitchOff || AnyTogglesOn() || m_Toggles.empty()) return;
    Toggle* first = m_Toggles.front().Get();
    if (!first) return;
    first->SetIsOn(true);
    // SetIsOn reaches the group only when both are active; this call switches the others off in
    // the remaining cases.
    NotifyToggleOn(first);
}

} // namespace orvex
