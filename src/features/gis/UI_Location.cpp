/*
 * Joins the unit projects with the markers of the scene by tag, groups them by organisation, and
 * shows them as a selectable list plus labels placed at the markers. OnInit stores the project
 * data that Refresh needs; Refresh then requests the labels, fills the selector and builds the
 * rows. Selecting a row sends its id in a SendPosition2Camera event, and changing the selector
 * sends the organisation id and rebuilds the list. Labels may arrive later, so LoadLabel tracks
 * open requests and OnClose cancels them before destroying what has been loaded.
 */
#include <features/gis/UI_Location.h>

#include <engine/core/Log.h>
#include <engine/core/Str.h>
#include <engine/gui/Graphic.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>
#include <features/gis/UI_Location3D.h>
#include <framework/ClassExtention.h>
#include <framework/QEventID.h>
#include <framework/ui/ComponentBinding.h>

#include <algorithm>

namespace orvex {

namespace {
constexpr const char* INFO_REPEATED_KEY = "Repeated marker key, the first is kept: ";
constexpr const char* ARROW = "Arrow";
} // namespace

const BindingTable& UI_Location::BindingFields() {
    static const BindingTable t = {
        ORVEX_BIND(UI_Location, Dropdown_Title), ORVEX_BIND(UI_Location, Button_Hide),
        ORVEX_BIND(UI_Location, Button_Show), ORVEX_BIND(UI_Location, LayoutGourp_Content),
        ORVEX_BIND(UI_Location, Toggle_Loaction)};
    return t;
}

void UI_Location::OnInit(const Body& uiData) {
    auto data = uiData.Share<QueryAllUnitProjectInfoResponse>();
    // Without data m_Data is not set here, and Refresh stops after recording the markers.
    if (ClassExtention::IsNull(data)) return;
    m_Data = data;
    if (LayoutGourp_Content)
        m_ToggleGroup = LayoutGourp_Content->GetNode()->GetComponent<ToggleGroup>();
}

// Returns a snapshot, so callers can switch rows while walking it. The pointers last only until
// BuildRows replaces the rows.
std::vector<Toggle*> UI_Location::Rows() const {
    std::vector<Toggle*> rows;
    if (!LayoutGourp_Content) return rows;
    Node* content = LayoutGourp_Content->GetNode();
    for (size_t i = 0; i < content->ChildCount(); ++i)
        if (Toggle* t = content->Child(i)->GetComponent<Toggle>();
            t && !content->Child(i)->IsDestroyed())
            rows.push_back(t);
    return rows;
}

void UI_Location::Refresh(const std::vector<TagData>* arrayTagData) {
    if (ClassExtention::IsNull(arrayTagData)) return;
    for (const TagData& tag : *arrayTagData)
        if (!m_DictTagData.emplace(tag.project_orvex, tag).second)
            Log::Info(INFO_REPEATED_KEY + tag.project_orvex);
    if (ClassExtention::IsNull(m_Data)) return;

    // The row template has to leave the content container before BuildRows empties it, or it would
    // be destroyed with the rows.
    if (Toggle_Loaction) {
        Node* row = Toggle_Loaction->GetNode();
        row->SetParent(GetNode(), false);
        row->SetActive(false);
    }

    // Groups by organisation, in order of first occurrence.
    std::vector<LocationObject> organs;
    // Projects of organisations A, B, A become two groups: A with two items, then B with one.
    for (const auto& item : m_Data->result) {
        auto it = std::find_if(organs.begin(), organs.end(),
                               [&](const LocationObject& g) { return g.title == item.organ; });
        if (it == organs.end()) {
            organs.push_back({item.organ, {}});
            // push_back may move the elements, so the iterator is taken again.
            it = organs.end() - 1;
            // The organisation's id comes from its first record.
            m_DictOrganID.emplace(item.organ, item.organ_id_union);
        }
        it->items.push_back(item);
    }

    // Labels of every unit project that has a marker.
    Ref<UI_Location> self(this);
    for (const auto& group : organs) {
        for (const auto& item : group.items) {
            auto tag = m_DictTagData.find(item.unit_project_tag);
            // A project without a marker gets no label, but it stays in its group and still has a
            // row in the list.
            if (tag == m_DictTagData.end()) {
                Log::Warning(WARNING_NO_MARKER + item.unit_project_tag);
                continue;
            }
            const Vec3 position = tag->second.position;
            // The callback can run after this loop has ended, so it owns a copy of the record
            // instead of referring to the group.
            auto record = std::make_shared<QueryAllUnitProjectInfoResult>(item);
            LoadLabel(
                UI_Location3D::NAME,
                [self, position, record](Node* node) {
                    if (!self) return;
                    node->GetTransform().SetPosition(position);
                    // OnRowToggled finds the label through this entry.
                    self->m_DictLocationTag[record->unit_project_tag] = node;
                    UI_Location3D* label =
                        XCommonUtility::BindComponentAutomatically<UI_Location3D>(node);
                    label->InitLocation3D(Body(record));
                    // The selection can change while the label is loading, so the current one is
                    // read here and not at the time of the request.
                    label->IsSelect(self->m_Select);
                    self->m_InfoPanelObj.push_back(node);
                },
                false);
        }
    }

    // The selector: "全部" first when there is more than one organisation.
    m_locationDataList.clear();
    m_DictOrganIDIndex.clear();
    // With organisations A and B the list is 全部, A, B: index 0 maps to id 0, 1 to A's id and 2 to
    // B's id. With only A, index 0 maps to A's id and the selector is locked because there is
    // nothing to choose.
    if (organs.size() > 1) {
        m_locationDataList.push_back({GROUP_ALL, m_Data->result});
        m_DictOrganIDIndex[0] = 0;
    } else if (Dropdown_Title) {
        if (Node* arrow = Dropdown_Title->GetNode()->FindDescendant(ARROW)) arrow->SetActive(false);
        Dropdown_Title->SetInteractable(false);
    }
    for (auto& group : organs) {
        // The list size before the push is the index this group will get. The title is read here
        // because the group is moved away afterwards.
        m_DictOrganIDIndex[static_cast<int32_t>(m_locationDataList.size())] =
            m_DictOrganID[group.title];
        m_locationDataList.push_back(std::move(group));
    }
    BuildRows(0);
    if (Dropdown_Title) {
        std::vector<std::string> titles;
        for (const auto& g : m_locationDataList) titles.push_back(g.title);
        // The options follow the order of m_locationDataList, so the selector's index can be used
        // for both the list and m_DictOrganIDIndex.
        Dropdown_Title->AddOptions(titles);
        Dropdown_Title->RefreshShownValue();
        // Attached after the options are filled, so filling them cannot trigger OnSelectorChanged.
        Dropdown_Title->m_OnValueChanged.AddListener({this, &UI_Location::OnSelectorChanged});
    }

    SetShow(true);
    if (Button_Show) {
        // SetShow returns early if the panel already counts as shown, so the buttons' visibility
        // is set here in any case.
        Button_Show->GetNode()->SetActive(!m_bShow);
        Button_Show->m_OnClick.AddListener([self] {
            if (self) self->SetShow(true);
        });
    }
    if (Button_Hide) {
        Button_Hide->GetNode()->SetActive(m_bShow);
        Button_Hide->m_OnClick.AddListener([self] {
            if (self) self->SetShow(false);
        });
    }
}

void UI_Location::BuildRows(size_t groupIndex) {
    if (!LayoutGourp_Content) return;
    Node* content = LayoutGourp_Content->GetNode();
    while (content->ChildCount() > 0) {
        Node* child = content->Child(content->ChildCount() - 1);
        // Detaching lowers ChildCount at once, which the loop relies on.
        child->SetParent(nullptr, false);
        GetWorld()->Destroy(child);
    }
    // An empty list has no group: the panel stays open with no rows.
    if (groupIndex >= m_locationDataList.size() || !Toggle_Loaction) return;
    Ref<UI_Location> self(this);
    for (const auto& item : m_locationDataList[groupIndex].items) {
        Node* row = GetWorld()->Instantiate(*Toggle_Loaction->GetNode(), content);
        if (Text* label = row->GetComponentInChildren<Text>(true)) {
            label->SetText(item.unit_project_name);
            if (Node* badge = label->GetNode()->Child(0))
                badge->SetActive(item.unit_project_is_bim == 1);
        }
        Toggle* toggle = row->GetComponent<Toggle>();
        if (toggle) {
            // Reset before the group and the listener are attached, so a new row starts unselected
            // without reporting a change.
            toggle->SetIsOnWithoutNotify(false);
            toggle->SetGroup(m_ToggleGroup.Get());
            // The record is captured by value, so the row does not depend on m_locationDataList
            // staying unchanged.
            toggle->m_OnValueChanged.AddListener([self, item](bool isOn) {
                if (self) self->OnRowToggled(item, isOn);
            });
        }
        row->SetActive(true);
    }
}

void UI_Location::OnRowToggled(const QueryAllUnitProjectInfoResult& item, bool isOn) {
    if (isOn) {
        // From the first selection on, one row stays selected.
        if (ToggleGroup* group = m_ToggleGroup.Get(); group && group->AllowSwitchOff())
            group->SetAllowSwitchOff(false);
        // Kept for labels that finish loading later; they receive it through IsSelect.
        m_Select = item.unit_project_id;
        SendEvent(QEventID::SendPosition2Camera, Body(ToText(item.unit_project_id)));
    }
    // Without unit_project_is_show the label follows the row: visible while selected, hidden
    // otherwise. Records with the flag set are left as they are. A label that has not loaded yet
    // is not found and is skipped.
    if (!item.unit_project_is_show) {
        auto it = m_DictLocationTag.find(item.unit_project_tag);
        if (it != m_DictLocationTag.end())
            if (Node* label = it->second.Get(); label && label->ActiveSelf() != isOn)
                label->SetActive(isOn);
    }
}

void UI_Location::OnSelectorChanged(int index) {
    auto it = m_DictOrganIDIndex.find(index);
    SendEvent(QEventID::SetProgressSummaryOrganID,
              Body(int32_t(it == m_DictOrganIDIndex.end() ? 0 : it->second)));
    // Has to come before BuildRows: switching the old rows off runs OnRowToggled, which hides the
    // labels shown for the selection. Destroying the rows directly would leave those labels
    // visible.
    DeselectAll();
    // A negative index is raised to 0 before the cast, which would otherwise turn -1 into a huge
    // group index.
    BuildRows(static_cast<size_t>(std::max(index, 0)));
}

void UI_Location::DeselectAll() {
    // OnRowToggled forbids an empty selection after the first choice, so the group has to allow it
    // again before the last row can be switched off.
    if (ToggleGroup* group = m_ToggleGroup.Get()) group->SetAllowSwitchOff(true);
    for (Toggle* row : Rows())
        if (row->IsOn()) row->SetIsOn(false);
}

void UI_Location::SetShow(bool value) {
    if (value == m_bShow) return;
    // Stops a slide still in progress, so that two tweens do not drive the same coordinate.
    m_Tweener.Kill();
    if (auto* rt = GetNode()->GetComponent<RectTransform>()) {
        Ref<UI_Location> self(this);
        m_Tweener = Tween::AnchorPosX(rt, value ? POSITION_SHOWN : POSITION_HIDDEN, durationAnim);
        m_Tweener.OnComplete([self] {
            if (self) self->m_Tweener = Tween();
        });
    }
    // Hiding the list also ends the selection, which hides the labels that depend on it.
    if (!value) DeselectAll();
    if (Button_Show) Button_Show->GetNode()->SetActive(!value);
    if (Button_Hide) Button_Hide->GetNode()->SetActive(value);
    m_bShow = value;
}

void UI_Location::RefreshVideo(const std::vector<VideoData>* arrayVideoData) {
    if (ClassExtention::IsNull(arrayVideoData)) return;
    Ref<UI_Location> self(this);
    for (const VideoData& video : *arrayVideoData) {
        // Only videos with server data get a label, since the label is initialised from that
        // record.
        if (!video.HasServerData()) continue;
        const Vec3 position = video.position;
        auto record = std::make_shared<QueryYsyVideoListResult>(video.serverData);
        LoadLabel(
            UI_Video3D::NAME,
            [self, position, record](Node* node) {
                if (!self) return;
                node->GetTransform().SetPosition(position);
                UI_Video3D* label = XCommonUtility::BindComponentAutomatically<UI_Video3D>(node);
                label->Init(Body(record));
                self->m_InfoVideoObj.push_back(node);
                // SetVideoVisible may have been called while this label was loading and could not
                // reach it, so the label takes the current flag now.
                if (node->ActiveSelf() != self->m_bShowVideo) node->SetActive(self->m_bShowVideo);
            },
            true);
    }
}

void UI_Location::SetVideoVisible(bool bShow) {
    if (bShow == m_bShowVideo) return;
    // Stored as well as applied, because labels still loading read it on arrival.
    m_bShowVideo = bShow;
    for (auto& node : m_InfoVideoObj)
        if (Node* n = node.Get(); n && n->ActiveSelf() != bShow) n->SetActive(bShow);
}

// Requests a label and keeps the request in m_LoadingRequest while it is open, so that OnClose can
// cancel it.
void UI_Location::LoadLabel(const std::string& templateName, std::function<void(Node*)> onLoaded,
                            bool dropOnFailure) {
    auto load = std::make_shared<PendingLoad>();
    Ref<UI_Location> self(this);
    // The callbacks hold the record weakly: m_LoadingRequest owns it, and a callback must not keep
    // it alive after the list has dropped it.
    std::weak_ptr<PendingLoad> weak = load;
    auto loaded = [self, weak, onLoaded = std::move(onLoaded)](Node* node) {
        auto pending = weak.lock();
        if (pending) pending->done = true;
        if (!self) {
            // The panel is gone and nothing else would take over the node, so it is destroyed
            // here.
            if (node) node->GetWorld()->Destroy(node);
            return;
        }
        if (pending) self->Forget(pending);
        onLoaded(node);
    };
    std::function<void()> failed;
    // A unit project label that fails stays listed until the panel closes; a video label's
    // request is dropped.
    if (dropOnFailure)
        failed = [self, weak] {
            auto pending = weak.lock();
            if (pending) pending->done = true;
            if (self && pending) self->Forget(pending);
        };
    // If the callback runs inside Load, done is already true on return and the load is not listed;
    // Forget could not have removed it, since it had not been added yet.
    load->request = UIPanel::Load(templateName, std::move(loaded), std::move(failed));
    // A loader may answer before returning; such a load is not in flight any more.
    if (load->request && !load->done) m_LoadingRequest.push_back(load);
}

// Does nothing if the load is not listed, as with one that is answered during the request.
void UI_Location::Forget(const std::shared_ptr<PendingLoad>& load) {
    m_LoadingRequest.erase(std::remove(m_LoadingRequest.begin(), m_LoadingRequest.end(), load),
                           m_LoadingRequest.end());
}

void UI_Location::OnClose() {
    m_Tweener.Kill();
    m_Tweener = Tween();
    // Cancelled before the labels are destroyed, so that a late answer does not add a label to
    // lists that have just been emptied.
    if (IPrefabLoader* loader = GetWorld()->GetService<IPrefabLoader>())
        for (auto& load : m_LoadingRequest) loader->CancelLoadingRequest(load->request);
    m_LoadingRequest.clear();
    for (auto& node : m_InfoPanelObj)
        if (Node* n = node.Get()) GetWorld()->Destroy(n);
    m_InfoPanelObj.clear();
    m_DictLocationTag.clear();
    for (auto& node : m_InfoVideoObj)
        if (Node* n = node.Get()) GetWorld()->Destroy(n);
    m_InfoVideoObj.clear();
    // Video labels loaded after this start hidden until SetVideoVisible(true) is called.
    m_bShowVideo = false;
}

} // namespace orvex
