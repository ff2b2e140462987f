/*
 * Turns the tool panel's switches into events and builds progress cards from the summaries it
 * receives. Opening the summary area sends LoadGISProgress; each summary handler then copies the
 * card template, fills its rows and sets its bar, and closing the area destroys the cards. OnInit
 * has to run first, because it attaches the listeners and moves both templates out of the
 * containers that are later filled and emptied. Toggle_Progress holds the open state of the area,
 * and Toggle_Summary mirrors it.
 */
#include <features/gis/UI_GISProgress.h>

#include <content/GlobalUtility.h>
#include <engine/core/Log.h>
#include <engine/core/Str.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>
#include <framework/ClassExtention.h>
#include <framework/GlobalSetting.h>
#include <framework/QEventID.h>
#include <framework/QMsg.h>

#include <charconv>
#include <cmath>
#include <cstdio>

namespace orvex {

namespace {
constexpr const char* LOG_BRIDGE_DETAILS = "QueryProgressRateSummaryData[] length is less than 3!";
constexpr const char* LOG_NO_ICON = "Can not find child Image_";
constexpr const char* LOG_ROAD_PARSE = "Parse float in gis progress road failed!";
constexpr const char* LOG_ROAD_UNSHOWABLE = "Amount in gis progress road can not be shown: ";
// These paths are relative to one card. The bound fields point into the template, so a copied card
// has to look up its own title, slider and rows by path.
constexpr const char* PATH_TITLE = "Text_Title";
constexpr const char* PATH_SLIDER = "Slider_Percentage";
constexpr const char* PATH_PERCENT = "Slider_Percentage/Text_Percentage";
// Resolves because OnInit makes Item_Detail a direct child of ScrollView_Detail; the rows
// themselves go to PATH_ROWS.
constexpr const char* PATH_ROW_TEMPLATE = "ScrollView_Detail/Item_Detail";
constexpr const char* PATH_ROWS = "ScrollView_Detail/Viewport/Content_Detail";
constexpr const char* UNIT_METRE = "米";
constexpr const char* UNIT_PIECE = "片";

// Accepts null and nodes without a Text, so callers can pass the result of FindPath unchecked.
void SetText(Node* node, const std::string& text) {
    if (!node) return;
    if (Text* t = node->GetComponent<Text>()) t->SetText(text);
}

// A copy of `source` under `parent`, keeping its world placement, then with unit local scale
// and no world rotation, shown.
Node* CopyUnder(Node* source, Node* parent) {
    if (!source || !parent) return nullptr;
    Node* copy = source->GetWorld()->Instantiate(*source, nullptr);
    copy->SetParent(parent, true);
    copy->GetTransform().SetLocalScale(Vec3(1.0f));
    copy->GetTransform().SetRotation(Quat(1, 0, 0, 0));
    // OnInit switches both templates off, so a copy has to be switched on explicitly.
    copy->SetActive(true);
    return copy;
}

// Supplies the unit when a subgrade record brings none: volume for fill and excavation, length for
// culverts and drainage, area for protection.
std::string RoadUnit(RoadBasePartType type) {
    switch (type) {
    case RoadBasePartType::Fill:
    case RoadBasePartType::Excavation: return "m³";
    case RoadBasePartType::Culvert:
    case RoadBasePartType::Drainage: return "m";
    case RoadBasePartType::Protection: return "m²";
    }
    // Any other type gets no unit, and its amounts are shown as bare numbers.
    return {};
}

// A float in its own shortest form ("12.1"), as the other cards write their numbers: widening
// it to double first would show the float's binary error ("12.100000381469727").
std::string NumberText(float v) {
    // Infinity and not-a-number have no shortest decimal form, so they go through ToText.
    if (!std::isfinite(v)) return ToText(v);
    char buffer[32];
    // The shortest form of a finite float fits well within 32 characters. to_chars writes no
    // terminator, so the string is built from the end pointer.
    const auto res = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, res.ptr);
}

// The planned or done amount of a subgrade row, cut toward zero, followed by its unit. Text
// that is no number counts as 0 (the caller logs it once per row); a number that has no whole
// value (infinite, not a number, beyond the 64-bit range) is shown as missing, with a warning.
std::string RoadAmount(const std::string& text, const std::string& unit, bool& failed) {
    const std::optional<double> v = ParseDouble(text);
    if (!v) {
        // The flag is only ever raised here, not cleared, so one flag can collect the outcome of
        // both the planned and the done amount.
        failed = true;
        return ToText(0) + unit;
    }
    // Cuts instead of rounding: 12.9 becomes 12 and -3.7 becomes -3.
    const double whole = std::trunc(*v);
    // 2^63 is the first value past the range; a truncated double below it converts exactly.
    constexpr double LIMIT = 9223372036854775808.0;
    // Written as a negated range because not-a-number fails both comparisons and so ends up in
    // this branch too. The lower bound is exclusive, so exactly -2^63 is also treated as missing.
    if (!(whole > -LIMIT && whole < LIMIT)) {
        Log::Warning(LOG_ROAD_UNSHOWABLE + text);
        return {};
    }
    // For example "1250.8" with the unit "m³" gives "1250m³".
    return ToText(static_cast<long long>(whole)) + unit;
}
} // namespace

const BindingTable& UI_GISProgress::BindingFields() {
    static const BindingTable t = {
        ORVEX_BIND(UI_GISProgress, Toggle_Tunnel),
        ORVEX_BIND(UI_GISProgress, Toggle_Fence),
        ORVEX_BIND(UI_GISProgress, Toggle_FullScreen),
        ORVEX_BIND(UI_GISProgress, Toggle_Progress),
        ORVEX_BIND(UI_GISProgress, Button_HidePanel),
        ORVEX_BIND(UI_GISProgress, Progress),
        ORVEX_BIND(UI_GISProgress, LayoutGourp_Progress),
        ORVEX_BIND(UI_GISProgress, Image_Progress),
        ORVEX_BIND(UI_GISProgress, ScrollView_Detail),
        ORVEX_BIND(UI_GISProgress, Item_Detail),
        ORVEX_BIND(UI_GISProgress, Text_Title),
        ORVEX_BIND(UI_GISProgress, Slider_Percentage),
        ORVEX_BIND(UI_GISProgress, Text_Percentage),
        ORVEX_BIND(UI_GISProgress, Content_Detail),
        ORVEX_BIND(UI_GISProgress, Text_DetailTitle),
        ORVEX_BIND(UI_GISProgress, Text_All),
        ORVEX_BIND(UI_GISProgress, Text_Finished),
        ORVEX_BIND(UI_GISProgress, Toggle_Summary),
        ORVEX_BIND(UI_GISProgress, Toggle_Terrain),
    };
    return t;
}

std::string UI_GISProgress::PercentText(float percent) {
    // The largest float has 39 digits before the point; with sign, point, two decimals, percent
    // sign and terminator that makes 45 characters, which fits in 48.
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.2f%%", static_cast<double>(percent));
    return buffer;
}

void UI_GISProgress::OnInit(const Body&) {
    // Each control is optional: if the template does not bind it, its listener is left out and the
    // rest of the panel still works.
    if (Toggle* t = Toggle_Tunnel.Get())
        t->m_OnValueChanged.AddListener({this, &UI_GISProgress::OnTunnelChanged});
    if (Toggle* t = Toggle_Fence.Get())
        t->m_OnValueChanged.AddListener({this, &UI_GISProgress::OnFenceChanged});
    if (Toggle* t = Toggle_FullScreen.Get())
        t->m_OnValueChanged.AddListener({this, &UI_GISProgress::OnFullScreenChanged});
    if (Button* b = Button_HidePanel.Get())
        b->m_OnClick.AddListener({this, &UI_GISProgress::OnHidePanel});
    // The template's wiring: the summary switch opens and closes the area through
    // Toggle_Progress, the terrain switch shows and hides the terrain.
    if (Toggle* t = Toggle_Progress.Get())
        t->m_OnValueChanged.AddListener({this, &UI_GISProgress::OnProgressChanged});
    if (Toggle* t = Toggle_Summary.Get())
        t->m_OnValueChanged.AddListener({this, &UI_GISProgress::OnSummaryChanged});
    if (Toggle* t = Toggle_Terrain.Get())
        t->m_OnValueChanged.AddListener({this, &UI_GISProgress::OnValueChanged_ShowTerrain});

    // The templates leave the containers, so emptying a container never removes them.
    if (Item_Detail && ScrollView_Detail)
        Item_Detail->GetNode()->SetParent(ScrollView_Detail->GetNode(), true);
    // The card template waits under Progress while its copies go to LayoutGourp_Progress. It
    // carries the hidden row template along, so a copied card finds its own at PATH_ROW_TEMPLATE.
    if (Image_Progress && Progress) Image_Progress->GetNode()->SetParent(Progress->GetNode(), true);
    // Toggle_Progress stays in use although it is hidden: OnSummaryChanged and OnHidePanel set it
    // from code, and its listener does the opening and closing.
    for (Component* c :
         {static_cast<Component*>(Item_Detail.Get()), static_cast<Component*>(Image_Progress.Get()),
          static_cast<Component*>(Toggle_Progress.Get()), static_cast<Component*>(Progress.Get()),
          static_cast<Component*>(Toggle_FullScreen.Get())})
        if (c) c->GetNode()->SetActive(false);
}

// Each handler adds its cards as soon as its event comes in, so the order of the cards follows the
// order in which the summaries arrive.
void UI_GISProgress::RegisterUIEvent() {
    RegisterEvent<&UI_GISProgress::OnAddBridgePanel>(QEventID::AddBridgePanel);
    RegisterEvent<&UI_GISProgress::OnAddTunnelPanel>(QEventID::AddTunnelPanel);
    RegisterEvent<&UI_GISProgress::OnAddBeamPanel>(QEventID::AddBeamPanel);
    RegisterEvent<&UI_GISProgress::OnAddRoadPanel>(QEventID::AddRoadPanel);
}

void UI_GISProgress::OnOpen(const Body&) {
    // Brings the switch in line with the stored setting. SetIsOn is the notifying setter, so
    // OnFullScreenChanged can run from here and send SwitchFullScreen.
    if (Toggle* t = Toggle_FullScreen.Get())
        t->SetIsOn(GlobalSetting::Of(*GetWorld()).bFullScrene != 0);
}

void UI_GISProgress::OnTunnelChanged(bool isOn) {
    SendEvent(QEventID::XRayPipeline, Body(int32_t(isOn ? 1 : 0)));
}

void UI_GISProgress::OnFenceChanged(bool isOn) {
    SendEvent(QEventID::ShowFence, Body(int32_t(isOn ? 1 : 0)));
    // The X-ray switch is hidden while fence mode is on. Only its visibility changes; its value is
    // kept for when it returns.
    if (Toggle* t = Toggle_Tunnel.Get()) t->GetNode()->SetActive(!isOn);
}

void UI_GISProgress::OnFullScreenChanged(bool isOn) {
    SendEvent(QEventID::SwitchFullScreen, Body(int32_t(isOn ? 1 : 0)));
}

void UI_GISProgress::OnValueChanged_ShowTerrain(bool isOn) {
    // Inverted compared with the other switches: on sends 0 and off sends 1. Receivers of
    // ShowTerrain depend on this polarity.
    SendEvent(QEventID::ShowTerrain, Body(int32_t(isOn ? 0 : 1)));
}

void UI_GISProgress::SetXRayToggle(bool isOn) {
    if (Toggle* t = Toggle_Tunnel.Get()) t->SetIsOn(isOn);
}

// The single place where the area follows Toggle_Progress. The mirror is set without notification;
// otherwise Toggle_Summary would call OnSummaryChanged, which sets Toggle_Progress again.
void UI_GISProgress::OnProgressChanged(bool isOn) {
    if (Toggle* t = Toggle_Summary.Get()) t->SetIsOnWithoutNotify(isOn);
    OnValueChanged_SwitchProgressPanel(isOn);
}

void UI_GISProgress::OnSummaryChanged(bool isOn) {
    // Normally goes through Toggle_Progress, whose listener opens or closes the area. Without that
    // toggle the area is switched directly.
    if (Toggle* t = Toggle_Progress.Get()) t->SetIsOn(isOn);
    else OnValueChanged_SwitchProgressPanel(isOn);
}

void UI_GISProgress::OnHidePanel() {
    // Goes through the toggle rather than hiding the area itself, so that Toggle_Summary is
    // switched off as well.
    if (Toggle* t = Toggle_Progress.Get()) t->SetIsOn(false);
}

// Opening requests the summaries and shows the area; closing removes the cards, so the next
// opening starts from an empty container instead of adding a second set.
void UI_GISProgress::OnValueChanged_SwitchProgressPanel(bool isOn) {
    if (isOn) {
        SendEvent(QEventID::LoadGISProgress);
        if (Progress) Progress->GetNode()->SetActive(true);
        return;
    }
    if (RectTransform* layout = LayoutGourp_Progress.Get()) {
        Node* container = layout->GetNode();
        while (container->ChildCount() > 0) {
            Node* card = container->Child(container->ChildCount() - 1);
            // Detaching is what ends the loop: it lowers ChildCount regardless of when Destroy
            // takes effect.
            card->SetParent(nullptr, false);
            GetWorld()->Destroy(card);
        }
    }
    if (Progress) Progress->GetNode()->SetActive(false);
}

// Returns null when the card template or the container is not bound; the handlers then add
// nothing.
Node* UI_GISProgress::AddPanel(SceneType type) {
    if (!Image_Progress || !LayoutGourp_Progress) return nullptr;
    Node* card = CopyUnder(Image_Progress->GetNode(), LayoutGourp_Progress->GetNode());
    SwitchIcon(card, type);
    return card;
}

// The icons are children of the title node, which also carries the title text. All of them are
// hidden first, then the one for this kind is shown.
void UI_GISProgress::SwitchIcon(Node* card, SceneType type) {
    Node* title = card->FindPath(PATH_TITLE);
    if (!title) return;
    for (size_t i = 0; i < title->ChildCount(); ++i)
        if (title->Child(i)->ActiveSelf()) title->Child(i)->SetActive(false);
    const std::string name = EnumToString(type);
    // The child's name has to be "Image_" followed by the EnumToString result, so a new kind needs
    // a matching child in the template as well as a case below.
    Node* icon = title->FindChild("Image_" + name);
    // Without an icon the method stops before the title is set, so the card keeps the template's
    // text.
    if (!icon) {
        Log::Info(LOG_NO_ICON + name);
        return;
    }
    icon->SetActive(true);
    switch (type) {
    case SceneType::BIMBridge: SetText(title, TITLE_BRIDGE); break;
    case SceneType::BIMTunnel: SetText(title, TITLE_TUNNEL); break;
    case SceneType::BIMBeam: SetText(title, TITLE_BEAM); break;
    case SceneType::BIMRoad: SetText(title, TITLE_ROAD); break;
    default: break;
    }
}

void UI_GISProgress::AddDetail(Node* card, const std::string& name, const std::string& all,
                               const std::string& finished) {
    if (!card) return;
    // CopyUnder returns null if the card lacks the row template or the row container, and the row
    // is then skipped.
    Node* row = CopyUnder(card->FindPath(PATH_ROW_TEMPLATE), card->FindPath(PATH_ROWS));
    if (!row) return;
    SetText(row->FindPath("Text_DetailTitle"), name);
    SetText(row->FindPath("Text_All"), all);
    SetText(row->FindPath("Text_Finished"), finished);
}

// Takes the bar position as a fraction and the label as a percentage: 37.5 percent is passed as
// 0.375 and 37.5. The slider is set without notification, so the label is always written here.
void UI_GISProgress::SetBar(Node* card, float value, float percent) {
    if (!card) return;
    if (Node* slider = card->FindPath(PATH_SLIDER))
        if (Slider* s = slider->GetComponent<Slider>()) s->SetValueWithoutNotify(value);
    SetText(card->FindPath(PATH_PERCENT), PercentText(percent));
}

void UI_GISProgress::OnAddBridgePanel(int32_t, QMsg& msg) {
    auto data = msg.Body.Share<QueryProgressRateSummaryResult>();
    if (ClassExtention::IsNull(data)) return;
    // Checked before AddPanel, so a summary that is too short leaves no empty card behind.
    if (data->details.size() < 3) {
        Log::Error(LOG_BRIDGE_DETAILS);
        return;
    }
    Node* card = AddPanel(SceneType::BIMBridge);
    if (!card) return;
    if (Node* slider = card->FindPath(PATH_SLIDER)) {
        if (Slider* s = slider->GetComponent<Slider>()) {
            // Held as a Ref because the listener outlives this call. It updates the label when the
            // slider notifies a change, for example 0.375 gives "37.50%".
            Ref<Node> percent = card->FindPath(PATH_PERCENT);
            s->m_OnValueChanged.AddListener(
                [percent](float v) { SetText(percent.Get(), PercentText(v * 100.0f)); });
        }
    }
    for (auto& detail : data->details) {
        // Has to come before the rows are written, since they append the record's unit to both
        // amounts.
        GlobalUtility::AsignBridgeTypeUnit(&detail);
        switch (detail.bridge_component_type) {
        case -2:
        case -1: break; // upper and lower structure: summed up elsewhere
        // The record of type 0 carries the overall percentage: it sets the bar and gets no row of
        // its own.
        case 0:
            SetBar(card, detail.total_finished_percent * 0.01f, detail.total_finished_percent);
            break;
        default:
            AddDetail(card, detail.bridge_component_type_string,
                      ToText(detail.total_num) + detail.rate_daily_progress_detail_unit,
                      ToText(detail.rate_daily_progress_detail_num) +
                          detail.rate_daily_progress_detail_unit);
        }
    }
}

void UI_GISProgress::OnAddTunnelPanel(int32_t, QMsg& msg) {
    auto data = msg.Body.Share<QuerySumTunnelTypeProgressResponse>();
    if (ClassExtention::IsNull(data)) return;
    // Missing units are filled in before any card is built, because every row of a record uses the
    // same unit.
    for (auto& r : data->result)
        if (r.rate_daily_progress_detail_unit.empty())
            r.rate_daily_progress_detail_unit = UNIT_METRE;
    for (const auto& r : data->result) {
        Node* card = AddPanel(SceneType::BIMTunnel);
        // The cause is an unbound template or container, which would fail for the remaining
        // records too.
        if (!card) return;
        // Replaces the general tunnel title set by SwitchIcon with the organisation's name; the
        // icon stays.
        SetText(card->FindPath(PATH_TITLE), r.organ_name);
        const std::pair<const char*, float> rows[] = {
            {"当日完成", r.length_finish_day},   {"本周完成", r.length_finish_week},
            {"本月完成", r.length_finish_month}, {"本年完成", r.length_finish_year},
            {"开累完成", r.length_finish_total}, {"剩        余", r.length_left},
        };
        // These rows have a single value, so the last column stays empty. A length of 12.1 in
        // metres reads "12.1米".
        for (const auto& [label, value] : rows)
            AddDetail(card, label, NumberText(value) + r.rate_daily_progress_detail_unit, "");
        SetBar(card, r.length_percent * 0.01f, r.length_percent);
    }
}

void UI_GISProgress::OnAddBeamPanel(int32_t, QMsg& msg) {
    auto data = msg.Body.Share<QueryWisdomBeamBeamFieldSummaryResult>();
    if (ClassExtention::IsNull(data)) return;
    Node* card = AddPanel(SceneType::BIMBeam);
    if (!card) return;
    AddDetail(card, "总产量", ToText(data->beam_count) + UNIT_PIECE, "");
    AddDetail(card, "已完成", ToText(data->beam_finish_count) + UNIT_PIECE, "");
    AddDetail(card, "剩余", ToText(data->beam_not_finish_count) + UNIT_PIECE, "");
    // A yard without beams has nothing done: an empty bar rather than a division by zero.
    const float value = data->beam_count > 0 ? static_cast<float>(data->beam_finish_count) /
                                                   static_cast<float>(data->beam_count)
                                             : 0.0f;
    // With 30 of 80 beams finished the fraction is 0.375 and the label "37.50%".
    SetBar(card, value, value * 100.0f);
}

void UI_GISProgress::OnAddRoadPanel(int32_t, QMsg& msg) {
    auto data = msg.Body.Share<QueryRoadBaseBuildStatResult>();
    if (ClassExtention::IsNull(data)) return;
    Node* card = AddPanel(SceneType::BIMRoad);
    if (!card) return;
    for (auto& d : data->details) {
        // A unit that comes with the record takes precedence over the one derived from its type.
        if (d.rate_daily_progress_detail_unit.empty())
            d.rate_daily_progress_detail_unit = RoadUnit(d.road_base_part_type);
        bool failed = false;
        const std::string plan =
            RoadAmount(d.rate_month_plan_detail_num, d.rate_daily_progress_detail_unit, failed);
        const std::string done =
            RoadAmount(d.rate_daily_progress_detail_num, d.rate_daily_progress_detail_unit, failed);
        if (failed) Log::Error(LOG_ROAD_PARSE);
        std::string name(RoadProgressType_CN(d.road_base_part_type));
        // A type without a Chinese name is shown by its number, so the row can still be told
        // apart.
        if (name.empty()) name = ToText(static_cast<int32_t>(d.road_base_part_type));
        AddDetail(card, name, plan, done);
    }
    // The bar uses the percentage delivered with the summary; it is not computed from the rows.
    SetBar(card, data->rate_month_plan_detail_percent * 0.01f,
           data->rate_month_plan_detail_percent);
}

} // namespace orvex
