/*
 * Declares a panel that keeps the data it was opened with and the entry nodes built from it.
 * Opening replaces both, while closing destroys the entries but leaves the data pointer set.
 */
#pragma once

#include <engine/gui/Graphic.h>
#include <engine/gui/RectTransform.h>
#include <engine/gui/Selectable.h>
#include <features/bridge/BridgePanelRecords.h>
#include <framework/ui/UIPanel.h>

#include <memory>
#include <vector>

namespace orvex {

// The list of the inspections of one mark; picking an entry reports that inspection to the
// host as "type#@id".
class UI_InspectionList : public UIPanel {
    ORVEX_COMPONENT_NOCLONE(UI_InspectionList)
public:
    static constexpr const char* NAME = "UI_InspectionList";
    static constexpr const char* TITLE_QUALITY = "质量巡检";
    static constexpr const char* TITLE_SAFETY = "安全巡检";
    static constexpr const char* TITLE_OTHER = "巡检";

    Ref<Button> Close;
    Ref<RectTransform> UI_Inspection;
    Ref<RectTransform> Dropdown_Title;
    Ref<Text> Label;
    Ref<RectTransform> ScrollView_Location;
    Ref<RectTransform> Viewport;
    Ref<RectTransform> LayoutGourp_Content;
    // The template for the entries; without it the panel shows only its title.
    Ref<Toggle> Toggle_Loaction;
    // Both texts are written on the template just before each copy, so they must lie inside it to
    // reach the entry.
    Ref<Text> Text_Title;
    Ref<Text> Text_Time;

    static const BindingTable& BindingFields();

    const std::shared_ptr<UI_InspectionListData>& Data() const { return m_Data; }
    const std::vector<Ref<Node>>& Entries() const { return m_InspectionList; }

protected:
    void OnInit(const Body& uiData) override;
    void OnOpen(const Body& uiData) override;
    void OnClose() override;

private:
    void ShowList();
    void ClearEntries();
    void OnEntryToggled(const Inspection& inspection, bool isOn);

    // Null when the panel was opened without list data, so users must test it first.
    std::shared_ptr<UI_InspectionListData> m_Data;
    // References to the built nodes; one may be empty if its node was destroyed elsewhere.
    std::vector<Ref<Node>> m_InspectionList;
    Ref<RectTransform> m_RectTransform;
};

} // namespace orvex
