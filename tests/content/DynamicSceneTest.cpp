/*
 * Takes a DynamicSceneManager through its cycle: Initialize builds placeholders from scene
 * configurations and sorts them into a grid of square blocks, Refresh shows the blocks around a
 * position and unloads those left behind, and Reset clears the way for the next Initialize. Tests
 * built on InitCached have their placeholders before Initialize returns; those that fetch
 * configurations or models through the asset loader run frames until the work settles. A test
 * keeps one manager across its steps, so each step starts from the state the last one left.
 */
#include <content/StreamingTestSupport.h>
#include <engine/archive/ArchiveManager.h>

#include <content/DynamicSceneManager.h>
#include <content/DynamicSceneObject.h>
#include <engine/scene/Node.h>

namespace orvex::test {
namespace {

using StreamingTest = StreamingFixture;

// The smallest coordinate is divided by the block size of 2000 and cut toward zero, then one block
// is taken off. For -2500 that is -1, less one is -2, so the base is -4000; rounding down would
// give -6000. The length runs to the block of the largest coordinate: 100 cuts to 0, and -2 to 0
// makes 3 blocks.
TEST_F(StreamingTest, GridCutsTowardZeroWithASpareBlockBefore) {
    struct Case {
        std::vector<float> xs;
        float baseX;
        int lengthX;
        std::vector<int> blocks; // block of each placeholder, in order
    } cases[] = {
        {{500, 4500}, -2000, 4, {1, 3}},
        {{-500, 1500}, -2000, 2, {0, 1}},
        {{-2500, 100}, -4000, 3, {0, 2}},
        {{1999, 2000}, -2000, 3, {1, 2}},
    };
    for (const Case& c : cases) {
        std::vector<Vec3> positions;
        // z is 500 throughout, so that axis comes out the same in each case: 2 blocks, with the
        // placeholders in (500 + 2000) / 2000 = 1.
        for (float x : c.xs) positions.push_back(Vec3(x, 0, 500));
        auto objects = InitCached({MakeSceneConfig(positions)});
        EXPECT_EQ(m_Manager->AxisBaseOffset().x, c.baseX) << c.xs[0];
        EXPECT_EQ(m_Manager->LengthX(), c.lengthX) << c.xs[0];
        EXPECT_EQ(m_Manager->LengthZ(), 2);
        for (size_t i = 0; i < objects.size(); ++i) {
            auto block = m_Manager->BlockObjects(c.blocks[i], 1);
            EXPECT_NE(std::find(block.begin(), block.end(), objects[i]), block.end())
                << c.xs[i] << " in block " << c.blocks[i];
        }
        // A loaded manager refuses Initialize, and the cases all reuse the name config_0.
        m_Manager->Reset(true);
    }
}

TEST_F(StreamingTest, CachedConfigurationsBuildBeforeInitializeReturns) {
    auto config = MakeSceneConfig({Vec3(10, 0, 20)});
    config->rootPosition = Vec3(100, 0, 0); // ignored: no root rotation
    PointDataGroup& points = config->arrayPointDataGroup.emplace_back();
    points.pointRootName = "Points";
    points.pointRootPosition = Vec3(0, 5, 0);
    points.arrayPointData.push_back({"Gate", Vec3(1, 0, 0)});
    auto objects = InitCached({config});
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(m_Manager->State(), LoadingState::Loaded);
    Node* root = m_Manager->GetRootObject("config_0");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetTransform().Position(), Vec3(0.0f));
    EXPECT_EQ(objects[0]->GetNode()->Path(), "config_0/Model/Group/Block");
    EXPECT_EQ(objects[0]->GetTransform().Position(), Vec3(10, 0, 20));
    // Point positions add up through their root: (0, 5, 0) plus (1, 0, 0) puts the gate at (1, 5,
    // 0).
    Node* gate = root->FindPath("Points/Gate");
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->GetTransform().Position(), Vec3(1, 5, 0));
    EXPECT_EQ(m_Manager->GetRootObject("nope"), nullptr);
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "Root object is not found! nope"));

    // Loaded: the block size is fixed and a second Initialize is refused.
    m_Manager->SetEachBlockRange(500);
    EXPECT_TRUE(m_Log.Contains("DynamicSceneManager is running."));
    // The refused call leaves the default size in place; the placeholders are already sorted into
    // blocks of that size.
    EXPECT_EQ(m_Manager->EachBlockRange(), 2000);
    m_Manager->Initialize(std::vector<std::string>{"config_0"}, nullptr, nullptr);
    EXPECT_TRUE(m_Log.Contains("Can not initialize DynamicSceneManager again while it's loading."));

    // Reset destroys the skeleton but keeps the cache; a rotated root applies all three values.
    m_Manager->Reset(false);
    EXPECT_TRUE(Ref<Node>(root).WasDestroyed() || root->IsDestroyed());
    // With no block refreshed since the reset, LastX holds INT_MIN, which is no index a grid block
    // has.
    EXPECT_EQ(m_Manager->LastX(), INT_MIN);
    // The cache shares this object with the test, so the changes reach the next Initialize without
    // caching it again.
    config->rootRotation = Vec3(0, 90, 0);
    config->rootScale = Vec3(2.0f);
    bool loaded = false;
    m_Manager->Initialize(
        std::vector<std::string>{"config_0"},
        [&](const std::vector<DynamicSceneObject*>&) { loaded = true; }, nullptr);
    EXPECT_TRUE(loaded);
    root = m_Manager->GetRootObject("config_0");
    EXPECT_EQ(root->GetTransform().Position(), Vec3(100, 0, 0));
    EXPECT_EQ(root->GetTransform().LocalScale(), Vec3(2.0f));
    // The model root keeps its world placement: groups are placed in world space.
    Node* model = root->FindChild("Model");
    EXPECT_NEAR(glm::length(model->GetTransform().Position()), 0.0f, 1e-3f);

    std::string failed;
    m_Manager->Reset(true);
    m_Manager->Initialize(nullptr, nullptr, [&](const std::string& m) { failed = m; });
    EXPECT_EQ(failed, "arrayConfigName == null");
    // The manager is not loaded after the reset, so the call gets past the refusal for a running
    // manager and 0 is turned down for its value.
    m_Manager->SetEachBlockRange(0);
    EXPECT_TRUE(m_Log.Contains("EachBlockRange must be greater than 0!"));
}

TEST_F(StreamingTest, RefreshTouchesOnlyTheBlocksEnteringAndLeaving) {
    auto objects = InitCached({MakeBlockField(12)});
    ASSERT_EQ(m_Manager->LengthX(), 13); // base at -2000: block i of the field is grid block i + 1
    // Centre of grid block (bx, bz): 2000 * 6 - 1000 = 11000, and (11000 + 2000) / 2000 cuts to 6.
    auto at = [](int bx, int bz) {
        return Vec3(2000.0f * bx - 1000.0f, 0, 2000.0f * bz - 1000.0f);
    };

    // The reach is 4 blocks to each side by default: 2 to 10 on both axes, 9 x 9 = 81.
    m_Manager->Refresh(at(6, 6));
    EXPECT_EQ(m_Manager->ReachCount(), 81u);
    EXPECT_EQ(VisibleCount(objects), 81u);
    EXPECT_TRUE(m_Manager->bIsLoading());

    m_Manager->Refresh(at(6, 6) + Vec3(900, 0, -900)); // same block
    EXPECT_EQ(m_Manager->LastX(), 6);
    m_Manager->Refresh(at(7, 6));
    EXPECT_EQ(VisibleCount(objects), 81u);
    EXPECT_FALSE(m_Manager->BlockObjects(2, 6)[0]->Visible()); // the column left behind
    EXPECT_TRUE(m_Manager->BlockObjects(11, 6)[0]->Visible()); // the column come in
    EXPECT_EQ(m_Manager->BlockObjects(11, 6)[0]->State(), LoadingState::Loading);
    EXPECT_EQ(m_Manager->BlockObjects(2, 6)[0]->State(), LoadingState::Unloaded);

    // Blocks 0 to 5 are in reach, but row and column 0 are the empty spare, which leaves 5 x 5
    // placeholders.
    m_Manager->Refresh(at(1, 1)); // at the corner: 5 x 5 of the grid
    EXPECT_EQ(VisibleCount(objects), 25u);
    m_Manager->Refresh(Vec3(1e6f, 0, 1e6f)); // far outside
    EXPECT_EQ(VisibleCount(objects), 0u);
    EXPECT_EQ(m_Manager->ReachCount(), 0u);

    // An offset of 0 shows nothing, not even the block at the position; 1 gives 3 x 3 = 9.
    m_Manager->SetInsideOffset(0);
    m_Manager->Refresh(at(6, 6));
    EXPECT_EQ(VisibleCount(objects), 0u);
    m_Manager->SetInsideOffset(1);
    m_Manager->Refresh(at(7, 7));
    EXPECT_EQ(VisibleCount(objects), 9u);

    // Block (1, 1) lies outside the reach of 6 to 8, so it adds one to the 9.
    m_Manager->SetBlockShow(1, 1, true);
    EXPECT_EQ(VisibleCount(objects), 10u);
    m_Manager->SetAllVisible(false);
    EXPECT_EQ(VisibleCount(objects), 0u);
}

TEST_F(StreamingTest, PriorityPrefixesMoveToTheFront) {
    auto make = [&](const std::vector<std::string>& names) {
        std::vector<DynamicSceneObject*> out;
        for (const std::string& n : names) {
            auto* o = world().CreateNode(n)->AddComponent<DynamicSceneObject>();
            o->Initialize(n, false);
            out.push_back(o);
        }
        return out;
    };
    auto names = [](const std::vector<DynamicSceneObject*>& v) {
        std::string s;
        for (auto* o : v) s += o->AssetName() + " ";
        return s;
    };
    auto objects = make({"Tree1", "Terrain_A", "Pier2", "Terrain_B", "Pier1"});
    EXPECT_EQ(names(m_Manager->SortByPriority(objects)), "Tree1 Terrain_A Pier2 Terrain_B Pier1 ");
    m_Manager->SetArrayAssetsNamePriority({"Terrain", "Pier"});
    // Matches keep their old order among themselves: the prefixes act as one set, not a ranking,
    // so Pier2 stays ahead of Terrain_B.
    EXPECT_EQ(names(m_Manager->SortByPriority(objects)), "Terrain_A Pier2 Terrain_B Pier1 Tree1 ");
}

TEST_F(StreamingTest, ConfigurationsAndModelsLoadThroughTheAssetLoader) {
    std::vector<DynamicSceneObject*> objects;
    std::vector<Node*> arrived;
    m_Manager->Initialize(
        std::vector<std::string>{"config_streaming_blocks"},
        [&](const std::vector<DynamicSceneObject*>& all) {
            objects = all;
            for (auto* o : all) o->OnLoaded = [&](Node* n) { arrived.push_back(n); };
        },
        nullptr);
    // Nothing is cached, so Initialize returns while the configuration is still on its way.
    EXPECT_EQ(m_Manager->State(), LoadingState::Loading);
    ASSERT_TRUE(RunUntil([&] { return m_Manager->State() == LoadingState::Loaded; }, 30));
    ASSERT_EQ(objects.size(), 36u);
    EXPECT_EQ(m_Manager->LengthX(), 7);

    m_Manager->SetInsideOffset(1);
    m_Manager->Refresh(
        Vec3(1000, 0, 1000)); // grid block (1, 1): the 3 x 3 around it, 4 placeholders
    EXPECT_EQ(VisibleCount(objects), 4u);
    // One of them leaves before its model arrives: the model is dropped, not attached.
    DynamicSceneObject* early = m_Manager->BlockObjects(1, 1)[0];
    DynamicSceneObject* leaving = m_Manager->BlockObjects(2, 2)[0];
    leaving->SetVisible(false);
    ASSERT_TRUE(RunUntil([&] { return !m_Manager->bIsLoading(); }, 120));
    // Four were asked for and one was hidden in between, so three arrive.
    EXPECT_EQ(arrived.size(), 3u);
    ASSERT_NE(early->ModelObj(), nullptr);
    EXPECT_EQ(early->ModelObj()->Parent(), early->GetNode());
    EXPECT_EQ(early->ModelObj()->GetTransform().Position(), early->GetTransform().Position());
    EXPECT_EQ(leaving->ModelObj(), nullptr);
    EXPECT_EQ(leaving->GetNode()->ChildCount(), 0u);

    // Unloading destroys the model and tells the view.
    Node* model = early->ModelObj();
    int unloaded = 0;
    early->OnUnloaded = [&](Node* n) { unloaded += n == model; };
    m_Manager->Refresh(Vec3(1e6f, 0, 0));
    EXPECT_EQ(unloaded, 1);
    EXPECT_EQ(early->State(), LoadingState::Unloaded);
    EXPECT_EQ(early->ModelObj(), nullptr);
}

TEST_F(StreamingTest, BadConfigurationsAndTemplatesAffectOnlyThemselves) {
    std::string failed;
    m_Manager->Initialize(std::vector<std::string>{"config_streaming_broken"}, nullptr,
                          [&](const std::string& m) { failed = m; });
    RunUntil([&] { return !failed.empty(); }, 30);
    EXPECT_EQ(failed, "Serialized failed! config_streaming_broken");
    EXPECT_EQ(m_Manager->State(), LoadingState::Loading);
    // A failed configuration leaves the state at Loading, and Initialize is refused there, so
    // Reset has to come first.
    m_Manager->Reset(false);

    m_Manager->Initialize(std::vector<std::string>{"config_missing"}, nullptr, nullptr);
    // No callback or state change marks this failure, so the test can only run a fixed number of
    // frames.
    StepFrames(30);
    EXPECT_EQ(m_Manager->State(), LoadingState::Loading); // dropped silently
    m_Manager->Reset(false);
    EXPECT_EQ(m_Manager->State(), LoadingState::Unloaded);

    auto objects =
        InitCached({MakeSceneConfig({Vec3(100, 0, 100), Vec3(300, 0, 100)}, "NoSuchTemplate")});
    m_Manager->Refresh(Vec3(100, 0, 100));
    StepFrames(30);
    // A template that can't be found leaves its placeholders waiting in Loading; leaving the reach
    // is what returns them to Unloaded.
    for (auto* o : objects) EXPECT_EQ(o->State(), LoadingState::Loading);
    m_Manager->Refresh(Vec3(1e6f, 0, 0));
    for (auto* o : objects) EXPECT_EQ(o->State(), LoadingState::Unloaded);
}

TEST_F(StreamingTest, MemoryBudgetDefersBlocksPastItAndLoadsNearestFirst) {
    std::vector<DynamicSceneObject*> objects;
    m_Manager->Initialize(
        std::vector<std::string>{"config_streaming_blocks"},
        [&](const std::vector<DynamicSceneObject*>& all) { objects = all; }, nullptr);
    ASSERT_TRUE(RunUntil([&] { return m_Manager->State() == LoadingState::Loaded; }, 30));
    ArchiveManager& archives = *ArchiveManager::Of(world());
    m_Manager->SetInsideOffset(1);
    auto settle = [&] {
        // Budgeted blocks load one per frame step; a few frames past the last load.
        int quiet = 0;
        return RunUntil(
            [&] {
                // Between two budgeted blocks bIsLoading can be false for a moment, so eleven such
                // checks in a row are needed before the state counts as settled.
                quiet = m_Manager->bIsLoading() ? 0 : quiet + 1;
                return quiet > 10;
            },
            120);
    };

    // A budget below one archive: the focus block still loads, nothing around it does.
    archives.SetMemoryBudget(1);
    m_Manager->Refresh(Vec3(1000, 0, 1000)); // block (1, 1); 4 placeholders in reach
    EXPECT_EQ(VisibleCount(objects), 0u);    // nothing loads before the budget is looked at
    ASSERT_TRUE(settle());
    const size_t focus = m_Manager->BlockObjects(1, 1).size();
    ASSERT_GT(focus, 0u);
    EXPECT_EQ(VisibleCount(objects), focus);
    for (DynamicSceneObject* o : m_Manager->BlockObjects(1, 1))
        EXPECT_EQ(o->State(), LoadingState::Loaded);
    // The total is over the budget of 1, which shows the focus block is loaded regardless of it.
    EXPECT_GT(archives.ResidentTotal(), 1u);

    // Room for everything: the rest of the reach loads too.
    archives.SetMemoryBudget(1ull << 30);
    ASSERT_TRUE(settle());
    EXPECT_EQ(VisibleCount(objects), 4u);

    // Leaving the reach unloads at once, and the archives go without the grace period.
    m_Manager->Refresh(Vec3(1e6f, 0, 0));
    ASSERT_TRUE(settle());
    EXPECT_EQ(VisibleCount(objects), 0u);
    EXPECT_EQ(archives.ResidentTotal(), 0u);
}

} // namespace
} // namespace orvex::test
