#pragma once

#include <engine/gui/EventSystem.h>
#include <engine/gui/Graphic.h>
#include <engine/scene/Component.h>

#include <string>

namespace orvex {

// What dragging edits: a rotation in degrees (kept in (0, 360]), a scale (kept above zero),
// or nothing.
enum class DamageAttributes { Rot = 0, Sca = 1, Forbidden = 2 };

// Edits the number shown by the child "Value" by dragging the mouse sideways: pressing on the
// control hides and confines the cursor and starts editing, releasing ends it.
class DragChange : public Component, public IPointerDownHandler, public IPointerUpHandler {
    ORVEX_COMPONENT(DragChange)
public:
    static constexpr float MIN_SCALE = 0.015f;
    static constexpr float FULL_TURN = 360.0f;

    float sensitivityRot = 1.0f;
    float sensitivitySca = 1.0f;
    float intensity = 1.0f; // kept with the settings; not used

    DamageAttributes GetDamageAttributes() const { return m_DamageAttributes; }
    void SetDamageAttributes(DamageAttributes a) { m_DamageAttributes = a; }

    bool IsEditing() const { return m_Editing; }
    float Value() const { return m_Value; }

    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;

    // One frame of editing with horizontal mouse movement `mouseX`.
    void ApplyDrag(float mouseX);

    // The default text of a float: shortest form that reads back the same.
    static std::string FloatText(float value);

protected:
    void Awake() override;
    void Update() override;

private:
    Text* ValueText();

    DamageAttributes m_DamageAttributes = DamageAttributes::Rot;
    Ref<Text> m_ValueText;
    float m_Value = 0.0f;
    bool m_Editing = false;
};

} // namespace orvex
