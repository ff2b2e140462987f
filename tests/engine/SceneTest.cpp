/*
 * Drives the scene world through node creation, activation, frames, destruction, unloading,
 * lookup, cloning and reparenting, and checks what can be seen from outside. Recorder components
 * append "tag:callback" strings through g_Events, which the SceneTest fixture points at its own
 * list for the length of a test. Tests change nodes through world(), advance time with StepFrames,
 * then compare the list or the node state. Some effects are expected at once and others only after
 * a frame, so the place of each StepFrames call matters.
 */
#include <engine/scene/World.h>
#include <support/TestSupport.h>

#include <string>
#include <vector>

namespace orvex {

namespace {
// Borrowed pointer to the running fixture's list; null means callbacks are not logged.
std::vector<std::string>* g_Events = nullptr;

class Recorder : public Component {
    ORVEX_COMPONENT(Recorder)
public:
    std::string tag = "r";
    Ref<Node> target; // remapped into a cloned subtree
    int updates = 0;

    // The map leads from original nodes to their copies. A target missing from it lies outside the
    // cloned subtree and is left as it is.
    void OnCloned(const CloneMap& map) override {
        auto it = map.find(target.Get());
        if (it != map.end()) target = it->second;
    }

protected:
    void Say(const char* what) {
        if (g_Events) g_Events->push_back(tag + ":" + what);
    }
    void Awake() override { Say("Awake"); }
    void OnEnable() override { Say("OnEnable"); }
    void Start() override { Say("Start"); }
    void Update() override {
        // Counted apart from the log, so a test can check updates without reading events.
        ++updates;
        Say("Update");
    }
    void LateUpdate() override { Say("LateUpdate"); }
    void OnDisable() override { Say("OnDisable"); }
    void OnDestroy() override { Say("OnDestroy"); }
};

// Destroys a node from inside its own per-frame step.
class SelfDestroyer : public Component {
    ORVEX_COMPONENT_NOCLONE(SelfDestroyer)
protected:
    // The node goes away while its own component is still on the call stack, so the world must not
    // free it here.
    void Update() override { GetWorld()->Destroy(GetNode()); }
};
} // namespace

class SceneTest : public test::WorldFixture {
protected:
    SceneTest() { g_Events = &events; }
    // Runs before the events member and the base fixture are torn down, so a callback fired during
    // that teardown finds null and not a dead vector.
    ~SceneTest() override { g_Events = nullptr; }
    std::vector<std::string> events;
};

TEST_F(SceneTest, LifecycleRunsInEngineOrder) {
    Node* n = world().CreateNode("A");
    n->AddComponent<Recorder>();
    // Awake and OnEnable come from AddComponent itself, since the node is active; Start waits for
    // the first frame.
    EXPECT_EQ(events, (std::vector<std::string>{"r:Awake", "r:OnEnable"}));
    StepFrames(1);
    EXPECT_EQ(events, (std::vector<std::string>{"r:Awake", "r:OnEnable", "r:Start", "r:Update",
                                                "r:LateUpdate"}));
    events.clear();
    // Disabling first means the later Destroy adds only OnDestroy, with no second OnDisable, and
    // the frame between them logs no update.
    n->SetActive(false);
    StepFrames(1);
    world().Destroy(n);
    EXPECT_EQ(events, (std::vector<std::string>{"r:OnDisable", "r:OnDestroy"}));
}

TEST_F(SceneTest, InactiveNodesAwakeOnFirstActivation) {
    Node* parent = world().CreateNode("P");
    parent->SetActive(false);
    // The child's own flag is left alone; it is inactive only through its parent.
    Node* child = world().CreateNode("C", parent);
    auto* rec = child->AddComponent<Recorder>();
    StepFrames(2);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(child->ActiveInHierarchy());
    parent->SetActive(true);
    // Both callbacks run inside SetActive, before another frame is stepped.
    EXPECT_EQ(events, (std::vector<std::string>{"r:Awake", "r:OnEnable"}));
    StepFrames(1);
    // Three frames have passed by now, but the two spent inactive do not count.
    EXPECT_EQ(rec->updates, 1);
}

TEST_F(SceneTest, DestroyedObjectsReadAsEmptyEverywhere) {
    Node* n = world().CreateNode("A");
    Node* child = world().CreateNode("B", n);
    auto* rec = child->AddComponent<Recorder>();
    Ref<Node> nodeRef(n), childRef(child);
    Ref<Recorder> compRef(rec);
    // Takes the child and its component along; the refs must read empty right away, before the
    // frame ends.
    world().Destroy(n);
    EXPECT_FALSE(nodeRef);
    EXPECT_FALSE(childRef);
    EXPECT_FALSE(compRef);
    EXPECT_TRUE(compRef.WasDestroyed());
    EXPECT_EQ(world().Find("A"), nullptr);
    StepFrames(1); // memory goes at the end of the frame; refs stay safe
    EXPECT_FALSE(compRef);
}

TEST_F(SceneTest, DestroyingFromInsideUpdateIsSafe) {
    for (int i = 0; i < 5; ++i)
        world().CreateNode("N" + std::to_string(i))->AddComponent<SelfDestroyer>();
    // Five separate roots remove themselves, so the set of nodes changes while the world is
    // stepping through it.
    StepFrames(2);
    EXPECT_EQ(world().Roots().size(), 0u);
}

TEST_F(SceneTest, PersistentNodesSurviveSceneUnload) {
    Node* keep = world().CreateNode("Keep");
    Node* keepChild = world().CreateNode("Child", keep);
    world().DontDestroyOnLoad(keepChild); // marks its root
    Node* drop = world().CreateNode("Drop");
    Ref<Node> dropRef(drop);
    world().UnloadScene();
    EXPECT_FALSE(dropRef);
    // Only the child was passed in, yet the root survives as the same object.
    EXPECT_EQ(world().Find("Keep"), keep);
    EXPECT_TRUE(world().IsPersistent(keepChild));
}

TEST_F(SceneTest, LookupByNameAndPath) {
    Node* root = world().CreateNode("UIRoot");
    Node* common = world().CreateNode("Common", root);
    Node* panel = world().CreateNode("UI_Loading", common);
    Node* hidden = world().CreateNode("Hidden", panel);
    hidden->SetActive(false);
    // The path is relative to the node it is called on and leaves out that node's own name.
    EXPECT_EQ(root->FindPath("Common/UI_Loading"), panel);
    EXPECT_EQ(root->FindPath("Common/Missing"), nullptr);
    EXPECT_EQ(root->FindPath(""), nullptr);
    EXPECT_EQ(root->FindDescendant("Hidden"), hidden);
    EXPECT_EQ(world().Find("UIRoot/Common/UI_Loading"), panel);
    // A bare name also matches a nested node, not just a root.
    EXPECT_EQ(world().Find("UI_Loading"), panel);
    EXPECT_EQ(world().Find("Hidden"), nullptr); // inactive nodes are not found
    EXPECT_EQ(world().FindAny("Hidden"), hidden);
    EXPECT_EQ(hidden->Path(), "UIRoot/Common/UI_Loading/Hidden");
}

TEST_F(SceneTest, CloneCopiesComponentsAndRemapsInnerReferences) {
    Node* src = world().CreateNode("Template");
    Node* inner = world().CreateNode("Inner", src);
    Node* outside = world().CreateNode("Outside");
    inner->SetLayer(9);
    inner->GetTransform().SetLocalPosition(Vec3(1, 2, 3));
    auto* a = src->AddComponent<Recorder>();
    a->tag = "a";
    // One reference points inside the template and the other outside it, to cover both branches of
    // OnCloned.
    a->target = inner;
    auto* b = inner->AddComponent<Recorder>();
    b->tag = "b";
    b->target = outside;
    // Drops what the originals logged. They awoke with the default tag "r", as their tags were set
    // after AddComponent, so "a:Awake" below also proves that the tag was copied before Awake ran.
    events.clear();

    Node* copy = world().Instantiate(*src);
    EXPECT_EQ(copy->Name(), "Template(Clone)");
    // Only the top node gets the "(Clone)" suffix; inner nodes keep their names.
    Node* copyInner = copy->FindChild("Inner");
    ASSERT_NE(copyInner, nullptr);
    EXPECT_EQ(copyInner->Layer(), 9);
    EXPECT_EQ(copyInner->GetTransform().LocalPosition(), Vec3(1, 2, 3));
    auto* ca = copy->GetComponent<Recorder>();
    auto* cb = copyInner->GetComponent<Recorder>();
    ASSERT_TRUE(ca && cb);
    EXPECT_EQ(ca->tag, "a");
    EXPECT_EQ(ca->target.Get(), copyInner); // inside the subtree: remapped
    EXPECT_EQ(cb->target.Get(), outside);   // outside: kept
    // The copies awake once, after everything is in place.
    EXPECT_EQ(std::count(events.begin(), events.end(), "a:Awake"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "b:Awake"), 1);
}

TEST_F(SceneTest, ReparentingKeepsWorldOrLocalPlacement) {
    Node* parent = world().CreateNode("P");
    parent->GetTransform().SetPosition(Vec3(10, 0, 0));
    parent->GetTransform().SetEulerAngles(Vec3(0, 90, 0));
    Node* a = world().CreateNode("A");
    a->GetTransform().SetPosition(Vec3(0, 0, 5));
    // With true the world position is kept and the local one is recomputed under the moved, turned
    // parent, hence the tolerance for rounding in the check.
    a->SetParent(parent, true);
    EXPECT_NEAR(glm::distance(a->GetTransform().Position(), Vec3(0, 0, 5)), 0.0f, 1e-4f);

    Node* b = world().CreateNode("B");
    b->GetTransform().SetPosition(Vec3(0, 0, 5));
    // With false the local values are kept, so the node moves in the world.
    b->SetParent(parent, false);
    EXPECT_EQ(b->GetTransform().LocalPosition(), Vec3(0, 0, 5));
    // Local (0,0,5) under a parent turned 90 degrees about Y lands at +X 5 from it.
    EXPECT_NEAR(glm::distance(b->GetTransform().Position(), Vec3(15, 0, 0)), 0.0f, 1e-4f);

    a->SetParent(a, true); // refused: a node cannot hold itself
    EXPECT_EQ(a->Parent(), parent);
    // The node a is already a child of parent, so parent must stay a root.
    parent->SetParent(a, true); // refused: would make a cycle
    EXPECT_EQ(parent->Parent(), nullptr);
}

TEST_F(SceneTest, SiblingOrderCanBeChanged) {
    Node* p = world().CreateNode("P");
    Node* a = world().CreateNode("a", p);
    Node* b = world().CreateNode("b", p);
    Node* c = world().CreateNode("c", p);
    // The order goes from a, b, c to c, a, b; moving a to the end then gives c, b, a, which leaves
    // b at index 1.
    c->SetAsFirstSibling();
    EXPECT_EQ(p->Child(0), c);
    a->SetAsLastSibling();
    EXPECT_EQ(p->Child(2), a);
    EXPECT_EQ(b->SiblingIndex(), 1);
}

} // namespace orvex
