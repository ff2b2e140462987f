/*
 * Takes a panel description from JSON text to live nodes and checks that its data and references
 * survive each step. The packer turns the text into a binary archive, the archive reader builds a
 * node tree under an inactive holder, and the test clones that tree onto the canvas. Most checks
 * run on the clone, so they also cover whether paths between components resolve inside the copy.
 * Numbers in the description are compared with the enum values, padding fields and sizes they turn
 * into.
 */
#include <gui/GuiTestSupport.h>

#include <engine/archive/GltfArchive.h>
#include <engine/gui/Dropdown.h>
#include <engine/gui/GuiReaders.h>
#include <engine/gui/Layout.h>
#include <engine/gui/ScrollRect.h>
#include <engine/gui/Selectable.h>
#include <engine/gui/UIPolyline.h>
#include <tools/pack/Packer.h>

namespace orvex::test {
namespace {

// A panel template as the art describes it: a list with a toggle group in a scroll view, a
// row template whose group is named by a path, a drop-down and a curve.
constexpr const char* kPanel = R"({
  "root": {
    "name": "UI_Location",
    "components": [
      {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
      {"type": "CanvasGroup", "alpha": 0.5, "blocksRaycasts": false}
    ],
    "children": [
      {"name": "ScrollView_Location",
       "components": [
         {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
          "anchoredPosition": [10, 20], "sizeDelta": [300, 200]},
         {"type": "Image", "color": [1, 1, 1, 0.2]},
         {"type": "ScrollRect", "content": "Viewport/LayoutGourp_Content", "viewport": "Viewport",
          "horizontal": false, "movementType": 2, "verticalScrollbar": "Scrollbar_"}
       ],
       "children": [
         {"name": "Viewport",
          "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                         {"type": "RectMask2D"}],
          "children": [
            {"name": "LayoutGourp_Content",
             "components": [
               {"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0, 1], "sizeDelta": [0, 0]},
               {"type": "ToggleGroup", "allowSwitchOff": true},
               {"type": "VerticalLayoutGroup", "spacing": 4, "padding": [1, 2, 3, 4], "childForceExpandHeight": false,
                "childAlignment": 1},
               {"type": "ContentSizeFitter", "verticalFit": 2}
             ],
             "children": [
               {"name": "Toggle_Loaction",
                "components": [
                  {"type": "RectTransform", "sizeDelta": [0, 80]},
                  {"type": "Image"},
                  {"type": "Toggle", "group": "..", "graphic": "Image_Selected", "isOn": false},
                  {"type": "LayoutElement", "preferredHeight": 80}
                ],
                "children": [
                  {"name": "Image_Selected", "components": [{"type": "RectTransform"}, {"type": "Image"}]},
                  {"name": "Text_Name", "components": [
                    {"type": "RectTransform"},
                    {"type": "Text", "text": "名称", "fontSize": 24, "alignment": 4, "lineSpacing": 1.2,
                     "horizontalOverflow": 1}
                  ]}
                ]}
             ]}
          ]},
         {"name": "Scrollbar_",
          "components": [{"type": "RectTransform"}, {"type": "Scrollbar", "direction": 2, "size": 0.3, "value": 1}]}
       ]},
      {"name": "Dropdown_Title",
       "components": [
         {"type": "RectTransform", "sizeDelta": [200, 40]},
         {"type": "Dropdown", "options": ["全部", {"text": "一分部"}], "value": 1, "captionText": "Label",
          "interactable": false}
       ],
       "children": [{"name": "Label", "components": [{"type": "RectTransform"}, {"type": "Text"}]}]},
      {"name": "LineRenderer_Line",
       "components": [
         {"type": "RectTransform"},
         {"type": "UIPolyline", "points": [[0, 0], [1, 2], [3, 2], [4, 0]], "bezierMode": 1,
          "bezierSegmentsPerCurve": 8, "lineThickness": 3, "raycastTarget": false}
       ]}
    ]
  }
})";

// Holds the loading steps and keeps the archive content as a member, so that it lives until the
// test has ended.
class GuiReadersTest : public GuiFixture {
protected:
    // Packs the description and reads it back, returning the panel's root node or null if reading
    // failed. Checks here use EXPECT because ASSERT needs a function that returns void; the caller
    // asserts on the result.
    Node* Load() {
        // The component readers have to be registered before the archive is read, since the reader
        // meets the GUI component types there.
        RegisterGuiComponentReaders();
        std::string glb, error;
        std::vector<std::string> deps;
        EXPECT_TRUE(tools::BuildArchiveFromDescription(kPanel, "ui_location.prefab", false, ".",
                                                       glb, deps, &error))
            << error;
        Node* holder = world().CreateNode("holder");
        // The holder is inactive, so nothing below it is active in the world while it is being
        // read or afterwards; the panel comes to life as a clone.
        holder->SetActive(false);
        m_Content =
            ReadGltfArchive(glb, world(), holder, "ui_location.prefab", TextureLimits{}, &error);
        EXPECT_TRUE(m_Content) << error;
        if (!m_Content) return nullptr;
        // The scene's root node is a wrapper, and its first child is the panel node from the
        // description.
        return m_Content->scenes[0].root->Child(0);
    }
    std::optional<GltfArchiveContent> m_Content;
};

TEST_F(GuiReadersTest, PanelTemplateLoadsWithItsDataAndReferencesIntact) {
    Node* tmpl = Load();
    ASSERT_TRUE(tmpl);
    // A clean load writes nothing to the log. The message after << is evaluated only when the
    // check fails, so front() is not called on an empty list.
    EXPECT_EQ(m_Log.Lines().size(), 0u) << m_Log.Lines().front().text;
    // Placed on the screen canvas, as the panel manager does with a loaded template.
    Node* panel = tmpl->CloneTree(m_CanvasNode);
    panel->SetActive(true);

    auto* group = panel->GetComponent<CanvasGroup>();
    ASSERT_TRUE(group);
    EXPECT_FLOAT_EQ(group->Alpha(), 0.5f);
    EXPECT_FALSE(group->m_BlocksRaycasts);

    Node* sv = panel->FindChild("ScrollView_Location");
    // The panel stretches over the canvas and the view is anchored to its lower left corner, so
    // position and size come out as written in the data.
    EXPECT_EQ(RectTransform::Of(sv)->WorldRect(), (UIRect{10, 20, 300, 200}));
    auto* scroll = sv->GetComponent<ScrollRect>();
    Node* content = panel->FindPath("ScrollView_Location/Viewport/LayoutGourp_Content");
    EXPECT_EQ(scroll->Content(), RectTransform::Of(content));
    EXPECT_FALSE(scroll->m_Horizontal);
    // The reference is stored as a path and resolved from the node passed to Get, so the clone
    // finds its own scrollbar and not the one in the template.
    EXPECT_EQ(scroll->m_VerticalScrollbar.Get(sv),
              sv->FindChild("Scrollbar_")->GetComponent<Scrollbar>());
    EXPECT_FLOAT_EQ(sv->FindChild("Scrollbar_")->GetComponent<Scrollbar>()->Value(), 1.0f);

    auto* layout = content->GetComponent<VerticalLayoutGroup>();
    EXPECT_FLOAT_EQ(layout->m_Spacing, 4);
    // Padding is listed as left, right, top, bottom, so [1, 2, 3, 4] puts 3 at the top and 4 at
    // the bottom.
    EXPECT_EQ(layout->m_Padding.top, 3);
    // Enums are stored as numbers: 1 is the upper centre here, and 4 is the middle centre for the
    // text below.
    EXPECT_EQ(layout->m_ChildAlignment, TextAnchor::UpperCenter);

    // Rows copied from the template join the list's group through the path "..".
    Node* rowTmpl = content->FindChild("Toggle_Loaction");
    auto* toggle = rowTmpl->GetComponent<Toggle>();
    EXPECT_EQ(toggle->Group(), content->GetComponent<ToggleGroup>());
    EXPECT_EQ(toggle->m_Graphic.Get(rowTmpl),
              rowTmpl->FindChild("Image_Selected")->GetComponent<Image>());
    Node* row2 = rowTmpl->CloneTree(content);
    // The copied row resolves "Image_Selected" to its own child; a shared pointer would make both
    // rows switch the same image.
    EXPECT_EQ(row2->GetComponent<Toggle>()->m_Graphic.Get(row2),
              row2->FindChild("Image_Selected")->GetComponent<Image>());
    // This row template is active, so it counts as a member next to its copy.
    EXPECT_EQ(content->GetComponent<ToggleGroup>()->Toggles().size(), 2u);

    auto* text = rowTmpl->FindChild("Text_Name")->GetComponent<Text>();
    EXPECT_EQ(text->GetText(), "名称");
    EXPECT_EQ(text->m_FontSize, 24);
    EXPECT_EQ(text->m_Alignment, TextAnchor::MiddleCenter);
    EXPECT_EQ(text->m_HorizontalOverflow, HorizontalWrapMode::Overflow);

    // Layout from the archive data: two rows of 80, spacing 4, padding 3 + 4.
    m_Canvas->UpdateCanvas();
    // The fitter replaces the height of 0 from the data with the preferred one: 3 + 80 + 4 + 80 +
    // 4 = 171. The 80 comes from each row's LayoutElement.
    EXPECT_FLOAT_EQ(RectTransform::Of(content)->Size().y, 3 + 80 + 4 + 80 + 4);

    auto* drop = panel->FindChild("Dropdown_Title")->GetComponent<Dropdown>();
    // An option may be a plain string or an object with a "text" entry; the data uses one of each,
    // and both must arrive.
    ASSERT_EQ(drop->m_Options.size(), 2u);
    EXPECT_EQ(drop->m_Options[1].text, "一分部");
    EXPECT_FALSE(drop->Interactable());
    // A frame is stepped before the caption is read; it then shows option 1, the value given in
    // the data.
    StepFrames(1);
    EXPECT_EQ(panel->FindPath("Dropdown_Title/Label")->GetComponent<Text>()->GetText(), "一分部");

    auto* line = panel->FindChild("LineRenderer_Line")->GetComponent<UIPolyline>();
    EXPECT_EQ(line->m_BezierMode, UIPolyline::BezierMode::Basic);
    // Four points make one curve, and 8 segments give 1 + 8 = 9 points to draw.
    EXPECT_EQ(line->DrawnPoints().size(), 9u);
    EXPECT_FLOAT_EQ(line->m_LineThickness, 3);
}

} // namespace
} // namespace orvex::test
