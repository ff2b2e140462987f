// Runs with EGL pointed at no driver at all (see CMakeLists.txt): the viewer must keep going
// without drawing and say so once.
#include <engine/render/gl/Renderer.h>
#include <render/SceneBuilders.h>
#include <support/TestSupport.h>

namespace orvex::test {
namespace {

TEST_F(WorldFixture, WithoutADriverNothingDrawsAndItIsSaidOnce) {
    world().MakeCurrent();
    AddCamera(world(), Vec3(0, 0, -3), Vec4(0, 0, 0, 1));
    AddMeshNode(world(), "Cube", MakeCube(), MakeMaterial("Legacy Shaders/Diffuse", Vec4(1)),
                Vec3(0));
    gl::Renderer& renderer = gl::Renderer::Of(world());
    EXPECT_EQ(&renderer, &gl::Renderer::Of(world()));
    EXPECT_FALSE(renderer.Available());
    for (int i = 0; i < 3; ++i) {
        StepFrames(1);
        EXPECT_FALSE(renderer.Render());
    }
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    EXPECT_FALSE(renderer.ReadPixels(px, w, h));
    std::string error;
    EXPECT_FALSE(renderer.SavePng("/nonexistent/x.png", &error));
    EXPECT_EQ(m_Log.Count("the viewer runs without drawing"), 1u);
}

} // namespace
} // namespace orvex::test
