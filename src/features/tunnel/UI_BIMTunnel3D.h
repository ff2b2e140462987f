#pragma once

#include <engine/gui/Graphic.h>
#include <engine/gui/RectTransform.h>
#include <engine/gui/ScrollRect.h>
#include <engine/gui/Selectable.h>
#include <engine/scene/Task.h>
#include <framework/ui/UIPanel.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

struct TunnelBuildSummaryResult;
struct UI_BIMTunnel3DData;

// The floating progress windows along the tunnel: one per excavation stretch, listing the
// parts whose finished stretch covers it. Windows closer than one window width share one
// window, with a tab each. The panel the panel manager opens serves as the window template.
class UI_BIMTunnel3D : public UIPanel {
    ORVEX_COMPONENT_NOCLONE(UI_BIMTunnel3D)
public:
    static constexpr const char* NAME = "UI_BIMTunnel3D";
    static constexpr const char* FULL_FACE = "全断面";
    static constexpr const char* UPPER_BENCH = "上台阶";
    static constexpr const char* TEXT_BENCH_DIG = "台阶开挖";
    static constexpr const char* TEXT_FULL_DIG = "全断面开挖";
    static constexpr const char* CHILD_TAB_TEXT = "Text_Tab";

    enum class DigMethod : int32_t { QDM = 0, STJ = 1 };

    struct ItemData {
        std::string moduleType;
        std::string modulePlie;
    };

    struct DigUIStruct {
        std::string Start_Plie;
        std::string End_Plie;
        std::string Start_Date;
        std::string End_Date;
        DigMethod Method = DigMethod::QDM;
        float Postion = 0;
        std::vector<ItemData> ItemDataList;
        std::vector<std::shared_ptr<DigUIStruct>> SubWindowsList;
        bool collected = false; // shown as a tab of an earlier window
    };

    // One window copy in the scene.
    struct WindowCopy {
        Ref<Node> node;
        std::shared_ptr<DigUIStruct> window;
        std::vector<Ref<Toggle>> tabs;
    };

    Ref<Text> Text_Time;
    Ref<Text> Text_Dig;
    Ref<RectTransform> LayoutGroup_Progress;
    Ref<ScrollRect> ScrollRect_Progress;
    Ref<RectTransform> LayoutGroup_Tab;
    Ref<Text> Text_Type;
    Ref<Toggle> Toggle_Tab;

    static const BindingTable& BindingFields();

    // Distance between two chainage texts; 0 (with a warning) when one is not a chainage.
    static float CalculatePileToLength(std::string_view a, std::string_view b);
    // The value of a chainage for comparisons; a piece that is not a number counts as 0.
    static float GetNum(std::string_view pile);
    static bool CompareNumPlie(std::string_view f, std::string_view s, bool IsForward);
    // The windows of one tunnel in the order they are shown (nearest to the start first), with
    // their rows and groups; W is the window width along the tunnel.
    static std::vector<std::shared_ptr<DigUIStruct>> BuildWindows(const TunnelBuildSummaryResult& r,
                                                                  float W);

    float WindowWidth() const { return m_Width; }
    const std::vector<WindowCopy>& Windows() const { return m_Windows; }
    bool SetupFinished() const { return m_bSetupFinished; }

    ~UI_BIMTunnel3D() override;

protected:
    void OnInit(const Body& uiData) override;
    void OnClose() override;

private:
    void ReleaseWindows();
    void CreateWindow(Node* pivot, const std::shared_ptr<DigUIStruct>& window);
    void ShowEntry(Node* copy, const DigUIStruct& entry) const;
    void OnTab(size_t windowIndex, size_t entryIndex, bool isOn);
    Task ScrollToTop(Ref<ScrollRect> scroll);

    std::shared_ptr<UI_BIMTunnel3DData> m_Data;
    std::vector<WindowCopy> m_Windows;
    float m_Width = 0;
    bool m_bSetupFinished = false;
};

} // namespace orvex
