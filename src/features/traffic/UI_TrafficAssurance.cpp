/*
 * Lists the paths of one construction scene as expandable entries and reports the user's choices
 * as events. OnInit takes the plan, sets the template entry aside, builds the first scene's list
 * and fills the scene drop-down. Choosing a scene sends a refresh event and rebuilds the list;
 * switching an entry on unfolds its description and sends the path's name. The entries share one
 * toggle group, which allows no selection only until the first tap. Showing and hiding slides the
 * body sideways and swaps the two buttons.
 */
#include <features/traffic/UI_TrafficAssurance.h>

#include <engine/core/Log.h>
#include <engine/gui/Layout.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>
#include <framework/APICommand.h>
#include <framework/QEventID.h>
#include <framework/ui/ComponentBinding.h>

#include <algorithm>

namespace orvex {

namespace {
constexpr const char* LOG_DATA_NULL = "TrafficAssuranceConfig data is null!";
constexpr const char* LOG_NO_SELECTED = "Image_Selected is not found!";

// Sets an entry's height where its list's layout reads it.
void SetEntryHeight(Node* entry, float height) {
    // Both parts are optional; an entry without a layout element is still resized through its
    // rectangle.
    if (auto* element = entry->GetComponent<LayoutElement>()) element->m_PreferredHeight = height;
    if (auto* rt = RectTransform::Of(entry))
        rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, height);
}
} // namespace

const BindingTable& UI_TrafficAssurance::BindingFields() {
    static const BindingTable t = {ORVEX_BIND(UI_TrafficAssurance, Dropdown_Scene),
                                   ORVEX_BIND(UI_TrafficAssurance, Button_Back),
                                   ORVEX_BIND(UI_TrafficAssurance, Button_Hide),
                                   ORVEX_BIND(UI_TrafficAssurance, Button_Show),
                                   ORVEX_BIND(UI_TrafficAssurance, TrafficAssurance),
                                   ORVEX_BIND(UI_TrafficAssurance, ScrollView_Road),
                                   ORVEX_BIND(UI_TrafficAssurance, Viewport),
                                   ORVEX_BIND(UI_TrafficAssurance, LayoutGourp_Content),
                                   ORVEX_BIND(UI_TrafficAssurance, Toggle_Road),
                                   ORVEX_BIND(UI_TrafficAssurance, Text_Name),
                                   ORVEX_BIND(UI_TrafficAssurance, Text_Content),
                                   ORVEX_BIND(UI_TrafficAssurance, Image_Tips),
                                   ORVEX_BIND(UI_TrafficAssurance, Scrollbar),
                                   ORVEX_BIND(UI_TrafficAssurance, Image_Selected)};
    return t;
}

std::vector<Toggle*> UI_TrafficAssurance::Rows() const {
    std::vector<Toggle*> rows;
    if (!LayoutGourp_Content) return rows;
    Node* content = LayoutGourp_Content->GetNode();
    // Only direct children that carry a toggle count, and nodes already marked as destroyed are
    // left out. The pointers last only until BuildList replaces the entries.
    for (size_t i = 0; i < content->ChildCount(); ++i)
        if (Toggle* t = content->Child(i)->GetComponent<Toggle>();
            t && !content->Child(i)->IsDestroyed())
            rows.push_back(t);
    return rows;
}

void UI_TrafficAssurance::OnInit(const Body& uiData) {
    auto config = uiData.Share<TrafficAssuranceConfig>();
    if (!config) {
        Log::Error(LOG_DATA_NULL);
        return;
    }
    m_Config = config;
    // Fetched before the first BuildList, which puts each entry into this group.
    if (LayoutGourp_Content)
        m_ToggleGroup = LayoutGourp_Content->GetNode()->GetComponent<ToggleGroup>();

    // Shown at creation: the body at its shown place, only the hide button visible.
    m_bShow = true;
    if (TrafficAssurance) {
        Vec2 p = TrafficAssurance->AnchoredPosition();
        p.x = POSITION_SHOW;
        TrafficAssurance->SetAnchoredPosition(p);
    }
    Ref<UI_TrafficAssurance> self(this);
    if (Button_Show) {
        Button_Show->GetNode()->SetActive(false);
        Button_Show->m_OnClick.AddListener([self] {
            if (self) self->SetShow(true);
        });
    }
    if (Button_Hide) {
        Button_Hide->GetNode()->SetActive(true);
        Button_Hide->m_OnClick.AddListener([self] {
            if (self) self->SetShow(false);
        });
    }
    if (Button_Back)
        Button_Back->m_OnClick.AddListener([self] {
            // Only asks: the host decides whether the plan is left.
            if (self)
                self->SendEvent(QEventID::SendCommand,
                                Body(APICommandData::Allocate(APICommand::ResetTrafficAssurance)));
        });

    if (Toggle_Road) {
        Node* entry = Toggle_Road->GetNode();
        // BuildList empties the content node, so the template has to live outside it; left inside,
        // it would be destroyed with the first list and could not be copied again.
        entry->SetParent(GetNode(), false);
        entry->SetActive(false);
    }
    // No refresh event is sent for this first list, because the view starts streaming the first
    // scene itself once the panel is open.
    if (!m_Config->arrayData.empty()) BuildList(m_Config->arrayData.front());
    if (Dropdown_Scene) {
        std::vector<std::string> names;
        names.reserve(m_Config->arrayData.size());
        // The names follow the order of arrayData, since OnSceneChosen uses the chosen index
        // directly on that array.
        for (const auto& scene : m_Config->arrayData) names.push_back(scene.name);
        Dropdown_Scene->AddOptions(names);
        Dropdown_Scene->RefreshShownValue();
        // Connected last, so filling the options cannot reach OnSceneChosen.
        Dropdown_Scene->m_OnValueChanged.AddListener({this, &UI_TrafficAssurance::OnSceneChosen});
    }
}

void UI_TrafficAssurance::OnSceneChosen(int index) {
    // The check also covers a panel opened without a plan.
    if (!m_Config || index < 0 || static_cast<size_t>(index) >= m_Config->arrayData.size()) return;
    TrafficAssuranceData& scene = m_Config->arrayData[static_cast<size_t>(index)];
    SendEvent(QEventID::RefreshTrafficAssuranceView,
              Body(std::shared_ptr<TrafficAssuranceData>(m_Config, &scene)));
    BuildList(scene);
}

void UI_TrafficAssurance::BuildList(const TrafficAssuranceData& data) {
    if (!LayoutGourp_Content) return;
    Node* content = LayoutGourp_Content->GetNode();
    while (content->ChildCount() > 0) {
        Node* child = content->Child(content->ChildCount() - 1);
        // Detaching is what lowers ChildCount and ends the loop, even if the destroyed node itself
        // is removed later. It also keeps old entries out of the layout rebuild below.
        child->SetParent(nullptr, false);
        GetWorld()->Destroy(child);
    }
    // No entry is on until the user taps one.
    if (ToggleGroup* group = m_ToggleGroup.Get()) group->SetAllowSwitchOff(true);
    if (!Toggle_Road) return;
    Ref<UI_TrafficAssurance> self(this);
    for (const PathData& path : data.arrayPathData) {
        // The texts are written into the template just before it is copied, so each copy starts
        // with its own path's name and description.
        if (Text_Name) Text_Name->SetText(path.pathName);
        if (Text_Content) Text_Content->SetText(path.pathContent);
        Node* entry = GetWorld()->Instantiate(*Toggle_Road->GetNode(), content);
        Node* selected = entry->FindPath(PATH_SELECTED);
        if (Node* text = entry->FindPath(PATH_SELECTED_CONTENT)) text->SetActive(false);
        if (!selected) {
            Log::Error(LOG_NO_SELECTED);
        } else if (Toggle* toggle = entry->GetComponent<Toggle>()) {
            // The state is set silently and before the listener is added, so building the list
            // selects no path.
            toggle->SetIsOnWithoutNotify(false);
            toggle->SetGroup(m_ToggleGroup.Get());
            Ref<Node> entryRef(entry);
            // The handler keeps its own copy of the name and does not depend on the loop's
            // reference.
            const std::string name = path.pathName;
            toggle->m_OnValueChanged.AddListener([self, entryRef, name](bool isOn) {
                if (self && entryRef) self->OnEntryToggled(entryRef.Get(), name, isOn);
            });
        }
        SetEntryHeight(entry, DEFAULT_CONTENT_HEIGHT);
        entry->SetActive(true);
    }
    // One rebuild after the loop places all entries, instead of one for each entry added.
    LayoutRebuilder::ForceRebuildLayoutImmediate(LayoutGourp_Content.Get());
}

// Runs for entries going off as well as on. When the selection moves from one entry to another,
// the first folds back to the default height and the second unfolds, and only the second sends a
// path event.
void UI_TrafficAssurance::OnEntryToggled(Node* entry, const std::string& pathName, bool isOn) {
    // From the first selection on, one entry stays on.
    if (ToggleGroup* group = m_ToggleGroup.Get(); group && group->AllowSwitchOff())
        group->SetAllowSwitchOff(false);
    Node* text = entry->FindPath(PATH_SELECTED_CONTENT);
    // The description must be active before it is measured below.
    if (text && text->ActiveSelf() != isOn) text->SetActive(isOn);
    if (isOn) {
        float textHeight = 0;
        // The layout is brought up to date first, because the wrapped height depends on the width
        // the text has been given.
        if (auto* selected = RectTransform::Of(entry->FindPath(PATH_SELECTED)))
            LayoutRebuilder::ForceRebuildLayoutImmediate(selected);
        // The description's wrapped height at the entry's width.
        if (Text* t = text ? text->GetComponent<Text>() : nullptr)
            textHeight = t->PreferredHeight();
        // A description 60 high makes the entry 60 taller than the default. Without a text
        // component the height stays at the default, and the path is still announced.
        SetEntryHeight(entry, textHeight + DEFAULT_CONTENT_HEIGHT);
        SendEvent(QEventID::ChangeTrafficAssurancePath, Body(pathName));
    } else {
        SetEntryHeight(entry, DEFAULT_CONTENT_HEIGHT);
    }
    // The changed height moves the entries below, so the list is laid out again for folding and
    // unfolding alike.
    if (LayoutGourp_Content)
        LayoutRebuilder::ForceRebuildLayoutImmediate(LayoutGourp_Content.Get());
}

void UI_TrafficAssurance::SetShow(bool value) {
    // Asking for the present state does nothing, so a repeated request does not restart the slide.
    if (value == m_bShow) return;
    // A slide still running is stopped first; otherwise two animations would set the same
    // position.
    m_Tweener.Kill();
    if (RectTransform* body = TrafficAssurance.Get()) {
        Ref<UI_TrafficAssurance> self(this);
        m_Tweener = Tween::AnchorPosX(body, value ? POSITION_SHOW : POSITION_HIDE, durationAnim);
        m_Tweener.OnComplete([self] {
            if (self) self->m_Tweener = Tween();
        });
    }
    // The buttons and m_bShow change at once, not at the end of the slide, so the opposite button
    // can reverse a slide half way.
    if (Button_Show) Button_Show->GetNode()->SetActive(!value);
    if (Button_Hide) Button_Hide->GetNode()->SetActive(value);
    m_bShow = value;
}

void UI_TrafficAssurance::OnClose() {
    // Stops a running slide so that it does not go on moving the body of a closing panel.
    m_Tweener.Kill();
    m_Tweener = Tween();
}

} // namespace orvex
