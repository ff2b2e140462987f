#pragma once

#include <engine/gui/EventSystem.h>
#include <engine/gui/Graphic.h>
#include <engine/gui/UIEvent.h>
#include <engine/gui/UIRef.h>
#include <engine/scene/Component.h>

#include <vector>

namespace orvex {

// Tints of a control's target graphic per state.
struct ColorBlock {
    Vec4 normalColor{1.0f};
    Vec4 highlightedColor{0.96f, 0.96f, 0.96f, 1.0f};
    Vec4 pressedColor{0.78f, 0.78f, 0.78f, 1.0f};
    Vec4 selectedColor{0.96f, 0.96f, 0.96f, 1.0f};
    Vec4 disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    float colorMultiplier = 1.0f;
};

// Base of the controls the user acts on (the "selectable control" of panel matchers). A
// control that is not interactable, or lies under a canvas group that is not, ignores the
// pointer and shows its disabled tint.
class Selectable : public Component,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
    ORVEX_COMPONENT(Selectable)
public:
    enum class State { Normal = 0, Highlighted = 1, Pressed = 2, Selected = 3, Disabled = 4 };

    bool m_Interactable = true;
    UIRef<Graphic> m_TargetGraphic; // null: the graphic on the control's node
    ColorBlock m_Colors;

    bool Interactable() const { return m_Interactable; }
    void SetInteractable(bool value);
    // Interactable and not switched off by a canvas group above.
    bool IsInteractable() const;
    bool IsPressed() const { return m_IsPointerDown && m_IsPointerInside; }
    State CurrentState() const;
    Graphic* TargetGraphic() const;
    void Select();

    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
    void OnPointerEnter(PointerEventData& e) override;
    void OnPointerExit(PointerEventData& e) override;
    void OnSelect() override;
    void OnDeselect() override;
    void OnCloned(const CloneMap& map) override { m_TargetGraphic.Remap(map); }

protected:
    void OnEnable() override { UpdateTint(); }
    void OnDisable() override;
    void UpdateTint();

    bool m_IsPointerDown = false;
    bool m_IsPointerInside = false;
    bool m_HasSelection = false;
};

class Button : public Selectable, public IPointerClickHandler {
    ORVEX_COMPONENT(Button)
public:
    UIEvent<> m_OnClick;

    void OnPointerClick(PointerEventData& e) override;
    // Clicks as the user would (nothing when not active or not interactable).
    void Press();
};

class ToggleGroup;

// An on/off switch; in a group, switching one on switches the others off.
class Toggle : public Selectable, public IPointerClickHandler {
    ORVEX_COMPONENT(Toggle)
public:
    UIRef<Graphic> m_Graphic; // the check mark, shown while on
    UIEvent<bool> m_OnValueChanged;

    bool IsOn() const { return m_IsOn; }
    // Sets the value; listeners run when it changes (a group may keep it on).
    void SetIsOn(bool value) { Set(value, true); }
    void SetIsOnWithoutNotify(bool value) { Set(value, false); }
    ToggleGroup* Group() const;
    void SetGroup(ToggleGroup* group);
    void SetGroupPath(std::string path) { m_Group.SetPath(std::move(path)); }

    void OnPointerClick(PointerEventData& e) override;
    void OnCloned(const CloneMap& map) override;
    // The value read from an archive (no listener, no group reaction).
    void SetInitialIsOn(bool value) { m_IsOn = value; }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class ToggleGroup;
    void Set(bool value, bool sendCallback);
    void UpdateGraphic();

    bool m_IsOn = false;
    UIRef<ToggleGroup> m_Group;
    Ref<ToggleGroup> m_RegisteredIn;
};

// Keeps at most one toggle of a set on; unless switching off is allowed, exactly one stays
// on once one has been.
class ToggleGroup : public Component {
    ORVEX_COMPONENT(ToggleGroup)
public:
    ToggleGroup() = default;
    ToggleGroup(const ToggleGroup& o) : Component(o), m_AllowSwitchOff(o.m_AllowSwitchOff) {}

    bool m_AllowSwitchOff = false;

    bool AllowSwitchOff() const { return m_AllowSwitchOff; }
    void SetAllowSwitchOff(bool v) { m_AllowSwitchOff = v; }
    void NotifyToggleOn(Toggle* toggle, bool sendCallback = true);
    bool AnyTogglesOn() const;
    std::vector<Toggle*> ActiveToggles() const;
    Toggle* GetFirstActiveToggle() const;
    // Turns every toggle off (even when switching off is not allowed).
    void SetAllTogglesOff(bool sendCallback = true);
    // With switching off forbidden and none on, the first toggle is switched on.
    void EnsureValidState();
    void RegisterToggle(Toggle* toggle);
    void UnregisterToggle(Toggle* toggle);
    const std::vector<Ref<Toggle>>& Toggles() const { return m_Toggles; }

protected:
    void Start() override { EnsureValidState(); }
    void OnEnable() override { EnsureValidState(); }

private:
    std::vector<Ref<Toggle>> m_Toggles;
};

} // namespace orvex
