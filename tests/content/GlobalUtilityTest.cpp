/*
 * Checks how GlobalUtility builds asset paths for each platform and how it finds UI roots in the
 * scene and attaches nodes to them. The path settings are static, so the fixture sets them before
 * each test; the lookups work on nodes created in the fixture's world.
 */
#include <support/TestSupport.h>

#include <content/GlobalUtility.h>
#include <engine/render/RenderComponents.h>
#include <engine/scene/Node.h>

namespace orvex::test {
namespace {

class GlobalUtilityTest : public WorldFixture {
protected:
    GlobalUtilityTest() {
        GlobalUtility::SetDataPath("/data/app");
        GlobalUtility::SetPersistentDataPath("/home/u/.local/share/Orvex3D");
    }
};

TEST_F(GlobalUtilityTest, PathFormatsPerPlatform) {
    struct Case {
        RuntimePlatform platform;
        const char* streaming;
        const char* jar;
    };
    const Case cases[] = {
        {RuntimePlatform::Desktop, "/data/app/StreamingAssets/AssetBundles/",
         "jar:file:///data/app!/assets/AssetBundles/"},
        {RuntimePlatform::Android, "/data/app!/assets/AssetBundles/",
         "jar:file:///data/app!/assets/AssetBundles/"},
        {RuntimePlatform::IPhonePlayer, "/data/app/Raw/AssetBundles/",
         "jar:file:///data/app!/assets/AssetBundles/"},
    };
    for (const Case& c : cases) {
        GlobalUtility::SetPlatform(c.platform);
        EXPECT_EQ(GlobalUtility::GetStreamingAssetsPath(), c.streaming);
        // With true the path argument plays no part: the jar address comes from the data path and
        // is the same on each platform listed.
        EXPECT_EQ(GlobalUtility::AppendFileProtocal("ignored", true), c.jar);
    }
    EXPECT_EQ(GlobalUtility::GetPersistentDataPath(), "/home/u/.local/share/Orvex3D/AssetBundles/");
    EXPECT_EQ(GlobalUtility::AppendFileProtocal("/x/y/", false), "file:///x/y/");
}

TEST_F(GlobalUtilityTest, SceneRootsAndAttaching) {
    EXPECT_EQ(GlobalUtility::UICamera(), nullptr);
    Node* canvas = world().CreateNode("Canvas");
    Node* camNode = world().CreateNode("UICamera", canvas);
    auto* cam = camNode->AddComponent<Camera>();
    Node* canvas3D = world().CreateNode("Canvas3D");
    EXPECT_EQ(GlobalUtility::UICamera(), cam);
    EXPECT_EQ(GlobalUtility::Canvas3D(), canvas3D);

    camNode->GetTransform().SetLocalPosition(Vec3(100, 0, 0));
    Node* panel = world().CreateNode("Panel");
    panel->GetTransform().SetLocalPosition(Vec3(1, 2, 3));
    // The local position survives while the parent changes, so the panel moves in the world from
    // (1, 2, 3) to (101, 2, 3).
    GlobalUtility::AttachToUIRoot(panel);
    EXPECT_EQ(panel->Parent(), camNode);
    EXPECT_EQ(panel->GetTransform().LocalPosition(), Vec3(1, 2, 3)); // local values kept

    Node* mark = world().CreateNode("Mark");
    mark->GetTransform().SetLocalPosition(Vec3(5, 5, 5));
    mark->GetTransform().SetLocalScale(Vec3(3));
    // Unlike AttachToUIRoot, this resets the local values, so the node lands exactly on its new
    // parent: position (5, 5, 5) becomes 0 and scale 3 becomes 1.
    GlobalUtility::AttachToNode(mark, canvas3D);
    EXPECT_EQ(mark->Parent(), canvas3D);
    EXPECT_EQ(mark->GetTransform().LocalPosition(), Vec3(0));
    EXPECT_EQ(mark->GetTransform().LocalScale(), Vec3(1));

    world().Destroy(camNode);
    EXPECT_EQ(GlobalUtility::UICamera(), nullptr); // a destroyed camera is not handed out
}

} // namespace
} // namespace orvex::test
