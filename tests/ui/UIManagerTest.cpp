/*
 * Checks how UIManager loads, binds, layers, hides, closes and reopens panels, using probe panels
 * that write their lifecycle calls to a global list. OpenUI asks the test loader for a template by
 * name and nothing more happens until the test calls Finish, FinishAll or Fail, so the loading
 * state can be examined at leisure. On completion the panel class is looked up by the same name,
 * its fields are bound to nodes, and its hooks run. A panel name is therefore absent, loading or
 * open, and the tests walk through the moves between these states. UI() and UIManager::Instance()
 * build the root on demand, while UIManager::Existing() does not.
 */
#include <ui/UITestSupport.h>

#include <engine/gui/Canvas.h>
#include <engine/gui/Graphic.h>
#include <engine/gui/RectTransform.h>
#include <engine/gui/Selectable.h>
#include <engine/render/RenderComponents.h>
#include <framework/ui/GraphicRaycaster.h>
#include <framework/ui/UIMgr.h>

namespace orvex::test {
namespace {

// What the probe panels did, in order; panels are destroyed on close, so it lives outside.
std::vector<std::string> g_Calls;

// The number ends up in the recorded calls ("Open 2"), which shows whose data reached the panel.
struct ProbeData : UIPanelData {
    static constexpr std::string_view kTypeName = "ProbeData";
    using BodyBase = UIPanelData;
    int value = 0;
};

class UI_Probe : public UIPanel {
    ORVEX_COMPONENT_NOCLONE(UI_Probe)
public:
    Ref<Text> Text_Title;
    Ref<Text> Title_ByPath;
    Ref<Image> Image_Plain;
    Ref<Button> Button_Edit;
    Ref<Toggle> Toggle_Edit;
    // The body of the latest open, kept so that a test can check it is the same object and not
    // just an equal one.
    Body lastOpen;

    // Each row ties a field to the node of the same name, or to a path. A matcher adds a state for
    // a named mode: under "ReadOnly" the button's node is switched off, while the toggle stays
    // visible but cannot be used. The table is a function-local static, built once on first use.
    static const BindingTable& BindingFields() {
        static const BindingTable t = {
            ORVEX_BIND(UI_Probe, Text_Title),
            ORVEX_BIND_PATH(UI_Probe, Title_ByPath, "Top/Title"),
            ORVEX_BIND(UI_Probe, Image_Plain),
            ORVEX_BIND(UI_Probe, Button_Edit).Matcher("ReadOnly", false, MatcherApplyType::Active),
            ORVEX_BIND(UI_Probe, Toggle_Edit)
                .Matcher("ReadOnly", false, MatcherApplyType::Interactive),
        };
        return t;
    }

protected:
    // Gives "-" for an empty body as well as for data of another kind.
    static std::string Tag(const Body& b) {
        auto* d = b.As<ProbeData>();
        return d ? std::to_string(d->value) : "-";
    }
    void OnInit(const Body& d) override { g_Calls.push_back("Init " + Tag(d)); }
    void RegisterUIEvent() override { g_Calls.push_back("RegisterUIEvent"); }
    void OnOpen(const Body& d) override {
        lastOpen = d;
        g_Calls.push_back("Open " + Tag(d));
    }
    void OnClose() override { g_Calls.push_back("Close"); }
    void ClearUIComponents() override { g_Calls.push_back("Clear"); }
};

// A panel whose template lacks one of its fields' nodes.
class UI_Broken : public UIPanel {
    ORVEX_COMPONENT_NOCLONE(UI_Broken)
public:
    Ref<Text> Text_Missing;
    Ref<Text> Text_Here;
    // The row that cannot be bound comes first, so a bound Text_Here proves that binding went on
    // after the failure.
    static const BindingTable& BindingFields() {
        static const BindingTable t = {ORVEX_BIND(UI_Broken, Text_Missing),
                                       ORVEX_BIND(UI_Broken, Text_Here)};
        return t;
    }

protected:
    void OnClose() override {}
};

// Returns the new node so that calls can be nested: the inner call makes the parent, the outer one
// its child.
Node* Child(World& w, Node* parent, const char* name, bool active = true) {
    Node* n = w.CreateNode(name, parent);
    n->AddComponent<RectTransform>();
    n->SetActive(active);
    return n;
}

// UI_Probe
//   Top/Title (Text)
//   Deep (inactive)/Text_Title (Text)   first "Text_Title" depth first
//   Other/Text_Title (Text)
//   Image_Plain (no Image), Button_Edit (Button), Toggle_Edit (Toggle)
Node* BuildProbe(World& w) {
    Node* root = w.CreateNode("UI_Probe");
    root->AddComponent<RectTransform>();
    Child(w, Child(w, root, "Top"), "Title")->AddComponent<Text>();
    // Must be created before Other, since child order decides which Text_Title is found first. Its
    // parent is inactive to show that the search does not skip such nodes.
    Child(w, Child(w, root, "Deep", false), "Text_Title")->AddComponent<Text>();
    Child(w, Child(w, root, "Other"), "Text_Title")->AddComponent<Text>();
    Child(w, root, "Image_Plain");
    Child(w, root, "Button_Edit")->AddComponent<Button>();
    Child(w, root, "Toggle_Edit")->AddComponent<Toggle>();
    // An offset other than zero, so that a test can tell whether moving the panel under a layer
    // keeps its local position.
    root->GetTransform().SetLocalPosition({5, 6, 0});
    return root;
}

class UIManagerTest : public UIFixture {
protected:
    UIManagerTest() {
        // The list is global and would otherwise still hold the previous test's calls.
        g_Calls.clear();
        // Panels are created by name, so a class has to be in the registry before its template
        // finishes loading.
        ComponentClassRegistry::Register<UI_Probe>();
        ComponentClassRegistry::Register<UI_Broken>();
        m_Loader->builders["UI_Probe"] = &BuildProbe;
        m_Loader->builders["UI_Broken"] = [](World& w) {
            Node* root = w.CreateNode("UI_Broken");
            Child(w, root, "Text_Here")->AddComponent<Text>();
            return root;
        };
    }
    // Makes a new object on each call, so SameAs tells two bodies apart even when their numbers
    // are equal.
    static Body Data(int v) {
        auto d = std::make_shared<ProbeData>();
        d->value = v;
        return Body(d);
    }
    // Null while the panel is loading or closed. It goes through UI(), so calling it builds the
    // root if there is none.
    UI_Probe* Probe() { return dynamic_cast<UI_Probe*>(UI().GetUI("UI_Probe")); }
};

TEST_F(UIManagerTest, UIRootIsBuiltInWithLayersCameraAndCanvas) {
    UIManager& ui = UI();
    EXPECT_EQ(UIManager::Instance(), &ui);
    Node* root = ui.GetNode();
    EXPECT_EQ(root->Name(), "UIRoot");
    const std::vector<std::string> layers = {"Bg",    "AnimationUnder", "Common", "AnimationOn",
                                             "PopUI", "Const",          "Toast",  "Forward"};
    for (size_t i = 0; i < layers.size(); ++i) EXPECT_EQ(root->Child(i)->Name(), layers[i]);
    EXPECT_EQ(ui.LevelNode(UILevel::Toast), root->FindChild("Toast"));
    // The enum value and the node have different names here, so the level is mapped to its node
    // and not looked up by its own name.
    EXPECT_EQ(ui.LevelNode(UILevel::AnimationUnderPage), root->FindChild("AnimationUnder"));
    // Guide has no layer node; a panel opened at that level is not moved under one.
    EXPECT_EQ(ui.LevelNode(UILevel::Guide), nullptr);
    ASSERT_TRUE(ui.UICamera());
    EXPECT_EQ(ui.UICamera()->GetNode()->Name(), "UICamera");
    EXPECT_EQ(ui.RootCanvas(), root->GetComponent<Canvas>());
    EXPECT_TRUE(ui.RootGraphicRaycaster());

    UIMgr::SetResolution(1334, 750, 1.0f);
    EXPECT_EQ(ui.RootCanvasScaler()->m_ReferenceResolution, Vec2(1334, 750));
    EXPECT_FLOAT_EQ(ui.RootCanvasScaler()->m_MatchWidthOrHeight, 1.0f);

    // Kept across scene changes.
    world().UnloadScene();
    // A frame is run so that anything the unload leaves for later has happened before the root is
    // looked for.
    StepFrames(1);
    EXPECT_EQ(UIManager::Instance(), &ui);
}

TEST_F(UIManagerTest, MissingUIRootIsLoggedAndGivesNoManager) {
    // Replaces the built-in root with nothing, which makes the next Instance() call fail to build
    // it.
    UIResources::Register("UIRoot", nullptr);
    EXPECT_EQ(UIManager::Instance(), nullptr);
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "Load UIRoot form resources failed!"));
    UIMgr::OpenPanel("UI_Probe"); // no manager: nothing happens, nothing crashes
    EXPECT_TRUE(m_Loader->requested.empty());
}

TEST_F(UIManagerTest, FindingHidingAndClosingWithoutARootBuildNone) {
    EXPECT_EQ(UIMgr::GetPanel("UI_Probe"), nullptr);
    UIMgr::HidePanel("UI_Probe");
    UIMgr::ClosePanel("UI_Probe");
    UIMgr::ClosePanel<UI_Probe>();
    UIMgr::CloseAllPanel();
    // Asked through Existing(), because Instance() would build the root whose absence is being
    // checked.
    EXPECT_EQ(UIManager::Existing(), nullptr);
    EXPECT_EQ(world().Find("UIRoot"), nullptr);

    // Opening builds the root; closing then reaches it.
    UIMgr::OpenPanel<UI_Probe>(Data(1), UILevel::Common);
    ASSERT_TRUE(UIManager::Existing());
    // The loader has not finished, so this closes a panel that is still loading; it must end up
    // neither open nor loading.
    UIMgr::ClosePanel<UI_Probe>();
    EXPECT_FALSE(UIManager::Existing()->IsOpen("UI_Probe"));
    EXPECT_FALSE(UIManager::Existing()->IsLoading("UI_Probe"));
}

TEST_F(UIManagerTest, SecondOpenWhileLoadingIsDroppedAndTheFirstDataWins) {
    int loaded1 = 0, loaded2 = 0;
    // Kept in a variable because the check further down compares identity with this very body.
    Body d1 = Data(1);
    UI().OpenUI("UI_Probe", d1, UILevel::Toast, [&](IPanel*) { ++loaded1; });
    UI().OpenUI("UI_Probe", Data(2), UILevel::Toast, [&](IPanel*) { ++loaded2; });
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "UI panel is loading! UI_Probe"));
    EXPECT_EQ(m_Loader->requested.size(), 1u);
    EXPECT_TRUE(UI().IsLoading("UI_Probe"));

    ASSERT_TRUE(m_Loader->Finish(world(), "UI_Probe"));
    // The order is part of the contract: data is handed to OnInit first, events are registered
    // next, and OnOpen comes last.
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"Init 1", "RegisterUIEvent", "Open 1"}));
    EXPECT_EQ(loaded1, 1);
    // The second open is dropped, not queued, so its callback does not run even after the load has
    // finished.
    EXPECT_EQ(loaded2, 0);
    EXPECT_FALSE(UI().IsLoading("UI_Probe"));
    ASSERT_TRUE(Probe());
    EXPECT_TRUE(Probe()->UIData().SameAs(d1));
    EXPECT_EQ(Probe()->PanelInfo()->Level, UILevel::Toast);
    EXPECT_EQ(Probe()->PanelInfo()->PanelName, "UI_Probe");
    // Under the Toast layer, its local placement kept.
    EXPECT_EQ(Probe()->GetNode()->Parent(), UI().LevelNode(UILevel::Toast));
    EXPECT_EQ(Probe()->GetNode()->GetTransform().LocalPosition(), Vec3(5, 6, 0));
}

TEST_F(UIManagerTest, OpeningAnOpenPanelOnlyOpensItAndKeepsItsLayer) {
    UI().OpenUI("UI_Probe", Data(1), UILevel::PopUI);
    m_Loader->FinishAll(world());
    g_Calls.clear();
    IPanel* seen = nullptr;
    UI().OpenUI("UI_Probe", Data(2), UILevel::Common, [&](IPanel* p) { seen = p; });
    // An open panel is not initialised again, so its events are not registered twice. The callback
    // still runs, at once and with the existing panel.
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"Open 2"}));
    EXPECT_EQ(seen, Probe());
    EXPECT_EQ(Probe()->GetNode()->Parent(), UI().LevelNode(UILevel::PopUI));
    EXPECT_EQ(m_Loader->requested.size(), 1u);

    // CreateUI of an open panel moves it and initialises it again.
    UI().CreateUI("UI_Probe", Data(3), nullptr, nullptr, UILevel::Forward);
    EXPECT_EQ(Probe()->GetNode()->Parent(), UI().LevelNode(UILevel::Forward));
    // CreateUI stops before OnOpen; otherwise the last entry would be "Open 3".
    EXPECT_EQ(g_Calls.back(), "RegisterUIEvent");
}

TEST_F(UIManagerTest, ClosingALoadingPanelCancelsItAndNoCallbackRuns) {
    int loaded = 0, failed = 0;
    UI().OpenUI(
        "UI_Probe", Data(1), UILevel::Common, [&](IPanel*) { ++loaded; }, [&] { ++failed; });
    UI().CloseUI("UI_Probe");
    EXPECT_EQ(m_Loader->cancelCount, 1);
    EXPECT_FALSE(UI().IsLoading("UI_Probe"));
    // The cancelled request must not be delivered here, or a closed panel would appear after all.
    m_Loader->FinishAll(world());
    // Neither count can go below zero, so a zero sum means that neither callback ran.
    EXPECT_EQ(loaded + failed, 0);
    EXPECT_TRUE(g_Calls.empty());
    EXPECT_FALSE(UI().IsOpen("UI_Probe"));

    // Absent again: the next open loads anew.
    UI().OpenUI("UI_Probe", Data(2));
    EXPECT_EQ(m_Loader->requested.size(), 2u);
    m_Loader->FinishAll(world());
    EXPECT_EQ(g_Calls.back(), "Open 2");
}

TEST_F(UIManagerTest, CloseDestroysThePanelAndReopeningMakesANewOne) {
    Body d1 = Data(1);
    UI().OpenUI("UI_Probe", d1, UILevel::Common);
    m_Loader->FinishAll(world());
    // A Ref and not a plain pointer: it turns false when the panel is destroyed, which is checked
    // below.
    Ref<UI_Probe> first = Probe();
    // Held separately so that it can be read after the panel is gone.
    auto info = first->PanelInfo();
    int closed = 0;
    first->OnClosed([&] { ++closed; });
    g_Calls.clear();

    first->CloseSelf();
    // OnClose runs before the components are cleared, so a panel can still use its bound fields
    // while closing.
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"Close", "Clear"}));
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(first);
    EXPECT_FALSE(UI().IsOpen("UI_Probe"));
    EXPECT_TRUE(info->UIData.SameAs(d1)); // the data is kept in the panel info

    UI().OpenUI("UI_Probe", Data(2), UILevel::Common);
    m_Loader->FinishAll(world());
    EXPECT_EQ(m_Loader->requested.size(), 2u);
    ASSERT_TRUE(Probe());
    EXPECT_EQ(g_Calls.back(), "Open 2");
    // The one-shot close callback went with the first close.
    UI().CloseUI("UI_Probe");
    // The new panel never had this callback, and the old one has already run it once.
    EXPECT_EQ(closed, 1);
}

TEST_F(UIManagerTest, HideAndShowKeepThePanelOpen) {
    UI().OpenUI("UI_Probe");
    m_Loader->FinishAll(world());
    UIMgr::HidePanel("UI_Probe");
    // Hiding just switches the node off; the panel keeps its entry, which is why IsOpen stays
    // true.
    EXPECT_FALSE(Probe()->GetNode()->ActiveSelf());
    EXPECT_TRUE(UI().IsOpen("UI_Probe"));
    UI().ShowUI("UI_Probe");
    EXPECT_TRUE(Probe()->GetNode()->ActiveSelf());
    UIMgr::HidePanel("UI_Nothing"); // not open: nothing
}

TEST_F(UIManagerTest, FieldsBindByNameDepthFirstOrByPath) {
    UI().OpenUI("UI_Probe");
    m_Loader->FinishAll(world());
    UI_Probe* p = Probe();
    Node* root = p->GetNode();
    // Two nodes carry this name. Depth-first order reaches the one under Deep first, although that
    // parent is inactive.
    EXPECT_EQ(p->Text_Title.Get(), root->FindPath("Deep/Text_Title")->GetComponent<Text>());
    EXPECT_EQ(p->Title_ByPath.Get(), root->FindPath("Top/Title")->GetComponent<Text>());
    // The node exists but has no image: left empty, silently.
    EXPECT_FALSE(p->Image_Plain);
    EXPECT_EQ(m_Log.CountLevel(LogLevel::Error), 0u);
    // No matchers set: controls as the template made them.
    EXPECT_TRUE(p->Button_Edit->GetNode()->ActiveSelf());
    EXPECT_TRUE(p->Toggle_Edit->Interactable());
}

TEST_F(UIManagerTest, AMissingFieldNodeIsLoggedAndBindingGoesOn) {
    UI_Broken* panel = nullptr;
    // The typed form takes the name from the class and hands the callback the panel already cast.
    UI().OpenUI<UI_Broken>({}, UILevel::Common, [&](UI_Broken* p) { panel = p; });
    m_Loader->FinishAll(world());
    ASSERT_TRUE(panel);
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "Can not find component node : Text_Missing"));
    EXPECT_FALSE(panel->Text_Missing);
    EXPECT_TRUE(panel->Text_Here);
    EXPECT_EQ(UI().GetUI<UI_Broken>(), panel);
}

// The three cases fail at different points: no class under that name, a registered class that is
// still refused, and the load itself. Each must run the fail callback exactly once and leave the
// name neither loading nor open.
TEST_F(UIManagerTest, FailuresRunTheFailCallbackAndLeaveTheNameAbsent) {
    struct Case {
        const char* name;
        bool loadFails;
        const char* error; // null: nothing logged here
    } cases[] = {
        {"UI_Nobody", false, "Type is not found! UI_Nobody"},
        {"UIBind", false, "Type UIBind is not found!"},
        {"UI_Probe", true, nullptr},
    };
    // Registered so that the name passes the first lookup and is turned down later, with a message
    // of its own.
    ComponentClassRegistry::Register<UIBind>();
    m_Loader->builders["UI_Nobody"] =
        m_Loader->builders["UIBind"] = [](World& w) { return w.CreateNode("T"); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, as the last one expects no errors at all and would otherwise see
        // those of the cases before it.
        m_Log.Clear();
        int loaded = 0, failed = 0;
        UI().OpenUI(
            c.name, {}, UILevel::Common, [&](IPanel*) { ++loaded; }, [&] { ++failed; });
        if (c.loadFails) m_Loader->Fail(world(), c.name);
        else m_Loader->Finish(world(), c.name);
        EXPECT_EQ(loaded, 0);
        EXPECT_EQ(failed, 1);
        EXPECT_FALSE(UI().IsLoading(c.name));
        EXPECT_FALSE(UI().IsOpen(c.name));
        if (c.error) EXPECT_TRUE(m_Log.Contains(LogLevel::Error, c.error));
        else EXPECT_EQ(m_Log.CountLevel(LogLevel::Error), 0u);
    }
    // The registry outlives the test, so the extra entry is taken out again.
    ComponentClassRegistry::Remove("UIBind");
}

TEST_F(UIManagerTest, MatchersApplyTheFirstAcceptedName) {
    // No row in the table accepts "Other", so it is passed over and "ReadOnly" applies. The names
    // are set before the panel opens, in time for its binding.
    UI().SetMatchers({"Other", "ReadOnly"});
    UI().OpenUI("UI_Probe");
    m_Loader->FinishAll(world());
    EXPECT_FALSE(Probe()->Button_Edit->GetNode()->ActiveSelf());
    // The difference between the two kinds: the toggle's node stays active and just stops
    // reacting, while the button's node is off.
    EXPECT_TRUE(Probe()->Toggle_Edit->GetNode()->ActiveSelf());
    EXPECT_FALSE(Probe()->Toggle_Edit->Interactable());
}

TEST_F(UIManagerTest, BackReopensThePushedPanelWithItsDataAndLevel) {
    Body a = Data(7);
    UI().OpenUI("UI_Probe", a, UILevel::PopUI);
    m_Loader->FinishAll(world());
    // Push remembers the panel with its data and level, then closes it.
    UI().Push<UI_Probe>();
    EXPECT_EQ(UI().BackStackCount(), 1u);
    EXPECT_FALSE(UI().IsOpen("UI_Probe"));

    UI().OpenUI<UI_Broken>();
    m_Loader->FinishAll(world());
    // Closes UI_Broken and takes the pushed entry off the stack to open it again.
    UI().GetUI<UI_Broken>()->Back();
    EXPECT_FALSE(UI().IsOpen("UI_Broken"));
    EXPECT_EQ(UI().BackStackCount(), 0u);
    // The pushed panel was destroyed on closing, so going back starts a new load that has to be
    // finished too.
    m_Loader->FinishAll(world());
    ASSERT_TRUE(Probe());
    // The reopened panel gets the original body itself, not a copy or an empty one.
    EXPECT_TRUE(Probe()->lastOpen.SameAs(a));
    EXPECT_EQ(Probe()->GetNode()->Parent(), UI().LevelNode(UILevel::PopUI));

    // Back with an empty stack keeps the current panel.
    UI().Back("UI_Probe");
    EXPECT_TRUE(UI().IsOpen("UI_Probe"));
}

TEST_F(UIManagerTest, CloseAllCancelsLoadsAndDestroysPanelsWithoutClosing) {
    UI().OpenUI("UI_Probe");
    m_Loader->FinishAll(world());
    Ref<UI_Probe> probe = Probe();
    UI().OpenUI<UI_Broken>();
    // Cleared once the probe is open, so the list below holds just what CloseAllPanel causes.
    g_Calls.clear();
    UIMgr::CloseAllPanel();
    // UI_Broken was still loading, so it accounts for the one cancel; the probe was open and is
    // destroyed instead.
    EXPECT_EQ(m_Loader->cancelCount, 1);
    EXPECT_FALSE(probe);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"Clear"})); // destroyed, not closed
    EXPECT_FALSE(UI().IsOpen("UI_Probe"));
    EXPECT_FALSE(UI().IsLoading("UI_Broken"));
}

TEST_F(UIManagerTest, GuideLevelLeavesThePanelWhereTheLoaderPutIt) {
    UI().OpenUI("UI_Probe", {}, UILevel::Guide);
    m_Loader->FinishAll(world());
    // The builder made the root without a parent, and with no Guide layer to move it to it stays
    // that way.
    EXPECT_EQ(Probe()->GetNode()->Parent(), nullptr);
}

TEST_F(UIManagerTest, BindingASceneComponentAndFindingSingletons) {
    Node* node = BuildProbe(world());
    // Adds the panel class to a node built by hand and binds its fields, with no loader or manager
    // involved.
    auto* p = XCommonUtility::BindComponentAutomatically<UI_Probe>(node);
    EXPECT_EQ(p, node->GetComponent<UI_Probe>());
    EXPECT_TRUE(p->Title_ByPath);
    EXPECT_EQ(XCommonUtility::BindComponentAutomatically<UI_Probe>(nullptr), nullptr);
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "Target object is null!"));
    // The cast picks the overload that takes a class; a bare nullptr would not say which type is
    // meant.
    EXPECT_EQ(XCommonUtilityExtends::BindComponentAutomatically(
                  node, static_cast<const ComponentClass*>(nullptr)),
              nullptr);
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "Target type is null!"));

    // No UIBind exists yet, so the first call makes a node named after the class. The second call
    // finds that one and returns it.
    auto* s = XCommonUtility::GetComponentSingleton<UIBind>();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetNode()->Name(), "UIBind");
    EXPECT_EQ(XCommonUtility::GetComponentSingleton<UIBind>(), s);
}

} // namespace
} // namespace orvex::test
