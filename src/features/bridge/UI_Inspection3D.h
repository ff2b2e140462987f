#pragma once

#include <engine/gui/Selectable.h>
#include <engine/scene/MathTypes.h>
#include <framework/ui/UIPanel.h>
#include <net/records/InspectionRecords.h>

#include <functional>
#include <utility>
#include <vector>

namespace orvex {

// An inspection mark in the scene: it stands at a point of the structure, faces the camera and
// shows the button of its type. Tapping it reports its one inspection or opens the list of its
// inspections.
class UI_Inspection3D : public UIPanel {
    ORVEX_COMPONENT_NOCLONE(UI_Inspection3D)
public:
    static constexpr const char* NAME = "UI_Inspection3D";
    static constexpr const char* ICON = "Icon";
    static constexpr const char* BUTTON_SAFETY = "Btn_Safety";
    static constexpr const char* BUTTON_QUALITY = "Btn_Quality";

    static const BindingTable& BindingFields();

    // Sets the mark up at a world position with its inspections and type (called by the view
    // once per mark, right after the template has loaded).
    void Initialize(const Vec3& position, std::vector<Inspection> inspections, InspectionType type);

    // Positions with the inspections their mark holds.
    using Marks = std::vector<std::pair<Vec3, std::vector<Inspection>>>;
    // Loads one mark per position and sets each up as it arrives, adding it to `placed`; the
    // loads still running go to `loading`. A mark arriving once `owner` (the view holding both
    // lists) is gone or `wanted` says no is destroyed at once.
    static void PlaceMarks(const Marks& marks, InspectionType type, Ref<Component> owner,
                           std::function<bool()> wanted, std::vector<Ref<Node>>& placed,
                           std::vector<PrefabRequest>& loading);

    Node* IconRoot() const { return m_IconRoot.Get(); }
    Button* InspectionButton() const { return btn_Inspection.Get(); }
    const std::vector<Inspection>& Inspections() const { return m_Inspections; }
    InspectionType Type() const { return m_Type; }

protected:
    void OnClose() override {}

private:
    void OnTap();

    Ref<Node> m_IconRoot;
    Ref<Button> btn_Inspection;
    std::vector<Inspection> m_Inspections;
    InspectionType m_Type = InspectionType::Safety;
};

} // namespace orvex
