#pragma once

#include <engine/gui/Dropdown.h>
#include <engine/gui/RectTransform.h>
#include <engine/gui/Selectable.h>
#include <engine/gui/Tween.h>
#include <features/common/TagRecords.h>
#include <framework/ui/IPrefabLoader.h>
#include <framework/ui/UIPanel.h>
#include <net/records/UnitProjectRecords.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orvex {

class Node;

// One group of the organisation selector: its title and its unit projects in list order.
struct LocationObject {
    std::string title;
    std::vector<QueryAllUnitProjectInfoResult> items;
};

// The list of unit projects that slides in from the left edge, grouped by organisation; it also
// creates and owns the floating labels of every unit project and video camera. Selecting a row
// flies the camera to the unit project; sliding out or changing the group clears the selection.
class UI_Location : public UIPanel {
    ORVEX_COMPONENT_NOCLONE(UI_Location)
public:
    static constexpr const char* GROUP_ALL = "全部";
    static constexpr const char* WARNING_NO_MARKER = "未找到该位置 ";
    static constexpr float POSITION_SHOWN = 0.0f;
    static constexpr float POSITION_HIDDEN = -310.0f;

    Ref<Dropdown> Dropdown_Title;
    Ref<Button> Button_Hide;
    Ref<Button> Button_Show;
    Ref<RectTransform> LayoutGourp_Content;
    Ref<Toggle> Toggle_Loaction;

    float durationAnim = 0.5f;

    static const BindingTable& BindingFields();

    void Refresh(const std::vector<TagData>* arrayTagData);
    void RefreshVideo(const std::vector<VideoData>* arrayVideoData);
    void SetVideoVisible(bool bShow);

    bool bShow() const { return m_bShow; }
    void SetShow(bool value);

    int32_t Selected() const { return m_Select; }
    const std::vector<LocationObject>& Groups() const { return m_locationDataList; }
    const std::map<std::string, Ref<Node>>& LocationTags() const { return m_DictLocationTag; }
    const std::vector<Ref<Node>>& VideoLabels() const { return m_InfoVideoObj; }
    size_t LoadingCount() const { return m_LoadingRequest.size(); }
    bool IsVideoVisible() const { return m_bShowVideo; }
    // The rows currently listed, in order.
    std::vector<Toggle*> Rows() const;

protected:
    void OnInit(const Body& uiData) override;
    void OnClose() override;

private:
    struct PendingLoad {
        PrefabRequest request;
        bool done = false;
    };

    void BuildRows(size_t groupIndex);
    void OnRowToggled(const QueryAllUnitProjectInfoResult& item, bool isOn);
    void OnSelectorChanged(int index);
    void DeselectAll();
    void LoadLabel(const std::string& templateName, std::function<void(Node*)> onLoaded,
                   bool dropOnFailure);
    void Forget(const std::shared_ptr<PendingLoad>& load);

    int32_t m_Select = 0;
    std::vector<std::shared_ptr<PendingLoad>> m_LoadingRequest;
    std::vector<Ref<Node>> m_InfoPanelObj;
    std::map<std::string, TagData> m_DictTagData;
    std::map<std::string, Ref<Node>> m_DictLocationTag;
    std::map<std::string, int32_t> m_DictOrganID;
    std::map<int32_t, int32_t> m_DictOrganIDIndex;
    Tween m_Tweener;
    bool m_bShow = true;
    std::vector<LocationObject> m_locationDataList;
    std::vector<Ref<Node>> m_InfoVideoObj;
    bool m_bShowVideo = false;
    std::shared_ptr<QueryAllUnitProjectInfoResponse> m_Data;
    Ref<ToggleGroup> m_ToggleGroup;
};

} // namespace orvex
