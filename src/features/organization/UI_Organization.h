#pragma once

#include <engine/gui/EventSystem.h>
#include <engine/gui/Layout.h>
#include <engine/gui/RectTransform.h>
#include <engine/gui/Selectable.h>
#include <engine/scene/Task.h>
#include <features/organization/OrganizationRecords.h>
#include <features/organization/UI_Node.h>
#include <framework/ui/UIPanel.h>

#include <memory>
#include <utility>
#include <vector>

namespace orvex {

// The widget classes by other names: the panel's template parts carry the class names.
using NodeWidget = UI_Node;
using NodeGroupWidget = UI_NodeGroup;

// The organisation chart: the tree drawn as boxes (copies of the node and group templates)
// joined by curves, with a menu for the selected box, a back button, and pan and zoom of the
// chart. Every drawing is built anew from the tree; sizes come from the tree's breadth and
// depth, and the curves are drawn once the layout has placed the boxes.
class UI_Organization : public UIPanel {
    ORVEX_COMPONENT_NOCLONE(UI_Organization)
public:
    static constexpr float MIN_VIEW_SCALE = 0.5f;
    // Rows drawn at most: deeper than any screen shows, and a bound on the recursion of the
    // drawing (a node on the last row is drawn without its children).
    static constexpr int MAX_DRAWN_LEVELS = 32;
    static constexpr const char* LOG_TOO_DEEP =
        "Organization tree is deeper than 32 levels: the levels below are not drawn!";
    static constexpr const char* AXIS_SCROLL = "Mouse ScrollWheel";

    Ref<RectTransform> UI_Node;
    Ref<RectTransform> UI_NodeGroup;
    Ref<RectTransform> Transform_Root;
    Ref<Button> Button_BG;
    Ref<Button> Button_Back;
    Ref<Button> Button_Reset;
    Ref<VerticalLayoutGroup> LayoutGroup_Menu;
    Ref<Button> Button_Edit;
    Ref<Button> Button_Add;
    Ref<Button> Button_Group;
    Ref<Button> Button_Remove;

    static const BindingTable& BindingFields();

    // Draws the tree anew; a missing tree is logged and leaves the chart as it was.
    void Refresh(std::shared_ptr<UI_NodeData> tree);
    // Opens the menu beside a tapped box (a group's title box when `group`).
    void ShowMenu(RectTransform* box, bool group);
    void HideMenu();
    void ShowBackButton(bool show);
    // Pan and zoom back to the start.
    void ResetView();
    // A drag on the background by (dx, dy).
    void Pan(Vec2 delta);

    bool IsInit() const { return m_bInit; }
    const std::shared_ptr<UI_NodeData>& Data() const { return m_Data; }
    // Every widget of the current drawing, in the order they were made.
    std::vector<OrganizationWidget*> Widgets() const;
    // The widget that draws the node (the first one, for a repeated ID), or null.
    OrganizationWidget* WidgetOf(int32_t organId) const;
    Vec2 NodeSize() const { return m_NodeSize; }
    float Spacing() const { return m_Spacing; }

protected:
    void OnInit(const Body& uiData) override;
    void OnOpen(const Body& uiData) override;
    void OnClose() override;
    void Update() override;

private:
    struct Built {
        RectTransform* rect = nullptr;
        int breadth = 1;
        int depth = 1;
    };

    Built BuildNode(UI_NodeData& node, Node* parent, int level);
    void ClearDrawing();
    Task DrawLinesAfterLayout();
    void DrawLines();
    bool ChartOverlapsPanel() const;

    std::shared_ptr<UI_NodeData> m_Data;
    std::vector<Ref<OrganizationWidget>> m_Widgets;
    // Child widget's rectangle -> the parent's fold button the curve runs to.
    std::vector<std::pair<Ref<RectTransform>, Ref<Node>>> m_Lines;
    Vec2 m_NodeSize{0.0f};
    float m_Spacing = 0.0f;
    bool m_bTruncated = false;
    bool m_bInit = false;
    Task m_LineTask;
};

} // namespace orvex
