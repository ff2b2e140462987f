/*
 * Drives the bridge scene's main panel: it fills in the unit project's summary, lists its bridges
 * as toggles, and turns user input into events for the rest of the program. The opening data
 * supplies the configured locations, but no entry appears until a server response is matched
 * against them in RefreshSubProjectLocation. A map from bridge project id to toggle ties the list
 * to outside requests, so a tap and a call by id both end in OnLocationToggled. OnInit must have
 * stored the opening data before the bridge list can be filled. Listeners hold a Ref to the panel
 * and test it, so a late callback on a destroyed panel does nothing.
 */
#include <features/bridge/UI_BIMBridge.h>

#include <engine/core/Log.h>
#include <engine/core/Str.h>
#include <engine/gui/Layout.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>
#include <features/bridge/BridgeRecords.h>
#include <framework/APICommand.h>
#include <framework/ClassExtention.h>
#include <framework/GlobalSetting.h>
#include <framework/QEventID.h>
#include <framework/XFSMStateData.h>
#include <net/records/UnitProjectRecords.h>

namespace orvex {

namespace {
constexpr const char* LOG_DUPLICATE_ID =
    "Can not add the same id sub project to bridge location list. ";
constexpr const char* LOG_NO_SELECTED = "Image_Selected is not found!";
constexpr const char* LOG_NO_NAME = "Text_Name is not found!";
constexpr const char* LOG_NO_CONTENT = "Text_Content is not found!";
constexpr const char* LOG_UNKNOWN_ID = "Can not find bridge location id. ";
constexpr const char* CHILD_SELECTED = "Image_Selected";
constexpr const char* CHILD_NAME = "Text_Name";
constexpr const char* CHILD_CONTENT = "Text_Content";

// Detaches each child before destroying it, so the child count falls at once and the loop ends
// whenever the destruction itself takes effect. Going from the last child backwards leaves the
// remaining indices unchanged.
void DestroyChildren(Node* parent) {
    if (!parent) return;
    World* world = parent->GetWorld();
    while (parent->ChildCount() > 0) {
        Node* child = parent->Child(parent->ChildCount() - 1);
        child->SetParent(nullptr, false);
        world->Destroy(child);
    }
}
} // namespace

// The table is a function-local static, built on the first call and shared by later ones.
const BindingTable& UI_BIMBridge::BindingFields() {
    static const BindingTable t = {
        ORVEX_BIND(UI_BIMBridge, Location),           ORVEX_BIND(UI_BIMBridge, Button_Hide),
        ORVEX_BIND(UI_BIMBridge, Button_Show),        ORVEX_BIND(UI_BIMBridge, Text_ProjectName),
        ORVEX_BIND(UI_BIMBridge, Text_Pile),          ORVEX_BIND(UI_BIMBridge, Text_Length),
        ORVEX_BIND(UI_BIMBridge, Viewport),           ORVEX_BIND(UI_BIMBridge, LayoutGourp_Bridge),
        ORVEX_BIND(UI_BIMBridge, Toggle_Bridge),      ORVEX_BIND(UI_BIMBridge, Text_Name),
        ORVEX_BIND(UI_BIMBridge, Text_Content),       ORVEX_BIND(UI_BIMBridge, Image_Tips),
        ORVEX_BIND(UI_BIMBridge, Scrollbar_Location), ORVEX_BIND(UI_BIMBridge, Image_Selected),
        ORVEX_BIND(UI_BIMBridge, Toggle_Terrain),     ORVEX_BIND(UI_BIMBridge, Toggle_FullScreen),
        ORVEX_BIND(UI_BIMBridge, Button_Progress),    ORVEX_BIND(UI_BIMBridge, Button_Back),
    };
    return t;
}

void UI_BIMBridge::OnInit(const Body& uiData) {
    auto data = uiData.Share<UI_BIMBridgeData>();
    // Without opening data nothing is wired and m_Data stays unset, which also makes
    // RefreshSubProjectLocation return early.
    if (!data) return;
    m_Data = data;
    if (LayoutGourp_Bridge)
        ToggleGroup_Content = LayoutGourp_Bridge->GetNode()->GetComponent<ToggleGroup>();
    // The toggle is the template that AddLocation clones. It moves out of the layout group to the
    // panel's own node because ClearLocations destroys everything in that group, and it is hidden
    // so that it never shows as an entry.
    if (Toggle_Bridge) {
        Node* entry = Toggle_Bridge->GetNode();
        entry->SetParent(GetNode(), false);
        entry->SetActive(false);
    }
    // The panel part starts shown: only the hide button is offered.
    SetShow(true);
    // Set directly as well, because SetShow returns before touching the buttons when the panel
    // already counts as shown.
    if (Button_Show) Button_Show->GetNode()->SetActive(false);
    if (Button_Hide) Button_Hide->GetNode()->SetActive(true);
    Ref<UI_BIMBridge> self(this);
    if (Button_Show)
        Button_Show->m_OnClick.AddListener([self] {
            if (self) self->SetShow(true);
        });
    if (Button_Hide)
        Button_Hide->m_OnClick.AddListener([self] {
            if (self) self->SetShow(false);
        });
    if (Toggle_FullScreen) Toggle_FullScreen->GetNode()->SetActive(false);
}

void UI_BIMBridge::RegisterUIEvent() {
    Ref<UI_BIMBridge> self(this);
    // The terrain switch hides the terrain when on.
    if (Toggle_Terrain)
        Toggle_Terrain->m_OnValueChanged.AddListener([self](bool isOn) {
            // The value is inverted: switching on sends 0 and switching off sends 1. The
            // full-screen switch below sends its state as it is.
            if (self) self->SendEvent(QEventID::ShowTerrain, Body(int32_t(isOn ? 0 : 1)));
        });
    if (Toggle_FullScreen)
        Toggle_FullScreen->m_OnValueChanged.AddListener([self](bool isOn) {
            if (self) self->SendEvent(QEventID::SwitchFullScreen, Body(int32_t(isOn ? 1 : 0)));
        });
    if (Button_Back)
        Button_Back->m_OnClick.AddListener([self] {
            if (!self) return;
            // Closing destroys the panel; the request goes out through the same message centre.
            UI_BIMBridge* panel = self.Get();
            panel->CloseSelf();
            panel->SendEvent(QEventID::ChangeFSMState,
                             Body(XFSMStateData::Allocate(XFSMState::GIS, Body(true))));
        });
}

void UI_BIMBridge::OnOpen(const Body&) {
    if (Toggle_FullScreen)
        Toggle_FullScreen->SetIsOn(GlobalSetting::Of(*GetWorld()).bFullScrene != 0);
}

// Slides the panel part in or out. Asking for the current state returns early, so a slide in
// progress is not restarted; a real change kills the running slide first, so two tweens never
// drive the same x position. The buttons swap immediately, without waiting for the slide to end.
void UI_BIMBridge::SetShow(bool value) {
    if (value == m_bShow) return;
    m_bShow = value;
    m_Tweener.Kill();
    if (RectTransform* rt = Location.Get()) {
        Ref<UI_BIMBridge> self(this);
        m_Tweener = Tween::AnchorPosX(rt, value ? POSITION_SHOW : POSITION_HIDE, durationAnim);
        m_Tweener.OnComplete([self] {
            if (self) self->m_Tweener = Tween();
        });
    }
    if (Button_Show) Button_Show->GetNode()->SetActive(!value);
    if (Button_Hide) Button_Hide->GetNode()->SetActive(value);
}

// Shows the project's summary and remembers its id for the progress button. The prefix is used for
// both ends of the pile range: prefix K with 12, 300, 15 and 450 gives "K12+300 - K15+450".
void UI_BIMBridge::RefreshProjectPanel(const QueryAllUnitProjectInfoResult& data) {
    if (Text_ProjectName) Text_ProjectName->SetText(data.unit_project_name);
    if (Text_Pile)
        Text_Pile->SetText(
            Format("{0}{1}+{2} - {0}{3}+{4}", data.unit_project_pile_prefix,
                   data.unit_project_pile_start_kilo, data.unit_project_pile_start_meter,
                   data.unit_project_pile_end_kilo, data.unit_project_pile_end_meter));
    if (Text_Length) Text_Length->SetText("总长度：" + data.unit_project_pile_length + "米");
    m_UnitProjectId = data.unit_project_id;
    if (Button_Progress) {
        // A later refresh replaces the action instead of adding a second command.
        Button_Progress->m_OnClick.RemoveAllListeners();
        Ref<UI_BIMBridge> self(this);
        Button_Progress->m_OnClick.AddListener([self] {
            if (self)
                self->SendEvent(QEventID::SendCommand,
                                Body(APICommandData::Allocate(APICommand::ShowBridgeProgressSummary,
                                                              Body(self->m_UnitProjectId))));
        });
    }
}

// Rebuilds the bridge list by matching each record's bim id with a configured location's name. The
// outer loop runs over the configuration, so entries keep its order and not the server's, and
// locations without a record are left out. An empty response keeps the current list, while a
// non-empty one with no match clears it.
void UI_BIMBridge::RefreshSubProjectLocation(
    const QueryProjectInfoBridgeProjectResponse& response) {
    if (response.result.empty() || !m_Data) return;
    std::vector<std::shared_ptr<BIMBridgeLocationData>> listed;
    for (BIMBridgeLocationData& location : m_Data->arrayBridgeLocationData)
        for (const QueryProjectInfoBridgeProjectResult& result : response.result)
            if (result.bridge_project_bim_id == location.name) {
                location.subProjectData = result;
                // Each entry gets its own copy, so a later refresh that overwrites subProjectData
                // leaves the data held by existing listeners alone.
                listed.push_back(std::make_shared<BIMBridgeLocationData>(location));
            }
    ClearLocations();
    for (const auto& location : listed) AddLocation(location);
}

void UI_BIMBridge::ClearLocations() {
    if (LayoutGourp_Bridge) DestroyChildren(LayoutGourp_Bridge->GetNode());
    // The ids must go together with the nodes, or AddLocation would refuse the same bridges as
    // duplicates on the next refresh.
    m_DictLocationToggle.clear();
}

// Clones the template into one list entry and registers it under its bridge project id. The first
// entry with an id wins. The clone is checked for its parts before anything is filled in, and an
// incomplete one is discarded and never reaches the map.
void UI_BIMBridge::AddLocation(const std::shared_ptr<BIMBridgeLocationData>& location) {
    const QueryProjectInfoBridgeProjectResult& sub = location->subProjectData;
    if (m_DictLocationToggle.count(sub.bridge_project_id)) {
        Log::Error(LOG_DUPLICATE_ID + ToText(sub.bridge_project_id));
        return;
    }
    if (!Toggle_Bridge || !LayoutGourp_Bridge) return;
    World* world = GetWorld();
    Node* entry = world->Instantiate(*Toggle_Bridge->GetNode(), LayoutGourp_Bridge->GetNode());
    Node* selected = entry->FindDescendant(CHILD_SELECTED);
    Node* name = selected ? selected->FindDescendant(CHILD_NAME) : nullptr;
    Node* content = selected ? selected->FindDescendant(CHILD_CONTENT) : nullptr;
    // Reports the first part absent along the chain, since the name and content are searched for
    // beneath the selected image.
    const char* missing = !selected  ? LOG_NO_SELECTED
                          : !name    ? LOG_NO_NAME
                          : !content ? LOG_NO_CONTENT
                                     : nullptr;
    Text* nameText = name ? name->GetComponent<Text>() : nullptr;
    Text* contentText = content ? content->GetComponent<Text>() : nullptr;
    Toggle* toggle = entry->GetComponent<Toggle>();
    if (!missing && !nameText) missing = LOG_NO_NAME;
    if (!missing && !contentText) missing = LOG_NO_CONTENT;
    if (missing || !toggle) {
        if (missing) Log::Error(missing);
        entry->SetParent(nullptr, false);
        world->Destroy(entry);
        return;
    }
    nameText->SetText(location->projectName);
    content->SetActive(false);
    contentText->SetText(Format("起：{0}{1}+{2}\n止：{0}{3}+{4}\n总长度：{5}米",
                                sub.bridge_project_pile_prefix, sub.bridge_project_pile_start_kilo,
                                sub.bridge_project_pile_start_meter,
                                sub.bridge_project_pile_end_kilo, sub.bridge_project_pile_end_meter,
                                sub.bridge_project_pile_length));
    // The initial state is set without notification and before the listener is added, so building
    // the list selects no bridge and sends no events.
    toggle->SetIsOnWithoutNotify(false);
    toggle->SetGroup(ToggleGroup_Content.Get());
    Ref<UI_BIMBridge> self(this);
    Ref<Toggle> ref(toggle);
    toggle->m_OnValueChanged.AddListener([self, ref, location](bool isOn) {
        if (self && ref) self->OnLocationToggled(ref.Get(), location, isOn);
    });
    entry->SetActive(true);
    m_DictLocationToggle[sub.bridge_project_id] = toggle;
}

// Expands or collapses an entry and announces the chosen bridge. Switching off only restores the
// default height, so moving from one bridge to another sends events for the new one alone.
void UI_BIMBridge::OnLocationToggled(Toggle* toggle,
                                     const std::shared_ptr<BIMBridgeLocationData>& location,
                                     bool isOn) {
    // From the first choice on, one bridge stays selected.
    if (ToggleGroup* group = ToggleGroup_Content.Get(); group && group->AllowSwitchOff())
        group->SetAllowSwitchOff(false);
    Node* entry = toggle->GetNode();
    Node* content = entry->FindDescendant(CHILD_CONTENT);
    if (content) content->SetActive(isOn);
    auto* rect = RectTransform::Of(entry);
    // The layout is rebuilt after the content's visibility changes and before its preferred height
    // is read below.
    if (rect) LayoutRebuilder::ForceRebuildLayoutImmediate(rect);
    if (!isOn) {
        if (rect) rect->SetSizeDelta({rect->SizeDelta().x, DEFAULT_CONTENT_HEIGHT});
        return;
    }
    SendEvent(QEventID::ChangeBridgeLocation, Body(location));
    Text* text = content ? content->GetComponent<Text>() : nullptr;
    const float contentHeight = text ? text->PreferredHeight() : 0.0f;
    // The expanded height is the default plus the text's preferred height, so a text 60 high adds
    // 60. Without a text component the entry keeps the default height.
    if (rect) rect->SetSizeDelta({rect->SizeDelta().x, contentHeight + DEFAULT_CONTENT_HEIGHT});
    SendEvent(QEventID::SendCommand,
              Body(APICommandData::Allocate(APICommand::ShowSubBridgeProgressSummary,
                                            Body(location->subProjectData.bridge_project_id))));
}

// Selects a bridge by id on an outside request. An id that is not listed, or whose toggle is gone,
// is logged and changes nothing.
void UI_BIMBridge::APIChangeBridgeLocation(int32_t bridgeProjectId) {
    auto it = m_DictLocationToggle.find(bridgeProjectId);
    Toggle* toggle = it == m_DictLocationToggle.end() ? nullptr : it->second.Get();
    if (!toggle) {
        Log::Error(LOG_UNKNOWN_ID + ToText(bridgeProjectId));
        return;
    }
    Node* entry = toggle->GetNode();
    float r = 0.0f;
    // The entry's position as a fraction from first to last, subtracted from 1 for the scrollbar:
    // index 1 of 5 gives 0.25 and a scroll value of 0.75. A lone entry keeps 0, which avoids
    // dividing by zero and scrolls to 1.
    if (Node* parent = entry->Parent(); parent && parent->ChildCount() > 1)
        r = static_cast<float>(entry->SiblingIndex()) /
            static_cast<float>(parent->ChildCount() - 1);
    if (Scrollbar_Location) Scrollbar_Location->SetValue(1.0f - r);
    // Uses the notifying setter, so the change runs through OnLocationToggled just as a tap does.
    toggle->SetIsOn(true);
}

void UI_BIMBridge::OnClose() {
    // Stops a slide still in progress, so it no longer moves the part while the panel closes.
    m_Tweener.Kill();
    m_Tweener = Tween();
    ClearLocations();
}

} // namespace orvex
