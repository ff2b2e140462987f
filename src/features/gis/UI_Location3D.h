#pragma once

#include <engine/gui/Graphic.h>
#include <engine/gui/RectTransform.h>
#include <engine/gui/Selectable.h>
#include <framework/ui/UIPanel.h>
#include <net/records/UnitProjectRecords.h>

#include <memory>

namespace orvex {

class Node;

// Whether a world position lies in front of the camera node and inside the camera's viewport.
bool IsInCameraView(Node* cameraNode, const Vec3& position);

// The floating label of one unit project: kind icon, name, info lines, and a button that enters
// the unit project's scene. Its title and button hide while the label is out of view.
class UI_Location3D : public UIPanel {
    ORVEX_COMPONENT_NOCLONE(UI_Location3D)
public:
    static constexpr const char* NAME = "UI_Location3D";
    static constexpr const char* INTERCHANGE_SUFFIX = "互通";
    static constexpr const char* ICON_INTERCHANGE = "Image_BIMInterchange";

    Ref<Image> Title;
    Ref<Text> Text_Title;
    Ref<RectTransform> Content;
    Ref<Text> Text_Content;
    Ref<Button> Button_ChangeScene;

    static const BindingTable& BindingFields();

    void InitLocation3D(const Body& uiData);
    void IsSelect(int32_t unitId);
    const std::shared_ptr<QueryAllUnitProjectInfoResult>& Data() const { return m_Data; }

protected:
    void Update() override;
    void OnClose() override {}

private:
    void AddLine(const std::string& text);
    void OnChangeScene();

    Ref<Node> m_CameraTrans;
    std::shared_ptr<QueryAllUnitProjectInfoResult> m_Data;
};

// The floating label of one video camera, whose button asks the host to play its stream.
class UI_Video3D : public UIPanel {
    ORVEX_COMPONENT_NOCLONE(UI_Video3D)
public:
    static constexpr const char* NAME = "UI_Video3D";

    Ref<Button> Button_Video;

    static const BindingTable& BindingFields();

    void Init(const Body& uiData);
    const std::shared_ptr<QueryYsyVideoListResult>& Data() const { return m_Data; }

protected:
    void Update() override;
    void OnClose() override {}

private:
    void OnVideo();

    Ref<Node> m_CameraTrans;
    std::shared_ptr<QueryYsyVideoListResult> m_Data;
};

} // namespace orvex
