#include <engine/render/Outline.h>
#include <engine/render/gl/Png.h>
#include <engine/render/gl/Renderer.h>
#include <engine/scene/MemoryLedger.h>
#include <render/SceneBuilders.h>
#include <support/TestSupport.h>

#include <cstdio>
#include <filesystem>

namespace orvex::gl {
void PrintTo(const GLObjectCounts& c, std::ostream* os) {
    *os << "{buffers " << c.buffers << ", textures " << c.textures << ", programs " << c.programs
        << ", framebuffers " << c.framebuffers << ", renderbuffers " << c.renderbuffers
        << ", vertex arrays " << c.vertexArrays << "}";
}
} // namespace orvex::gl

namespace orvex::test {
namespace {

constexpr int SIZE = 64;
const Vec4 BLACK{0, 0, 0, 1};

struct Rgba {
    int r, g, b, a;
};

class RenderTest : public WorldFixture {
protected:
    void SetUp() override {
        world().MakeCurrent();
        world().SetScreenSize(SIZE, SIZE);
        m_Renderer = std::make_unique<gl::Renderer>(world(), gl::RendererOptions{});
        if (!m_Renderer->Available()) GTEST_SKIP() << "no EGL display";
        // Light straight along +Z: faces turned to the camera get exactly their colour.
        m_Renderer->SetLight(Vec3(0, 0, 1), Vec3(1), Vec3(0));
    }
    void TearDown() override { m_Renderer.reset(); }

    void Draw() {
        ASSERT_TRUE(m_Renderer->Render());
        ASSERT_TRUE(m_Renderer->ReadPixels(m_Pixels, m_W, m_H));
        ASSERT_EQ(m_W, world().ScreenWidth());
    }
    // x from the left, y from the top (the rows as read back).
    Rgba At(int x, int y) const {
        const uint8_t* p = &m_Pixels[(static_cast<size_t>(y) * m_W + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }

    std::unique_ptr<gl::Renderer> m_Renderer;
    std::vector<uint8_t> m_Pixels;
    int m_W = 0, m_H = 0;
};

::testing::AssertionResult IsColor(Rgba c, int r, int g, int b, int tol = 4) {
    if (std::abs(c.r - r) <= tol && std::abs(c.g - g) <= tol && std::abs(c.b - b) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << c.r << "," << c.g << "," << c.b
                                         << ") expected (" << r << "," << g << "," << b << ")";
}

TEST_F(RenderTest, OpaqueDiffuseCubeCoversItsSilhouetteOnly) {
    AddCamera(world(), Vec3(0, 0, -3), Vec4(0, 0, 1, 1));
    AddMeshNode(world(), "Cube", MakeCube(),
                MakeMaterial("Legacy Shaders/Diffuse", Vec4(1, 0, 0, 1)), Vec3(0));
    Draw();
    EXPECT_TRUE(IsColor(At(32, 32), 255, 0, 0));
    EXPECT_EQ(At(32, 32).a, 255);
    EXPECT_TRUE(IsColor(At(2, 2), 0, 0, 255)) << "background outside the cube";
    // The front face, 2.5 away under a 60 degree field of view, reaches 11 px from the middle.
    EXPECT_TRUE(IsColor(At(32, 32 - 9), 255, 0, 0));
    EXPECT_TRUE(IsColor(At(32, 32 - 13), 0, 0, 255));
}

TEST_F(RenderTest, TransparentWhiteQuarterBlendsOverWhatIsBehind) {
    AddCamera(world(), Vec3(0, 0, -3), BLACK);
    AddMeshNode(world(), "Back", MakeQuad(),
                MakeMaterial("Legacy Shaders/Diffuse", Vec4(0, 0, 1, 1)), Vec3(0, 0, 1))
        ->GetTransform()
        .SetLocalScale(Vec3(10));
    AddMeshNode(world(), "Glass", MakeCube(),
                MakeMaterial("Legacy Shaders/Transparent/Diffuse", Vec4(1, 1, 1, 0.25f)), Vec3(0));
    Draw();
    // 0.25 white over opaque blue.
    EXPECT_TRUE(IsColor(At(32, 32), 64, 64, 255, 3));
    EXPECT_TRUE(IsColor(At(2, 2), 0, 0, 255)) << "blue plane alone outside the glass";
}

TEST_F(RenderTest, RenderQueueOrderDecidesOverdraw) {
    // Two half-transparent quads, red in front and green behind: whichever queue comes later
    // is drawn last and dominates, whatever the distance.
    struct Case {
        int redQueue, greenQueue;
        bool greenOnTop;
    };
    for (const Case& c : {Case{3000, 3001, true}, Case{3001, 3000, false}}) {
        world().UnloadScene();
        StepFrames(1);
        AddCamera(world(), Vec3(0, 0, -3), BLACK);
        AddMeshNode(world(), "Red", MakeQuad(),
                    MakeMaterial("Unlit/Transparent", Vec4(1, 0, 0, 0.75f), c.redQueue), Vec3(0));
        AddMeshNode(world(), "Green", MakeQuad(),
                    MakeMaterial("Unlit/Transparent", Vec4(0, 1, 0, 0.75f), c.greenQueue),
                    Vec3(0, 0, 1))
            ->GetTransform()
            .SetLocalScale(Vec3(2));
        Draw();
        const Rgba p = At(32, 32);
        if (c.greenOnTop) EXPECT_GT(p.g, p.r * 2) << "queue " << c.greenQueue;
        else EXPECT_GT(p.r, p.g * 2) << "queue " << c.redQueue;
    }
}

TEST_F(RenderTest, OutlineRingsOnlyTheMarkedNode) {
    Camera* cam = AddCamera(world(), Vec3(0, 0, -3), BLACK);
    auto* effect = cam->GetNode()->AddComponent<OutlineEffect>();
    effect->m_LineColors = {Vec4(1, 0, 0, 1), Vec4(0, 1, 0, 1)};
    effect->m_LineThickness = 2.0f; // 4 px
    auto mat = MakeMaterial("Unlit/Color", Vec4(0, 0, 1, 1));
    Node* left = AddMeshNode(world(), "Left", MakeQuad(), mat, Vec3(-0.6f, 0, 0));
    AddMeshNode(world(), "Right", MakeQuad(), mat, Vec3(0.6f, 0, 0));
    left->GetTransform().SetLocalScale(Vec3(0.8f));
    world().FindAny("Right")->GetTransform().SetLocalScale(Vec3(0.8f));
    left->AddComponent<OutlineMarker>()->m_ColorIndex = 1;
    Draw();
    // Row through the middle: find both quads' edges; green just outside the left one only.
    const int y = 32;
    int leftEdge = -1;
    for (int x = 0; x < SIZE && leftEdge < 0; ++x)
        if (IsColor(At(x, y), 0, 0, 255)) leftEdge = x;
    ASSERT_GT(leftEdge, 2);
    EXPECT_TRUE(IsColor(At(leftEdge - 2, y), 0, 255, 0)) << "outline left of the marked quad";
    EXPECT_TRUE(IsColor(At(32, 2), 0, 0, 0)) << "nothing far from the quads";
    int rightOuter = -1;
    for (int x = SIZE - 1; x >= 0; --x)
        if (IsColor(At(x, y), 0, 0, 255)) {
            rightOuter = x;
            break;
        }
    ASSERT_GT(rightOuter, 0);
    EXPECT_TRUE(IsColor(At(std::min(rightOuter + 2, SIZE - 1), y), 0, 0, 0))
        << "no outline around the unmarked quad";

    // A disabled marker draws nothing.
    left->GetComponent<OutlineMarker>()->SetEnabled(false);
    Draw();
    EXPECT_TRUE(IsColor(At(leftEdge - 2, y), 0, 0, 0));
}

TEST_F(RenderTest, TextureOffsetAndScaleMoveTheImage) {
    // 2x1 image: left red, right green. Offset 0.5 swaps the halves on a quad.
    auto tex = std::make_shared<Texture>();
    tex->width = 2;
    tex->height = 1;
    tex->pixels = {255, 0, 0, 255, 0, 255, 0, 255};
    auto mat = MakeMaterial("Unlit/Texture", Vec4(1));
    mat->textures["_MainTex"].texture = tex;
    AddCamera(world(), Vec3(0, 0, -1), BLACK)->m_FieldOfView = 90.0f;
    AddMeshNode(world(), "Quad", MakeQuad(), mat, Vec3(0))->GetTransform().SetLocalScale(Vec3(2));
    Draw();
    EXPECT_TRUE(IsColor(At(16, 32), 255, 0, 0, 40));
    EXPECT_TRUE(IsColor(At(48, 32), 0, 255, 0, 40));
    mat->SetTextureOffset("_MainTex", Vec2(0.5f, 0));
    Draw();
    EXPECT_TRUE(IsColor(At(16, 32), 0, 255, 0, 40));
    EXPECT_TRUE(IsColor(At(48, 32), 255, 0, 0, 40));
}

TEST_F(RenderTest, ImagesKeepTheirUprightOrientation) {
    // Top half red, bottom half green: read back, red stays on top.
    auto tex = std::make_shared<Texture>();
    tex->width = 1;
    tex->height = 4;
    tex->pixels = {255, 0, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
    auto mat = MakeMaterial("Unlit/Texture", Vec4(1));
    mat->textures["_MainTex"].texture = tex;
    AddCamera(world(), Vec3(0, 0, -1), BLACK)->m_FieldOfView = 90.0f;
    AddMeshNode(world(), "Quad", MakeQuad(), mat, Vec3(0))->GetTransform().SetLocalScale(Vec3(2));
    Draw();
    EXPECT_TRUE(IsColor(At(32, 8), 255, 0, 0, 40));
    EXPECT_TRUE(IsColor(At(32, 56), 0, 255, 0, 40));
}

TEST_F(RenderTest, CamerasDrawByDepthActiveFlagAndLayers) {
    Camera* main = AddCamera(world(), Vec3(0, 0, -3), BLACK, "Main");
    Camera* check = AddCamera(world(), Vec3(0, 0, -3), Vec4(0, 0, 1, 1), "Check");
    check->m_Depth = 1;
    check->m_CullingMask = 1u << 8;
    auto red = MakeMaterial("Unlit/Color", Vec4(1, 0, 0, 1));
    auto green = MakeMaterial("Unlit/Color", Vec4(0, 1, 0, 1));
    AddMeshNode(world(), "Scene", MakeCube(), red, Vec3(0));
    Node* checked = AddMeshNode(world(), "Checked", MakeQuad(), green, Vec3(0, 0, -1));
    checked->SetLayer(8);
    checked->GetTransform().SetLocalScale(Vec3(0.4f));
    main->m_CullingMask = ~(1u << 8);

    // Both on: the check camera draws last, over the main picture but without clearing it.
    Draw();
    EXPECT_TRUE(IsColor(At(32, 32), 0, 255, 0));
    EXPECT_TRUE(IsColor(At(32, 32 - 8), 255, 0, 0)) << "main camera's cube stays visible";
    // Check mode off: the check camera's node is deactivated.
    check->GetNode()->SetActive(false);
    Draw();
    EXPECT_TRUE(IsColor(At(32, 32), 255, 0, 0)) << "layer 8 not seen by the main camera";
    // Main off, check on: only its layer on its background.
    check->GetNode()->SetActive(true);
    main->SetEnabled(false);
    Draw();
    EXPECT_TRUE(IsColor(At(32, 32), 0, 255, 0));
    EXPECT_TRUE(IsColor(At(32, 32 - 8), 0, 0, 255));
}

TEST_F(RenderTest, NearAndFarPlanesClip) {
    Camera* cam = AddCamera(world(), Vec3(0, 0, -3), BLACK);
    AddMeshNode(world(), "Cube", MakeCube(), MakeMaterial("Unlit/Color", Vec4(1, 0, 0, 1)),
                Vec3(0));
    cam->m_FarClipPlane = 2.0f;
    Draw();
    EXPECT_TRUE(IsColor(At(32, 32), 0, 0, 0));
    cam->m_FarClipPlane = 100.0f;
    cam->m_NearClipPlane = 4.0f;
    Draw();
    EXPECT_TRUE(IsColor(At(32, 32), 0, 0, 0));
}

TEST_F(RenderTest, BadInputIsSkippedWithOneLine) {
    AddCamera(world(), Vec3(0, 0, -3), BLACK);
    auto broken = MakeCube();
    broken->indices[5] = 999;
    AddMeshNode(world(), "Broken", broken, MakeMaterial("Unlit/Color", Vec4(1, 0, 0, 1)), Vec3(0));
    AddMeshNode(world(), "Odd", MakeQuad(), MakeMaterial("No/Such Shader", Vec4(0, 1, 0, 1)),
                Vec3(0, 0, -1))
        ->GetTransform()
        .SetLocalScale(Vec3(0.2f));
    Draw();
    Draw();
    EXPECT_EQ(m_Log.Count("index out of range"), 1u);
    EXPECT_EQ(m_Log.Count("Shader not found, drawn unlit: No/Such Shader"), 1u);
    EXPECT_TRUE(IsColor(At(32, 32), 0, 255, 0)) << "unknown shader falls back to unlit";
    EXPECT_TRUE(IsColor(At(32, 24), 0, 0, 0)) << "the broken mesh is not drawn";
    // Fixing the mesh and marking it changed draws it.
    broken->indices[5] = 0;
    broken->MarkChanged();
    Draw();
    EXPECT_TRUE(IsColor(At(32, 24), 255, 0, 0));
}

TEST_F(RenderTest, BatchedAndIndividualDrawsGiveTheSamePicture) {
    AddCamera(world(), Vec3(0, 0, -12), BLACK);
    auto cube = MakeCube();
    auto a = MakeMaterial("Legacy Shaders/Diffuse", Vec4(1, 0.5f, 0, 1));
    auto b = MakeMaterial("Legacy Shaders/Diffuse", Vec4(0, 0.5f, 1, 1));
    for (int i = 0; i < 25; ++i) {
        Node* n = AddMeshNode(world(), "Box", cube, i % 2 ? a : b,
                              Vec3(i % 5 * 1.5f - 3.0f, i / 5 * 1.5f - 3.0f, 0));
        n->GetTransform().SetLocalEulerAngles(Vec3(i * 7.0f, i * 11.0f, 0));
    }
    m_Renderer->SetBatching(true);
    Draw();
    const auto batched = m_Pixels;
    EXPECT_EQ(m_Renderer->LastFrameStats().drawCalls, 2u);
    m_Renderer->SetBatching(false);
    Draw();
    EXPECT_EQ(m_Renderer->LastFrameStats().drawCalls, 25u);
    EXPECT_EQ(batched, m_Pixels);
}

// 25 boxes with a mesh each, children of one block node, alternating two materials.
std::vector<Node*> AddBlockOfBoxes(World& world, const std::shared_ptr<Material>& a,
                                   const std::shared_ptr<Material>& b) {
    Node* block = world.CreateNode("Block");
    std::vector<Node*> boxes;
    for (int i = 0; i < 25; ++i) {
        Node* n = AddMeshNode(world, "Box", MakeCube(), i % 2 ? a : b,
                              Vec3(i % 5 * 1.5f - 3.0f, i / 5 * 1.5f - 3.0f, 0), block);
        n->GetTransform().SetLocalEulerAngles(Vec3(i * 7.0f, i * 11.0f, 0));
        boxes.push_back(n);
    }
    return boxes;
}

TEST_F(RenderTest, PiecesOfABlockAreMergedPerMaterialAndLookTheSame) {
    AddCamera(world(), Vec3(0, 0, -12), BLACK);
    AddBlockOfBoxes(world(), MakeMaterial("Legacy Shaders/Diffuse", Vec4(1, 0.5f, 0, 1)),
                    MakeMaterial("Legacy Shaders/Diffuse", Vec4(0, 0.5f, 1, 1)));
    m_Renderer->SetBatching(false);
    Draw();
    EXPECT_EQ(m_Renderer->LastFrameStats().drawCalls, 25u);
    const auto individual = m_Pixels;
    m_Renderer->SetBatching(true);
    for (int frame = 0; frame < 2; ++frame) { // built in the first drawing, reused after
        Draw();
        EXPECT_EQ(m_Renderer->LastFrameStats().drawCalls, 2u);
        EXPECT_EQ(m_Renderer->LastFrameStats().triangles, 25u * 12u);
        EXPECT_EQ(m_Renderer->MergedGroupCount(), 2u);
        // Placed on the CPU instead of by the shader: edges may round differently.
        size_t differing = 0;
        for (size_t i = 0; i < m_Pixels.size(); i += 4)
            for (size_t c = 0; c < 3; ++c)
                if (std::abs(m_Pixels[i + c] - individual[i + c]) > 2) {
                    ++differing;
                    break;
                }
        EXPECT_LE(differing, 8u) << "of " << SIZE * SIZE << " pixels";
    }
}

TEST_F(RenderTest, ChangesToOneMergedPieceShowInTheNextDrawing) {
    AddCamera(world(), Vec3(0, 0, -12), BLACK);
    auto orange = MakeMaterial("Unlit/Color", Vec4(1, 0.5f, 0, 1));
    auto blue = MakeMaterial("Unlit/Color", Vec4(0, 0.5f, 1, 1));
    std::vector<Node*> boxes = AddBlockOfBoxes(world(), orange, blue);
    Node* middle = boxes[12]; // at the centre of the picture, blue
    Draw();
    ASSERT_TRUE(IsColor(At(32, 32), 0, 128, 255));
    // A progress tile restyled: the piece gets a material of its own.
    auto& mats = middle->GetComponent<MeshRenderer>()->m_Materials;
    mats[0] = std::make_shared<Material>(*mats[0]);
    mats[0]->color = Vec4(0, 1, 0, 1);
    Draw();
    EXPECT_TRUE(IsColor(At(32, 32), 0, 255, 0)) << "restyled piece";
    EXPECT_TRUE(IsColor(At(32 + 7, 32), 255, 128, 0)) << "its orange neighbour unchanged";
    // The shared material itself recoloured: every piece that still uses it follows.
    orange->color = Vec4(1, 0, 1, 1);
    Draw();
    EXPECT_TRUE(IsColor(At(32 + 7, 32), 255, 0, 255));
    // Hidden, shown, moved.
    middle->SetActive(false);
    Draw();
    EXPECT_TRUE(IsColor(At(32, 32), 0, 0, 0)) << "hidden piece";
    middle->SetActive(true);
    Draw();
    EXPECT_TRUE(IsColor(At(32, 32), 0, 255, 0)) << "shown again";
    middle->GetTransform().SetLocalPosition(Vec3(20, 0, 0)); // out of the picture
    Draw();
    EXPECT_TRUE(IsColor(At(32, 32), 0, 0, 0)) << "moved away";
    // Edited mesh: the neighbour above shrunk to a point leaves the background.
    ASSERT_FALSE(IsColor(At(32, 32 - 7), 0, 0, 0));
    Mesh& mesh = *boxes[17]->GetComponent<MeshFilter>()->m_Mesh;
    const Vec3 was = mesh.positions[0];
    for (Vec3& p : mesh.positions) p = was;
    mesh.MarkChanged();
    Draw();
    EXPECT_TRUE(IsColor(At(32, 32 - 7), 0, 0, 0)) << "edited piece";
}

TEST_F(RenderTest, MovingPiecesAreDrawnOneByOneUntilTheyHoldStill) {
    AddCamera(world(), Vec3(0, 0, -12), BLACK);
    std::vector<Node*> boxes = AddBlockOfBoxes(world(), MakeMaterial("Unlit/Color", Vec4(1)),
                                               MakeMaterial("Unlit/Color", Vec4(1)));
    Draw();
    ASSERT_EQ(m_Renderer->LastFrameStats().drawCalls, 2u);
    Node* mover = boxes[12];
    for (int frame = 0; frame < 4; ++frame) {
        mover->GetTransform().SetLocalPosition(Vec3(0.5f * static_cast<float>(frame), 0, 0));
        Draw();
        EXPECT_TRUE(IsColor(At(32 + frame * 2, 32), 255, 255, 255)) << "frame " << frame;
    }
    // Its material's group is drawn piece by piece while it moves (the other group stays merged).
    EXPECT_EQ(m_Renderer->LastFrameStats().drawCalls, 1u + 13u);
    Draw(); // held still for a frame: merged again
    EXPECT_EQ(m_Renderer->LastFrameStats().drawCalls, 2u);
}

TEST_F(RenderTest, LineRendererDrawsItsWidth) {
    AddCamera(world(), Vec3(0, 0, -5), BLACK);
    Node* n = world().CreateNode("Line");
    auto* line = n->AddComponent<LineRenderer>();
    line->m_Positions = {Vec3(-2, 0, 0), Vec3(2, 0, 0)};
    line->m_StartWidth = line->m_EndWidth = 0.5f;
    line->m_StartColor = line->m_EndColor = Vec4(1, 1, 0, 1);
    Draw();
    EXPECT_TRUE(IsColor(At(32, 32), 255, 255, 0));
    EXPECT_TRUE(IsColor(At(12, 32), 255, 255, 0));
    EXPECT_TRUE(IsColor(At(32, 20), 0, 0, 0)) << "wider than its width";
}

TEST_F(RenderTest, SprayEmitsWhilePlayingAndDiesOutWhenStopped) {
    AddCamera(world(), Vec3(0, 0, -6), BLACK);
    Node* n = world().CreateNode("Spray");
    n->GetTransform().SetLocalEulerAngles(Vec3(-90, 0, 0)); // spraying upwards
    auto* spray = n->AddComponent<ParticleEmitter>();
    spray->m_StartLifetime = 0.5f;
    spray->m_StartSpeed = 2.0f;
    spray->m_EmissionRate = 50.0f;
    spray->m_StartSize = 0.5f;
    Draw();
    StepFrames(30);
    Draw();
    EXPECT_GT(m_Renderer->ParticleCount(spray), 10u);
    int lit = 0;
    for (int y = 0; y < SIZE; ++y)
        for (int x = 0; x < SIZE; ++x) lit += At(x, y).r > 40;
    EXPECT_GT(lit, 20);
    spray->Stop();
    StepFrames(60);
    Draw();
    EXPECT_EQ(m_Renderer->ParticleCount(spray), 0u);
}

TEST_F(RenderTest, PngHoldsTheReadBackPixels) {
    AddCamera(world(), Vec3(0, 0, -3), Vec4(0.2f, 0.4f, 0.6f, 1));
    AddMeshNode(world(), "Cube", MakeCube(), MakeMaterial("Unlit/Color", Vec4(1, 0, 0, 1)),
                Vec3(0.5f, 0.5f, 0));
    Draw();
    const std::string path =
        (std::filesystem::temp_directory_path() / "orvex_render_test.png").string();
    std::string error;
    ASSERT_TRUE(m_Renderer->SavePng(path, &error)) << error;
    std::vector<uint8_t> png;
    int w = 0, h = 0;
    ASSERT_TRUE(gl::ReadPng(path, png, w, h, &error)) << error;
    std::remove(path.c_str());
    EXPECT_EQ(w, SIZE);
    EXPECT_EQ(h, SIZE);
    EXPECT_EQ(png, m_Pixels);
}

TEST_F(RenderTest, GpuBytesFollowUploadsAndDeletesAndTrimKeepsThePicture) {
    MemoryLedger& ledger = world().GetServices().State<MemoryLedger>();
    const MemoryLedger::Gpu base = ledger.gpu; // the device's own white texture and buffers
    auto tex = std::make_shared<Texture>();
    tex->width = 2;
    tex->height = 2;
    tex->pixels.assign(16, 0);
    for (size_t i = 0; i < 16; i += 4) tex->pixels[i] = tex->pixels[i + 3] = 255; // red
    auto mat = MakeMaterial("Unlit/Texture", Vec4(1));
    mat->textures["_MainTex"].texture = tex;
    AddCamera(world(), Vec3(0, 0, -1), BLACK)->m_FieldOfView = 90.0f;
    Node* quad = AddMeshNode(world(), "Quad", MakeQuad(), mat, Vec3(0));
    quad->GetTransform().SetLocalScale(Vec3(2));
    Draw();
    // The image with its mipmap chain (a third more); the quad's interleaved vertices
    // (48 bytes each) and its indices; the target's colour and depth (4 + 4 bytes a pixel).
    EXPECT_EQ(ledger.gpu.textures - base.textures, 16u + 16u / 3);
    EXPECT_GE(ledger.gpu.buffers - base.buffers, 4u * 48 + 6u * 4);
    EXPECT_EQ(ledger.gpu.target, uint64_t{SIZE} * SIZE * 8);
    const std::vector<uint8_t> before = m_Pixels;

    // Urgent trim: the image's CPU copy goes, the GPU one stays and draws the same.
    ledger.Release(MemoryLedger::TRIM_URGENT);
    EXPECT_TRUE(tex->pixels.empty());
    EXPECT_EQ(ledger.gpu.textures - base.textures, 16u + 16u / 3);
    Draw();
    EXPECT_EQ(m_Pixels, before);
    // A changed image comes with new pixels and is uploaded again.
    tex->pixels.assign(16, 0);
    for (size_t i = 1; i < 16; i += 4) tex->pixels[i] = tex->pixels[i + 2] = 255; // green
    tex->MarkChanged();
    Draw();
    EXPECT_TRUE(IsColor(At(32, 32), 0, 255, 0, 40));

    // Gone from the scene: the copies go at the next trim, the pooled buffers shrink to nothing.
    world().Destroy(quad);
    mat.reset();
    tex.reset();
    StepFrames(1);
    ledger.Release(MemoryLedger::TRIM_MODERATE);
    EXPECT_EQ(ledger.gpu.textures, base.textures);
    EXPECT_EQ(ledger.gpu.buffers, 0u);
    // The device gives everything back when it goes.
    m_Renderer.reset();
    EXPECT_EQ(ledger.gpu.buffers, 0u);
    EXPECT_EQ(ledger.gpu.textures, 0u);
    EXPECT_EQ(ledger.gpu.target, 0u);
}

// A host may draw rarely (once in the empty scene after leaving a scene): the GPU copies of
// what is gone must not wait for many more drawings, and every object made is counted.
TEST_F(RenderTest, GpuCopiesOfDestroyedMeshesGoAtTheNextDrawing) {
    AddCamera(world(), Vec3(0, 0, -3), BLACK);
    Draw();
    const gl::GLObjectCounts empty = m_Renderer->Device()->ObjectCounts();
    EXPECT_EQ(empty.programs, 4);
    EXPECT_EQ(empty.framebuffers, 1);
    EXPECT_EQ(empty.renderbuffers, 2);

    Node* cubes[] = {AddMeshNode(world(), "A", MakeCube(),
                                 MakeMaterial("Unlit/Color", Vec4(1, 0, 0, 1)), Vec3(-1, 0, 0)),
                     AddMeshNode(world(), "B", MakeCube(),
                                 MakeMaterial("Unlit/Color", Vec4(0, 1, 0, 1)), Vec3(1, 0, 0))};
    Draw();
    const gl::GLObjectCounts drawn = m_Renderer->Device()->ObjectCounts();
    EXPECT_EQ(drawn.buffers, empty.buffers + 4) << "a vertex and an index buffer per mesh";
    EXPECT_EQ(drawn.vertexArrays, empty.vertexArrays + 2);

    for (Node* n : cubes) world().Destroy(n);
    StepFrames(1);
    Draw();
    EXPECT_EQ(m_Renderer->Device()->ObjectCounts(), empty);
}

TEST(RenderNoContext, ReadingBeforeDrawingFails) {
    World world;
    gl::Renderer renderer(world, {});
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    EXPECT_FALSE(renderer.ReadPixels(px, w, h));
}

} // namespace
} // namespace orvex::test
