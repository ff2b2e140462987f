/*
 * Draws UI elements through the GL renderer and checks the resulting pixels. Each test builds
 * nodes under the fixture's canvas, or in one case a world-space canvas of its own, then calls
 * Draw, which steps a frame, renders and copies the picture into m_Pixels. At and CountRed read
 * only that copy, so a change to the scene shows up after another Draw. The black camera
 * background makes untouched pixels read as zero.
 */
#include <engine/gui/Canvas.h>
#include <engine/gui/Font.h>
#include <engine/gui/Graphic.h>
#include <engine/gui/UIPolyline.h>
#include <engine/render/gl/Renderer.h>
#include <engine/render/gl/UIPass.h>
#include <render/SceneBuilders.h>
#include <support/TestSupport.h>

namespace orvex::test {
namespace {

constexpr int W = 128, H = 96;
constexpr const char* FONT_PATH = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// A screen canvas of W x H pixels over a black camera picture.
class UIRenderTest : public WorldFixture {
protected:
    void SetUp() override {
        world().MakeCurrent();
        world().SetScreenSize(W, H);
        m_Renderer = std::make_unique<gl::Renderer>(world(), gl::RendererOptions{});
        // GTEST_SKIP returns from SetUp, so the canvas is not built and the test body does not
        // run. TearDown still does.
        if (!m_Renderer->Available()) GTEST_SKIP() << "no EGL display";
        AddCamera(world(), Vec3(0, 0, -3), Vec4(0, 0, 0, 1));
        m_Canvas = world().CreateNode("Canvas");
        m_Canvas->AddComponent<RectTransform>();
        m_Canvas->AddComponent<Canvas>()->UpdateCanvas();
    }
    void TearDown() override { m_Renderer.reset(); }

    // An element with its lower-left corner at `pos` (pixels from the canvas's lower-left).
    Node* Box(const std::string& name, Node* parent, Vec2 pos, Vec2 size) {
        Node* n = world().CreateNode(name, parent ? parent : m_Canvas);
        auto* rt = n->AddComponent<RectTransform>();
        // With anchors and pivot all at (0, 0), the size delta is the full size and the anchored
        // position is the offset from the parent's lower-left corner to this one.
        rt->SetAnchors(Vec2(0), Vec2(0));
        rt->SetPivot(Vec2(0));
        rt->SetSizeDelta(size);
        rt->SetAnchoredPosition(pos);
        return n;
    }
    Image* ImageBox(const std::string& name, Node* parent, Vec2 pos, Vec2 size, Vec4 color) {
        auto* img = Box(name, parent, pos, size)->AddComponent<Image>();
        img->m_Color = color;
        return img;
    }

    void Draw() {
        StepFrames(1);
        ASSERT_TRUE(m_Renderer->Render());
        int w = 0, h = 0;
        ASSERT_TRUE(m_Renderer->ReadPixels(m_Pixels, w, h));
    }
    // x from the left, y from the BOTTOM (canvas coordinates).
    const uint8_t* At(int x, int y) const {
        // The buffer has its top row first and four bytes per pixel, so y is flipped: At(0, 0) is
        // byte (95 * 128 + 0) * 4 = 48640.
        return &m_Pixels[(static_cast<size_t>(H - 1 - y) * W + x) * 4];
    }
    // Pixels with any red, counted inside and outside a canvas rectangle.
    void CountRed(int x0, int y0, int x1, int y1, int& inside, int& outside) const {
        inside = outside = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // Red below 40 counts in neither total, and the rectangle excludes x1 and y1.
                if (At(x, y)[0] < 40) continue;
                (x >= x0 && x < x1 && y >= y0 && y < y1 ? inside : outside)++;
            }
    }

    std::unique_ptr<gl::Renderer> m_Renderer;
    Node* m_Canvas = nullptr;
    std::vector<uint8_t> m_Pixels;
};

TEST_F(UIRenderTest, ChineseTextDrawsGlyphPixelsInsideItsRect) {
    std::string error;
    auto font = Font::LoadFromFile(FONT_PATH, 0, &error);
    if (!font) GTEST_SKIP() << error;
    Node* n = Box("Label", nullptr, Vec2(14, 30), Vec2(100, 36));
    auto* text = n->AddComponent<Text>();
    text->m_Font = font;
    text->m_FontSize = 24;
    text->m_Alignment = TextAnchor::MiddleCenter;
    text->m_Color = Vec4(1, 0, 0, 1);
    // Four different characters, hence at least four atlas glyphs. At 24 px each they take about
    // 96 of the 100 px width.
    text->SetText("正在加载");
    Draw();
    int inside = 0, outside = 0;
    CountRed(14, 30, 114, 66, inside, outside);
    EXPECT_GT(inside, 150) << "four CJK glyphs at 24 px cover a good share of their rect";
    EXPECT_EQ(outside, 0);
    EXPECT_GE(m_Renderer->UI()->AtlasGlyphCount(), 4u);
    // Strokes, not filled boxes: the rect has both glyph and empty pixels.
    EXPECT_LT(inside, 100 * 36 * 3 / 4);
}

TEST_F(UIRenderTest, ClippedScrollViewDrawsNothingOutsideItsViewport) {
    Node* viewport = Box("Viewport", nullptr, Vec2(40, 30), Vec2(40, 30));
    viewport->AddComponent<RectMask2D>();
    // Content much larger than the viewport, scrolled partly out of it.
    ImageBox("Content", viewport, Vec2(-30, -20), Vec2(120, 90), Vec4(1, 0, 0, 1));
    // A sibling drawn after the viewport is not clipped by it.
    ImageBox("After", nullptr, Vec2(100, 70), Vec2(10, 10), Vec4(0, 1, 0, 1));
    Draw();
    int inside = 0, outside = 0;
    CountRed(40, 30, 80, 60, inside, outside);
    // The content spans x 10 to 130 and y 10 to 100 on the canvas, so it covers the whole viewport
    // and all 1200 pixels must be red. The green sibling adds nothing to either count.
    EXPECT_EQ(inside, 40 * 30);
    EXPECT_EQ(outside, 0);
    EXPECT_GT(At(105, 75)[1], 200) << "the sibling after the mask still draws";
}

TEST_F(UIRenderTest, CanvasGroupAlphaFadesItsSubtree) {
    Node* panel = Box("Panel", nullptr, Vec2(0), Vec2(W, H));
    auto* group = panel->AddComponent<CanvasGroup>();
    ImageBox("Fill", panel, Vec2(10, 10), Vec2(50, 50), Vec4(1, 1, 1, 1));
    group->SetAlpha(0.5f);
    Draw();
    // White at half alpha over black gives 255 * 0.5 = 127.5, with a little room for rounding.
    EXPECT_NEAR(At(30, 30)[0], 128, 3);
    group->SetAlpha(0.0f);
    Draw();
    EXPECT_EQ(At(30, 30)[0], 0);
}

TEST_F(UIRenderTest, ImagesRawImagesAndPolylines) {
    // A filled bar at 50%, a raw image showing the right half of its texture, a polyline.
    auto* bar = ImageBox("Bar", nullptr, Vec2(0, 0), Vec2(100, 10), Vec4(1, 0, 0, 1));
    bar->m_Type = Image::Type::Filled;
    bar->m_FillAmount = 0.5f;
    auto tex = std::make_shared<Texture>();
    tex->width = 2;
    tex->height = 1;
    tex->pixels = {255, 0, 0, 255, 0, 0, 255, 255};
    auto* raw = Box("Raw", nullptr, Vec2(0, 20), Vec2(20, 20))->AddComponent<RawImage>();
    raw->m_Texture = tex;
    // Starts halfway across and is half as wide as the texture. Pixel 10 of 20 lands at u = 0.5 +
    // 0.5 * 10.5 / 20, about 0.76, close to the blue texel's centre at 0.75, so hardly any red can
    // blend in.
    raw->m_UvRect = {0.5f, 0, 0.5f, 1};
    auto* line = Box("Line", nullptr, Vec2(0, 60), Vec2(100, 20))->AddComponent<UIPolyline>();
    line->m_Color = Vec4(0, 1, 0, 1);
    line->m_LineThickness = 4;
    // Points are relative to the element at (0, 60): the line runs at canvas y 70 and, 4 px thick,
    // covers 68 to 72, short of the sample at 76.
    line->SetPoints({Vec2(10, 10), Vec2(90, 10)});
    Draw();
    EXPECT_GT(At(25, 5)[0], 200);
    EXPECT_EQ(At(75, 5)[0], 0) << "the bar is half full";
    EXPECT_GT(At(10, 30)[2], 200);
    EXPECT_LT(At(10, 30)[0], 60) << "raw image shows the blue half";
    EXPECT_GT(At(50, 70)[1], 200);
    EXPECT_EQ(At(50, 76)[1], 0) << "4 px line";
}

TEST_F(UIRenderTest, WorldSpaceCanvasStandsInTheSceneBehindNearerMeshes) {
    m_Canvas->GetComponent<Canvas>()->SetEnabled(false);
    Node* label = world().CreateNode("Label");
    label->AddComponent<RectTransform>()->SetSizeDelta(Vec2(2, 2));
    label->AddComponent<Canvas>()->m_RenderMode = Canvas::RenderMode::WorldSpace;
    label->GetTransform().SetLocalPosition(Vec3(0, 0, 1));
    auto* img = label->AddComponent<Image>();
    img->m_Color = Vec4(1, 0, 0, 1);
    Draw();
    EXPECT_GT(At(W / 2, H / 2)[0], 200);
    // An opaque cube in front hides the middle of the label, not its edge.
    AddMeshNode(world(), "Cube", MakeCube(), MakeMaterial("Unlit/Color", Vec4(0, 0, 1, 1)), Vec3(0))
        ->GetTransform()
        .SetLocalScale(Vec3(0.5f));
    Draw();
    EXPECT_LT(At(W / 2, H / 2)[0], 40);
    EXPECT_GT(At(W / 2, H / 2)[2], 200);
    // Seen from the camera at z = -3, the label's edge lies 1 / 4 = 0.25 off the view axis and the
    // cube's front edge 0.25 / 2.75, about 0.09. This sample has to fall between the two.
    EXPECT_GT(At(W / 2 + 14, H / 2)[0], 200);
}

} // namespace
} // namespace orvex::test
