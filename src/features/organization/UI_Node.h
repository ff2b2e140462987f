#pragma once

#include <engine/gui/Graphic.h>
#include <engine/gui/Layout.h>
#include <engine/gui/RectTransform.h>
#include <engine/gui/Selectable.h>
#include <engine/gui/UIPolyline.h>
#include <features/organization/OrganizationRecords.h>
#include <framework/ui/UIPanel.h>

#include <array>
#include <memory>

namespace orvex {

// What the two box widgets of the organisation chart share: the node they draw, the curve up to
// the parent's fold button, the name, the fold buttons and the row of children.
class OrganizationWidget : public UIPanel {
public:
    Ref<UIPolyline> LineRenderer_Line;
    Ref<Text> Text_Name;
    Ref<HorizontalLayoutGroup> LayoutGroup_Children;
    Ref<Button> Button_ShowChildren;
    Ref<Button> Button_HideChildren;
    Ref<Image> Image_BG;

    static const BindingTable& BindingFields();

    const std::shared_ptr<UI_NodeData>& Data() const { return m_Data; }
    bool IsShowChildren() const { return m_bShowChildren; }
    // The box a tap selects.
    virtual Button* Box() const = 0;
    // Hides both fold buttons (a node drawn without its children at the chart's depth limit).
    void HideFoldButtons();

protected:
    // Takes the record (shared with the tree it belongs to); false, logged with `nullText`,
    // when it is missing.
    bool SetUpCommon(std::shared_ptr<UI_NodeData> data, const char* nullText);
    void OnClose() override {}

    // The box was tapped: select the node and open the menu next to the box.
    virtual void OnBoxClicked() = 0;
    void OnShowChildrenClicked();
    void OnHideChildrenClicked();

    std::shared_ptr<UI_NodeData> m_Data;
    bool m_bShowChildren = true;
};

// A plain node of the chart: a box coloured by the node's kind.
class UI_Node : public OrganizationWidget {
    ORVEX_COMPONENT_NOCLONE(UI_Node)
public:
    static constexpr const char* LOG_DATA_NULL = "UI_NodeData data is null!";
    // Box colours by organ_type modulo 5 (8-bit RGB).
    static constexpr std::array<std::array<int, 3>, 5> DEFAULT_COLOR = {
        {{85, 125, 253}, {7, 184, 250}, {252, 143, 2}, {254, 70, 144}, {151, 101, 254}}};

    Ref<Button> Button_Node;

    static const BindingTable& BindingFields();
    static Vec4 ColorOfType(int32_t organType);

    void SetUp(std::shared_ptr<UI_NodeData> data);
    Button* Box() const override { return Button_Node.Get(); }

protected:
    void OnBoxClicked() override;
};

// A group of the chart: a title box and a frame drawn behind the sub-root's tree.
class UI_NodeGroup : public OrganizationWidget {
    ORVEX_COMPONENT_NOCLONE(UI_NodeGroup)
public:
    static constexpr const char* LOG_DATA_NULL = "UI_NodeGroupData data is null!";

    Ref<Button> Button_NodeGroup;

    static const BindingTable& BindingFields();

    void SetUp(std::shared_ptr<UI_NodeData> data);
    Button* Box() const override { return Button_NodeGroup.Get(); }
    // Puts the frame behind `subRootWidget`: moved under it as its first child, with the frame's
    // own edge offsets around it.
    void FrameSubTree(Node* subRootWidget);

protected:
    void OnBoxClicked() override;

private:
    Vec2 m_FrameOffsetMin{0.0f};
    Vec2 m_FrameOffsetMax{0.0f};
};

} // namespace orvex
