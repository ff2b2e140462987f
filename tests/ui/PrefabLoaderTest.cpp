#include <archive/ArchiveTestSupport.h>
#include <support/TestSupport.h>

#include <content/XPrefabLoader.h>
#include <content/XResourceManager.h>
#include <engine/gui/GuiReaders.h>
#include <engine/web/WebRequest.h>
#include <framework/ui/UIMgr.h>
#include <ui/SharedUI.h>
#include <ui/UI_Loading.h>
#include <ui/UI_Minimap.h>

namespace orvex::test {
namespace {

constexpr const char* URL = "http://assets.test";
constexpr const char* BASE = "http://assets.test/AssetBundles/Android/";

// The sample project's panels packed as the build packs them, served to the real asset loader.
class PrefabLoaderTest : public WorldFixture {
protected:
    PrefabLoaderTest() {
        world().MakeCurrent();
        RegisterGuiComponentReaders();
        RegisterSharedUI();
        const std::string out = m_Dir / "Android";
        tools::PackResult r = tools::PackFolder(std::string(ORVEX_ASSETS_DIR) + "/ui", out);
        EXPECT_TRUE(r.ok) << r.error;
        ArchiveSettings s;
        s.cacheFolder = m_Dir / "cache";
        s.pollTransport = true;
        ArchiveManager::Install(world(), s, &m_Transport);
        ServeFolder(m_Transport, out, BASE);
        world().SetService<IReachability>(std::make_shared<FixedReachability>(true));
        bool done = false;
        XResourceManager::Initialize(URL, [&] { done = true; }, nullptr, false);
        EXPECT_TRUE(RunUntil([&] { return done; }, 20));
        XPrefabLoader::Register(world());
    }

    TempDir m_Dir;
    FakeTransport m_Transport;
};

TEST_F(PrefabLoaderTest, SharedPanelsLoadThroughTheAssetLoaderWithEveryBoundChild) {
    UIMgr::OpenPanel(UI_Loading::NAME, MakeBody<UI_LoadingData>(), UILevel::Toast);
    UIMgr::OpenPanel(UI_Minimap::NAME, MakeBody<UI_MinimapData>(), UILevel::Common);
    ASSERT_TRUE(RunUntil([] { return UIMgr::GetPanel(UI_Loading::NAME) && UIMgr::GetPanel(UI_Minimap::NAME); }, 60));
    EXPECT_EQ(m_Log.CountLevel(LogLevel::Error), 0u) << m_Log.Lines().front().text;
    auto* loading = dynamic_cast<UI_Loading*>(UIMgr::GetPanel(UI_Loading::NAME));
    EXPECT_TRUE(loading->Button_Back && loading->Slider_Prtogress && loading->Text_Content &&
                loading->Text_Infomation);
    EXPECT_EQ(loading->GetNode()->Name(), "UI_Loading");
    auto* minimap = dynamic_cast<UI_Minimap*>(UIMgr::GetPanel(UI_Minimap::NAME));
    EXPECT_TRUE(minimap->RawImage_Minimap && minimap->Image_Point && minimap->Image_PointAnim &&
                minimap->Scrollbar_Minimap);
}

TEST_F(PrefabLoaderTest, ClosingWhileTheArchiveDownloadsLeavesNoPanel) {
    m_Transport.hold = true;
    bool called = false;
    UIMgr::OpenPanel(UI_Loading::NAME, MakeBody<UI_LoadingData>(), UILevel::Toast,
                     [&](IPanel*) { called = true; }, [&] { called = true; });
    StepFrames(2);
    UIMgr::ClosePanel(UI_Loading::NAME);
    m_Transport.hold = false;
    StepFrames(30);
    EXPECT_FALSE(called);
    // Only the archive's own (inactive) template is left, no instance.
    EXPECT_EQ(world().Find("UI_Loading"), nullptr);
    EXPECT_EQ(UIManager::Instance()->LevelNode(UILevel::Toast)->ChildCount(), 0u);
    EXPECT_EQ(XResourceManager::Instance()->LoadingCount() + XResourceManager::Instance()->WaitingCount(), 0u);
}

} // namespace
} // namespace orvex::test
