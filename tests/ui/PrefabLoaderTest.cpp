/*
 * Packs the sample panels and a system font into archives, serves them from a fake transport, and
 * opens panels through UIMgr with the archive and resource managers in between. The fixture's
 * constructor does this in order: stage, pack, install the manager, serve, initialise, then
 * register the prefab loader. Loads then take several frames, so a test opens a panel, runs frames
 * until it appears and checks it and the log. Failures are made by changing the transport's routes
 * or holding its answers.
 */
#include <archive/ArchiveTestSupport.h>
#include <support/TestSupport.h>

#include <content/XPrefabLoader.h>
#include <content/XResourceManager.h>
#include <engine/archive/Sha256.h>
#include <engine/gui/Font.h>
#include <engine/gui/GuiReaders.h>
#include <engine/web/WebRequest.h>
#include <framework/ui/UIFontLoader.h>
#include <framework/ui/UIMgr.h>
#include <ui/SharedUI.h>
#include <ui/UI_Loading.h>
#include <ui/UI_Minimap.h>

namespace orvex::test {
namespace {

constexpr const char* URL = "http://assets.test";
constexpr const char* BASE = "http://assets.test/AssetBundles/Android/";

constexpr const char* SYSTEM_FONT = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// The sample project's panels and UI font packed as the build packs them, served to the real
// asset loader.
class PrefabLoaderTest : public WorldFixture {
protected:
    PrefabLoaderTest() {
        world().MakeCurrent();
        RegisterGuiComponentReaders();
        RegisterSharedUI();
        // The font library is static, so a default font left by another test in the same process
        // would break the checks for a null default.
        FontLibrary::Clear();
        const std::string stage = m_Dir / "stage";
        std::filesystem::create_directories(stage + "/ui");
        std::filesystem::copy(std::string(ORVEX_ASSETS_DIR) + "/ui", stage + "/ui",
                              std::filesystem::copy_options::recursive);
        std::filesystem::create_directories(stage + "/fonts");
        std::filesystem::copy_file(SYSTEM_FONT, stage + "/fonts/wqy-microhei.ttc");
        const std::string out = m_Dir / "Android";
        tools::PackResult r = tools::PackFolder(stage, out);
        // The ASSERT macros return from the function, which a constructor does not allow, so a
        // failure here is recorded and set-up goes on.
        EXPECT_TRUE(r.ok) << r.error;
        ArchiveSettings s;
        s.cacheFolder = m_Dir / "cache";
        s.pollTransport = true;
        ArchiveManager::Install(world(), s, &m_Transport);
        ServeFolder(m_Transport, out, BASE);
        world().SetService<IReachability>(std::make_shared<FixedReachability>(true));
        bool done = false;
        XResourceManager::Initialize(
            URL, [&] { done = true; }, nullptr, false);
        EXPECT_TRUE(RunUntil([&] { return done; }, 20));
        XPrefabLoader::Register(world());
    }

    TempDir m_Dir;
    FakeTransport m_Transport;
};

TEST_F(PrefabLoaderTest, SharedPanelsLoadThroughTheAssetLoaderWithEveryBoundChild) {
    UIMgr::OpenPanel(UI_Loading::NAME, MakeBody<UI_LoadingData>(), UILevel::Toast);
    UIMgr::OpenPanel(UI_Minimap::NAME, MakeBody<UI_MinimapData>(), UILevel::Common);
    ASSERT_TRUE(RunUntil(
        [] { return UIMgr::GetPanel(UI_Loading::NAME) && UIMgr::GetPanel(UI_Minimap::NAME); }, 60));
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty log.
    EXPECT_EQ(m_Log.CountLevel(LogLevel::Error), 0u) << m_Log.Lines().front().text;
    auto* loading = dynamic_cast<UI_Loading*>(UIMgr::GetPanel(UI_Loading::NAME));
    EXPECT_TRUE(loading->Button_Back && loading->Slider_Prtogress && loading->Text_Content &&
                loading->Text_Infomation);
    EXPECT_EQ(loading->GetNode()->Name(), "UI_Loading");
    auto* minimap = dynamic_cast<UI_Minimap*>(UIMgr::GetPanel(UI_Minimap::NAME));
    EXPECT_TRUE(minimap->RawImage_Minimap && minimap->Image_Point && minimap->Image_PointAnim &&
                minimap->Scrollbar_Minimap);
}

// The UI root loads the CJK font from its archive and makes it the default of every text
// that names no font; the loading panel's title then has glyphs for each character.
TEST_F(PrefabLoaderTest, TheUIFontComesFromItsArchive) {
    EXPECT_EQ(FontLibrary::Default(), nullptr);
    UIMgr::OpenPanel(UI_Loading::NAME, MakeBody<UI_LoadingData>(), UILevel::Toast);
    auto* fonts = UIManager::Instance()->GetNode()->GetComponent<UIFontLoader>();
    ASSERT_TRUE(fonts);
    // Font and panel are separate loads that may end in either order, so both are waited for.
    ASSERT_TRUE(RunUntil([&] { return fonts->IsDone() && UIMgr::GetPanel(UI_Loading::NAME); }, 60));
    EXPECT_EQ(m_Log.CountLevel(LogLevel::Error), 0u);
    std::shared_ptr<Font> font = FontLibrary::Default();
    ASSERT_TRUE(font);
    EXPECT_EQ(FontLibrary::Find(UIFontLoader::FONT_ASSET), font);
    for (char32_t c : DecodeUtf8("正在加载 : GIS 0%返回"))
        EXPECT_TRUE(font->HasGlyph(c)) << uint32_t(c);
    // A glyph can be listed in a font and still draw nothing, so one is also rasterised.
    EXPECT_GT(font->Bitmap(U'载', 24).coverage.size(), 0u);
    EXPECT_EQ(m_Transport.SendCount("/wqy-microhei.bytes"), 1u);
}

TEST_F(PrefabLoaderTest, AMissingOrBrokenFontArchiveIsLoggedAndLeavesNoDefault) {
    struct Case {
        const char* what;
        std::function<void()> setup;
        const char* error;
    };
    const Case cases[] = {
        {"missing", [this] { m_Transport.routes.erase(std::string(BASE) + "wqy-microhei.bytes"); },
         "HTTP 404"},
        {"not a font",
         [this] {
             // Served with a manifest that matches, so only the face reading can fail.
             const std::string junk = "not a font";
             std::string error;
             // A reference into the route, so assigning to it below changes what the transport
             // serves.
             auto& manifest = m_Transport.routes[std::string(BASE) + "Android"].body;
             Manifest m = *Manifest::Parse(manifest, &error);
             ManifestEntry e = *m.Find("wqy-microhei.bytes");
             // Hash and size must both describe the junk (10 bytes), or the download would be
             // rejected before the font reader saw it.
             e.hash = Sha256Hex(junk);
             e.size = junk.size();
             m.Set("wqy-microhei.bytes", e);
             manifest = m.ToJson();
             m_Transport.routes[std::string(BASE) + "wqy-microhei.bytes"].body = junk;
         },
         UIFontLoader::ERROR_FONT_READ},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.setup();
        // Clears the download error a previous case may have left, then initialises again so that
        // the changed manifest is in use before the root asks for the font.
        XResourceManager::Instance()->ResetDownloadError();
        XResourceManager::Initialize(URL, nullptr, nullptr, false);
        StepFrames(5);
        UIMgr::OpenPanel(UI_Loading::NAME, MakeBody<UI_LoadingData>(), UILevel::Toast);
        auto* fonts = UIManager::Instance()->GetNode()->GetComponent<UIFontLoader>();
        // IsDone turns true after a failed load too, so it is no sign that a font exists.
        ASSERT_TRUE(RunUntil([&] { return fonts->IsDone(); }, 60));
        EXPECT_TRUE(HasLine(m_Log, LogLevel::Error, c.error));
        EXPECT_EQ(FontLibrary::Default(), nullptr);
        // The panel itself still opens; its texts draw nothing until a font exists.
        EXPECT_TRUE(RunUntil([] { return UIMgr::GetPanel(UI_Loading::NAME) != nullptr; }, 60));
        // The next case needs a new font loader, so the root goes and the next OpenPanel builds
        // another. Clearing the log keeps this case's error from satisfying the next check.
        world().Destroy(UIManager::Instance()->GetNode());
        StepFrames(1);
        m_Log.Clear();
    }
}

TEST_F(PrefabLoaderTest, ClosingWhileTheArchiveDownloadsLeavesNoPanel) {
    // Holds back the transport's answers, which keeps the panel in its loading state until the
    // close below.
    m_Transport.hold = true;
    bool called = false;
    // Both callbacks set one flag: a cancelled open must report neither success nor failure.
    UIMgr::OpenPanel(
        UI_Loading::NAME, MakeBody<UI_LoadingData>(), UILevel::Toast,
        [&](IPanel*) { called = true; }, [&] { called = true; });
    StepFrames(2);
    UIMgr::ClosePanel(UI_Loading::NAME);
    m_Transport.hold = false;
    // Gives the released answer time to arrive and, had the close not cancelled the open, the
    // panel time to appear.
    StepFrames(30);
    EXPECT_FALSE(called);
    // Only the archive's own (inactive) template is left, no instance.
    EXPECT_EQ(world().Find("UI_Loading"), nullptr);
    EXPECT_EQ(UIManager::Instance()->LevelNode(UILevel::Toast)->ChildCount(), 0u);
    EXPECT_EQ(XResourceManager::Instance()->LoadingCount() +
                  XResourceManager::Instance()->WaitingCount(),
              0u);
}

} // namespace
} // namespace orvex::test
