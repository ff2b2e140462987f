/*
 * Drives the yard's main panel: a sliding part with the camera locations, the project title with
 * its totals, and the buttons around them. OnInit keeps the opening data, takes the entry template
 * out of the list and builds the location toggles from it; without that data it sets nothing up.
 * Each toggle's record is shared between its listener and m_DictLocationToggle, which
 * SwitchStoreRoot filters and ClearLocations empties. User choices leave the panel as events, so
 * the camera move, the scene change and the full screen switch are left to the receivers.
 */
#include <features/beamyard/UI_BIMBeam.h>

#include <engine/core/Log.h>
#include <engine/core/Str.h>
#include <engine/gui/Layout.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>
#include <features/beamyard/BeamYardRecords.h>
#include <framework/APICommand.h>
#include <framework/GlobalSetting.h>
#include <framework/QEventID.h>
#include <framework/XFSMStateData.h>

namespace orvex {

namespace {
constexpr const char* LOG_NO_SELECTED = "Image_Selected is not found!";
constexpr const char* LOG_NO_NAME = "Text_Name is not found!";
constexpr const char* LOG_NO_CONTENT = "Text_Content is not found!";
constexpr const char* CHILD_SELECTED = "Image_Selected";
constexpr const char* CHILD_NAME = "Text_Name";
constexpr const char* CHILD_CONTENT = "Text_Content";

// Detaches the node before destroying it, so the parent's child count drops at once; the loop in
// BuildLocations relies on that to end. The world is read first, while the node is still in its
// place.
void DestroyNode(Node* node) {
    if (!node) return;
    World* world = node->GetWorld();
    node->SetParent(nullptr, false);
    world->Destroy(node);
}
} // namespace

const BindingTable& UI_BIMBeam::BindingFields() {
    static const BindingTable t = {
        ORVEX_BIND(UI_BIMBeam, Location),           ORVEX_BIND(UI_BIMBeam, Button_Hide),
        ORVEX_BIND(UI_BIMBeam, Button_Show),        ORVEX_BIND(UI_BIMBeam, Text_ProjectName),
        ORVEX_BIND(UI_BIMBeam, Text_Manufacture),   ORVEX_BIND(UI_BIMBeam, Text_Store),
        ORVEX_BIND(UI_BIMBeam, Viewport),           ORVEX_BIND(UI_BIMBeam, LayoutGourp_Project),
        ORVEX_BIND(UI_BIMBeam, Toggle_Project),     ORVEX_BIND(UI_BIMBeam, Text_Name),
        ORVEX_BIND(UI_BIMBeam, Text_Content),       ORVEX_BIND(UI_BIMBeam, Image_Tips),
        ORVEX_BIND(UI_BIMBeam, Scrollbar_Location), ORVEX_BIND(UI_BIMBeam, Image_Selected),
        ORVEX_BIND(UI_BIMBeam, Toggle_FullScreen),  ORVEX_BIND(UI_BIMBeam, Button_Progress),
        ORVEX_BIND(UI_BIMBeam, Button_Back),
    };
    return t;
}

void UI_BIMBeam::OnInit(const Body& uiData) {
    auto data = uiData.Share<UI_BIMBeamData>();
    if (!data) return;
    m_Data = data;
    if (Text_ProjectName) Text_ProjectName->SetText(data->projectName);
    if (LayoutGourp_Project)
        ToggleGroup_Content = LayoutGourp_Project->GetNode()->GetComponent<ToggleGroup>();
    if (Toggle_Project) {
        Node* entry = Toggle_Project->GetNode();
        // The template moves from the list to the panel itself, because BuildLocations destroys
        // whatever still hangs under the list, and AddLocation needs the template for every entry
        // it clones.
        entry->SetParent(GetNode(), false);
        if (RectTransform* rect = RectTransform::Of(entry))
            rect->SetSizeDelta({rect->SizeDelta().x, DEFAULT_CONTENT_HEIGHT});
        entry->SetActive(false);
    }
    // The location part starts shown: only the hide button is offered.
    SetShow(true);
    // SetShow returns early when the value is already current, so the two buttons are put into
    // their starting state here as well.
    if (Button_Show) Button_Show->GetNode()->SetActive(false);
    if (Button_Hide) Button_Hide->GetNode()->SetActive(true);
    // The listeners hold a Ref and test it before use, so a callback that outlives the panel does
    // nothing.
    Ref<UI_BIMBeam> self(this);
    if (Button_Show)
        Button_Show->m_OnClick.AddListener([self] {
            if (self) self->SetShow(true);
        });
    if (Button_Hide)
        Button_Hide->m_OnClick.AddListener([self] {
            if (self) self->SetShow(false);
        });
    if (Button_Progress) {
        Button_Progress->m_OnClick.AddListener([self] {
            if (self)
                self->SendEvent(QEventID::SendCommand, Body(APICommandData::Allocate(
                                                           APICommand::ShowBeamProgressSummary)));
        });
        Button_Progress->GetNode()->SetActive(false);
    }
    if (Toggle_FullScreen) Toggle_FullScreen->GetNode()->SetActive(false);
    BuildLocations();
}

void UI_BIMBeam::RegisterUIEvent() {
    Ref<UI_BIMBeam> self(this);
    if (Toggle_FullScreen)
        Toggle_FullScreen->m_OnValueChanged.AddListener([self](bool isOn) {
            if (self) self->SendEvent(QEventID::SwitchFullScreen, Body(int32_t(isOn ? 1 : 0)));
        });
    if (Button_Back)
        Button_Back->m_OnClick.AddListener([self] {
            if (!self) return;
            // Closing destroys the panel; the request goes out through the same message centre.
            UI_BIMBeam* panel = self.Get();
            panel->CloseSelf();
            panel->SendEvent(QEventID::ChangeFSMState,
                             Body(XFSMStateData::Allocate(XFSMState::GIS, Body(true))));
        });
}

void UI_BIMBeam::OnOpen(const Body&) {
    if (Toggle_FullScreen)
        Toggle_FullScreen->SetIsOn(GlobalSetting::Of(*GetWorld()).bFullScrene != 0);
}

void UI_BIMBeam::SetShow(bool value) {
    if (value == m_bShow) return;
    m_bShow = value;
    // A slide still under way is stopped first, otherwise two tweens would drive the same position
    // when the user reverses quickly.
    m_Tweener.Kill();
    if (RectTransform* rt = Location.Get()) {
        Ref<UI_BIMBeam> self(this);
        m_Tweener = Tween::AnchorPosX(rt, value ? POSITION_SHOW : POSITION_HIDE, durationAnim);
        m_Tweener.OnComplete([self] {
            if (self) self->m_Tweener = Tween();
        });
    }
    if (Button_Show) Button_Show->GetNode()->SetActive(!value);
    if (Button_Hide) Button_Hide->GetNode()->SetActive(value);
}

void UI_BIMBeam::RefreshProjectPanel(const QueryWisdomBeamFieldPieceStatResult& r) {
    if (Text_ProjectName) Text_ProjectName->SetText(r.beam_field_name);
    if (Text_Manufacture)
        Text_Manufacture->SetText("预制总量：" + ToText(r.beam_field_preset) + "片");
    if (Text_Store) Text_Store->SetText("存梁总量：" + ToText(r.beam_field_cap) + "片");
}

// Filters only the storage locations; the other kinds keep their visibility. The match is by
// substring: "25" shows an entry whose projectName contains "25" and hides one that reads "30".
void UI_BIMBeam::SwitchStoreRoot(const std::string& length) {
    for (const auto& [toggle, location] : m_DictLocationToggle) {
        Toggle* t = toggle.Get();
        if (!t || !location || location->bedType != BedType::Store) continue;
        t->GetNode()->SetActive(location->projectName.find(length) != std::string::npos);
    }
}

// Safe to repeat: tracked entries go first, then any other children left under the list, taken
// from the end. The template survives only because OnInit has already moved it away.
void UI_BIMBeam::BuildLocations() {
    ClearLocations();
    if (LayoutGourp_Project) {
        Node* list = LayoutGourp_Project->GetNode();
        while (list->ChildCount() > 0) DestroyNode(list->Child(list->ChildCount() - 1));
    }
    if (!m_Data) return;
    // Each record is copied into its own shared object, which the toggle's listener and the event
    // body can hold independently of m_Data.
    for (const BIMBeamLocationData& location : m_Data->arrayBeamLocationData)
        AddLocation(std::make_shared<BIMBeamLocationData>(location));
}

void UI_BIMBeam::ClearLocations() {
    for (const auto& [toggle, location] : m_DictLocationToggle)
        if (Toggle* t = toggle.Get()) DestroyNode(t->GetNode());
    m_DictLocationToggle.clear();
}

// Clones the template, checks its parts and tracks the entry only once it is complete; an
// incomplete clone is destroyed, so m_DictLocationToggle never receives a half-built one.
void UI_BIMBeam::AddLocation(const std::shared_ptr<BIMBeamLocationData>& location) {
    if (!Toggle_Project || !LayoutGourp_Project) return;
    World* world = GetWorld();
    Node* entry = world->Instantiate(*Toggle_Project->GetNode(), LayoutGourp_Project->GetNode());
    Node* selected = entry->FindDescendant(CHILD_SELECTED);
    Node* name = selected ? selected->FindDescendant(CHILD_NAME) : nullptr;
    Node* content = selected ? selected->FindDescendant(CHILD_CONTENT) : nullptr;
    Text* nameText = name ? name->GetComponent<Text>() : nullptr;
    // The first missing part decides the message, since the later ones are searched beneath
    // Image_Selected. A Text_Name node without a Text component counts as missing too; a missing
    // Toggle drops the entry without a message.
    const char* missing = !selected            ? LOG_NO_SELECTED
                          : !name || !nameText ? LOG_NO_NAME
                          : !content           ? LOG_NO_CONTENT
                                               : nullptr;
    Toggle* toggle = entry->GetComponent<Toggle>();
    if (missing || !toggle) {
        if (missing) Log::Error(missing);
        DestroyNode(entry);
        return;
    }
    nameText->SetText(location->projectName);
    content->SetActive(false);
    // The toggle is switched off before it joins the group and gets its listener, so building the
    // list sends no ChangeBeamLocation.
    toggle->SetIsOnWithoutNotify(false);
    toggle->SetGroup(ToggleGroup_Content.Get());
    Ref<UI_BIMBeam> self(this);
    Ref<Toggle> ref(toggle);
    toggle->m_OnValueChanged.AddListener([self, ref, location](bool isOn) {
        if (self && ref) self->OnLocationToggled(ref.Get(), location, isOn);
    });
    // The template is inactive, so its clone has to be activated, which is left until the entry is
    // fully set up.
    entry->SetActive(true);
    m_DictLocationToggle.emplace_back(ref, location);
}

void UI_BIMBeam::OnLocationToggled(Toggle* toggle,
                                   const std::shared_ptr<BIMBeamLocationData>& location,
                                   bool isOn) {
    // From the first choice on, one location stays selected.
    if (ToggleGroup* group = ToggleGroup_Content.Get(); group && group->AllowSwitchOff())
        group->SetAllowSwitchOff(false);
    // The layout is rebuilt at once for switching on and off alike, so the entry's size fits its
    // new state without waiting for a later layout pass.
    if (Node* selected = toggle->GetNode()->FindDescendant(CHILD_SELECTED))
        if (RectTransform* rect = RectTransform::Of(selected))
            LayoutRebuilder::ForceRebuildLayoutImmediate(rect);
    // Only the toggle being switched on reports. Going from location A to B calls this for both,
    // but a single event goes out, carrying B's record.
    if (isOn) SendEvent(QEventID::ChangeBeamLocation, Body(location));
}

void UI_BIMBeam::OnClose() {
    // The slide is stopped before the entries go, so no tween keeps running for a closed panel.
    m_Tweener.Kill();
    m_Tweener = Tween();
    ClearLocations();
}

} // namespace orvex
