/*
 * Shows the inspections handed over on opening as a list of toggles and sends a command when one
 * is switched on. OnInit parks the entry template, OnOpen stores the shared data, and ShowList
 * rebuilds the entries by filling the template and copying it. Each entry carries its own copy of
 * its inspection, which its listener passes to OnEntryToggled.
 */
#include <features/bridge/UI_InspectionList.h>

#include <engine/core/Str.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>
#include <framework/APICommand.h>
#include <framework/QEventID.h>
#include <framework/ui/UIMgr.h>

namespace orvex {

const BindingTable& UI_InspectionList::BindingFields() {
    static const BindingTable t = {
        ORVEX_BIND(UI_InspectionList, Close),
        ORVEX_BIND(UI_InspectionList, UI_Inspection),
        ORVEX_BIND(UI_InspectionList, Dropdown_Title),
        ORVEX_BIND(UI_InspectionList, Label),
        ORVEX_BIND(UI_InspectionList, ScrollView_Location),
        ORVEX_BIND(UI_InspectionList, Viewport),
        ORVEX_BIND(UI_InspectionList, LayoutGourp_Content),
        ORVEX_BIND(UI_InspectionList, Toggle_Loaction),
        ORVEX_BIND(UI_InspectionList, Text_Title),
        ORVEX_BIND(UI_InspectionList, Text_Time),
    };
    return t;
}

void UI_InspectionList::OnInit(const Body&) {
    m_RectTransform = RectTransform::Of(GetNode());
    // With both offsets at zero, the panel's edges lie on its anchors.
    if (RectTransform* rt = m_RectTransform.Get()) {
        rt->SetOffsetMin({0, 0});
        rt->SetOffsetMax({0, 0});
    }
    if (Toggle_Loaction && ScrollView_Location) {
        // The template waits hidden under the scroll view, apart from the entries copied from it.
        Toggle_Loaction->GetNode()->SetParent(ScrollView_Location->GetNode(), false);
        Toggle_Loaction->GetNode()->SetActive(false);
    }
    if (Close) Close->m_OnClick.AddListener([] { UIMgr::ClosePanel(NAME); });
}

void UI_InspectionList::OnOpen(const Body& uiData) {
    m_Data = uiData.Share<UI_InspectionListData>();
    ShowList();
}

void UI_InspectionList::ClearEntries() {
    World* world = GetWorld();
    // Entries whose node is already gone are skipped; the rest are detached before being
    // destroyed, so they leave the layout before new ones are added.
    for (auto& entry : m_InspectionList)
        if (Node* n = entry.Get()) {
            n->SetParent(nullptr, false);
            world->Destroy(n);
        }
    m_InspectionList.clear();
}

void UI_InspectionList::ShowList() {
    ClearEntries();
    // Without data the type is -1, which matches neither known type, so the general title is used.
    const InspectionType type = m_Data ? m_Data->inspectionType : static_cast<InspectionType>(-1);
    if (Label)
        Label->SetText(type == InspectionType::Quality  ? TITLE_QUALITY
                       : type == InspectionType::Safety ? TITLE_SAFETY
                                                        : TITLE_OTHER);
    // Comes before the check below, so the panel appears with its title even when no entries can
    // be built.
    Show();
    if (!m_Data || !Toggle_Loaction || !LayoutGourp_Content) return;
    World* world = GetWorld();
    Ref<UI_InspectionList> self(this);
    for (const Inspection& inspection : m_Data->inspectionList) {
        // The template carries the texts into the copy.
        if (Text_Title) Text_Title->SetText(inspection.inspection_topic);
        if (Text_Time) Text_Time->SetText(inspection.inspection_date);
        Node* entry =
            world->Instantiate(*Toggle_Loaction->GetNode(), LayoutGourp_Content->GetNode());
        if (Toggle* toggle = entry->GetComponent<Toggle>()) {
            // Every entry starts switched off, set before its listener exists, so building the
            // list sends no command.
            toggle->SetIsOnWithoutNotify(false);
            toggle->m_OnValueChanged.AddListener([self, inspection](bool isOn) {
                // Switching an entry off is ignored, and an entry outliving the panel does
                // nothing.
                if (self && isOn) self->OnEntryToggled(inspection, isOn);
            });
        }
        entry->SetActive(true);
        m_InspectionList.push_back(entry);
    }
}

void UI_InspectionList::OnEntryToggled(const Inspection& inspection, bool) {
    // The list's type takes precedence over the record's own. For a type value of 1 and the id
    // "A7" the command text is "1#@A7".
    const InspectionType type = m_Data ? m_Data->inspectionType : inspection.inspection_type;
    SendEvent(QEventID::SendCommand,
              Body(APICommandData::Allocate(
                  APICommand::Inspection,
                  Body(ToText(static_cast<int32_t>(type)) + "#@" + inspection.inspection_id))));
}

void UI_InspectionList::OnClose() { ClearEntries(); }

} // namespace orvex
