#pragma once

#include <engine/gui/Dropdown.h>
#include <engine/gui/Graphic.h>
#include <engine/gui/Selectable.h>
#include <features/common/TagRecords.h>
#include <framework/ui/UIPanel.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orvex {

struct TunnelBuildSummaryResult;
struct UI_BIMTunnelData;

// The tunnel scene's main panel: chainage range, total and remaining length, the switcher to
// the other unit projects, camera reset, the host's progress summary and the way back.
class UI_BIMTunnel : public UIPanel {
    ORVEX_COMPONENT_NOCLONE(UI_BIMTunnel)
public:
    static constexpr const char* NAME = "UI_BIMTunnel";

    // One entry of the project switcher.
    struct SceneInfo {
        std::string SceneName;
        int32_t SceneID = 0;
    };

    Ref<Text> Text_Pile;
    Ref<Text> Text_Length;
    Ref<Text> Text_Remain;
    Ref<Dropdown> Dropdown_Project;
    Ref<Button> Button_Reset;
    Ref<Button> Button_Progress;
    Ref<Button> Button_Back;
    Ref<Toggle> Toggle_FullScreen;

    static const BindingTable& BindingFields();

    // Fills the texts and the switcher from the built tunnel's progress and the unit projects.
    void InjectData(const Body& data);

    const std::vector<SceneInfo>& SceneList() const { return m_SceneList; }
    const std::string& TunnelId() const { return m_TunnelId; }

    // The length of the tunnel that neither excavation bench has reached yet: the whole range
    // less the union of the finished upper- and lower-bench stretches inside it.
    static float RemainingLength(const TunnelBuildSummaryResult& result);
    // Fills the project switcher with the names of the unit projects in the table's order and
    // gives its entries; the entry of `currentId` is chosen without notice. Without such an
    // entry the caption stays as authored and no entry is chosen.
    static std::vector<SceneInfo>
    FillProjectSwitcher(Dropdown& dropdown, const std::map<int32_t, std::shared_ptr<TagData>>& tags,
                        int32_t currentId);

protected:
    void OnInit(const Body& uiData) override;
    void RegisterUIEvent() override;
    void OnOpen(const Body& uiData) override;
    void OnClose() override;

private:
    void OnProjectChosen(int index);

    std::shared_ptr<UI_BIMTunnelData> m_Data;
    std::vector<SceneInfo> m_SceneList;
    std::string m_TunnelId;
};

} // namespace orvex
