/*
 * Tests ReadGltfArchive, which turns the bytes of a GLB into nodes, components, meshes and
 * materials, and the size limits of the texture decoder. The bytes come from three places: the
 * packed fixture, for what must survive packing and reading together; a small tinygltf model that
 * a test damages in one spot; and handwritten JSON wrapped in a GLB container, for layouts the
 * writer would not produce. Comparing packed with handwritten input also shows which changes of
 * frame the reader makes by itself.
 */
#include <archive/ArchiveTestSupport.h>
#include <support/TestSupport.h>

#include <engine/archive/GltfArchive.h>
#include <engine/render/RenderComponents.h>
#include <engine/scene/Node.h>

#include <tiny_gltf.h>

#include <sstream>

namespace orvex::test {
namespace {

class GltfArchiveTest : public WorldFixture {
protected:
    // Each call makes a holder of its own and switches it off before the reader gets it, so
    // several reads in one test do not share a parent.
    std::optional<GltfArchiveContent> Read(const std::string& bytes, std::string* error) {
        Node* holder = world().CreateNode("holder");
        holder->SetActive(false);
        return ReadGltfArchive(bytes, world(), holder, "test.prefab", TextureLimits{}, error);
    }
    Node* ReadTemplate(const std::string& archive) {
        std::string error;
        // The content is stored in the fixture so that tests can still check its scenes after this
        // returns.
        m_Content = Read(ReadFile(PackedFixture() + "/" + archive), &error);
        // ASSERT cannot be used in a function that returns a value. The failure is recorded here
        // and null returned, so callers have to assert on the result before using it.
        EXPECT_TRUE(m_Content) << error;
        if (!m_Content) return nullptr;
        EXPECT_EQ(m_Content->scenes.size(), 1u);
        // The scene's root is a wrapper; its first child is the root node of the packed prefab.
        return m_Content->scenes[0].root->Child(0);
    }
    // A minimal valid GLB with one triangle, for tests that break one part of it.
    static tinygltf::Model Triangle() {
        tinygltf::Model m;
        m.asset.version = "2.0";
        tinygltf::Buffer buf;
        const float pos[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        const uint16_t idx[3] = {0, 1, 2};
        // The positions take 9 x 4 = 36 bytes and the indices 3 x 2 = 6, padded to 8 so that the
        // buffer's 44 bytes are a multiple of four. Tests below rely on the indices starting at
        // byte 36.
        buf.data.resize(sizeof(pos) + 8);
        std::memcpy(buf.data.data(), pos, sizeof(pos));
        std::memcpy(buf.data.data() + sizeof(pos), idx, sizeof(idx));
        m.buffers.push_back(buf);
        m.bufferViews.push_back({});
        m.bufferViews[0].buffer = 0;
        m.bufferViews[0].byteLength = sizeof(pos);
        m.bufferViews.push_back({});
        m.bufferViews[1].buffer = 0;
        m.bufferViews[1].byteOffset = sizeof(pos);
        // The view covers the 6 index bytes only, without the padding.
        m.bufferViews[1].byteLength = sizeof(idx);
        tinygltf::Accessor a;
        a.bufferView = 0;
        a.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
        a.type = TINYGLTF_TYPE_VEC3;
        a.count = 3;
        // glTF requires the bounds on an accessor used for POSITION.
        a.minValues = {0, 0, 0};
        a.maxValues = {1, 1, 0};
        m.accessors.push_back(a);
        tinygltf::Accessor i;
        i.bufferView = 1;
        i.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT;
        i.type = TINYGLTF_TYPE_SCALAR;
        i.count = 3;
        m.accessors.push_back(i);
        tinygltf::Primitive p;
        // Attributes and indices name accessors by their place in the list, so the positions must
        // be pushed first and the indices second.
        p.attributes["POSITION"] = 0;
        p.indices = 1;
        p.mode = TINYGLTF_MODE_TRIANGLES;
        m.meshes.push_back({});
        m.meshes[0].primitives.push_back(p);
        tinygltf::Node n;
        n.name = "Tri";
        n.mesh = 0;
        m.nodes.push_back(n);
        tinygltf::Scene s;
        s.nodes = {0};
        m.scenes.push_back(s);
        return m;
    }
    static std::string Glb(const tinygltf::Model& m) {
        tinygltf::TinyGLTF w;
        std::ostringstream out;
        // The last two arguments switch pretty printing off and binary output on.
        w.WriteGltfSceneToStream(&m, out, false, true);
        return out.str();
    }
    // A GLB container around a JSON chunk only.
    static std::string GlbFromJson(std::string json) {
        while (json.size() % 4) json.push_back(' ');
        // GLB integers are little-endian; this copies the bytes in the machine's own order, so it
        // expects a little-endian machine.
        auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
        // The total length counts the 12-byte file header and the 8-byte chunk header: a JSON text
        // of 100 bytes makes a file of 120.
        return "glTF" + u32(2) + u32(static_cast<uint32_t>(20 + json.size())) +
               u32(static_cast<uint32_t>(json.size())) + "JSON" + json;
    }
    std::optional<GltfArchiveContent> m_Content;
};

TEST_F(GltfArchiveTest, TemplateKeepsNodeDataAndComponentFields) {
    Node* root = ReadTemplate("ui_video3d.prefab");
    ASSERT_TRUE(root);
    EXPECT_EQ(m_Content->scenes[0].name, "ui_video3d.prefab");
    EXPECT_EQ(root->Name(), "UI_Video3D");
    EXPECT_EQ(root->Layer(), 5);
    EXPECT_EQ(root->Tag(), "Panel");
    // Placement survives the round trip through glTF's right-handed frame.
    const Vec3 p = root->GetTransform().LocalPosition();
    EXPECT_NEAR(p.x, 1, 1e-5);
    EXPECT_NEAR(p.y, 2, 1e-5);
    EXPECT_NEAR(p.z, 3, 1e-5);
    // glTF stores a node's rotation as a quaternion, so the angles are recomputed and get a wider
    // tolerance than the position.
    const Vec3 e = root->GetTransform().LocalEulerAngles();
    EXPECT_NEAR(e.x, 10, 1e-3);
    EXPECT_NEAR(e.y, 20, 1e-3);
    ASSERT_EQ(root->ChildCount(), 4u);

    Node* screen = root->FindChild("Screen");
    auto* filter = screen->GetComponent<MeshFilter>();
    auto* renderer = screen->GetComponent<MeshRenderer>();
    ASSERT_TRUE(filter && renderer && filter->m_Mesh);
    EXPECT_EQ(filter->m_Mesh->VertexCount(), 24u);
    EXPECT_EQ(filter->m_Mesh->TriangleCount(), 12u);
    EXPECT_NEAR(filter->m_Mesh->bounds.Size().x, 2, 1e-5);
    EXPECT_NEAR(filter->m_Mesh->bounds.Size().z, 0.1, 1e-5);
    ASSERT_EQ(renderer->m_Materials.size(), 1u);
    const Material& mat = *renderer->m_Materials[0];
    EXPECT_EQ(mat.shader, "Unlit/Texture");
    EXPECT_EQ(mat.renderQueue, 3000);
    EXPECT_EQ(mat.color, Vec4(1, 0.5f, 0.25f, 1));
    const TextureSlot* main = mat.FindTexture("_MainTex");
    ASSERT_TRUE(main && main->texture);
    EXPECT_EQ(main->texture->width, 2);
    // 16 bytes are four pixels of four bytes each, which at a width of 2 makes two rows.
    EXPECT_EQ(main->texture->pixels.size(), 16u);
    EXPECT_EQ(main->texture->pixels[0], 255); // red top-left
    EXPECT_EQ(main->offset, Vec2(0.5f, 0));
    EXPECT_EQ(main->scale, Vec2(2, 1));
    const TextureSlot* after = mat.FindTexture("_AfterTex");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->texture, main->texture); // one image embedded once
    // Offset and scale belong to the slot, not to the texture: both slots share one image, yet
    // keep (2, 1) and (1, 4).
    EXPECT_EQ(after->scale, Vec2(1, 4));
    // std::get throws when the variant holds another type, so these lines check the type of each
    // property as well as its value.
    EXPECT_EQ(std::get<float>(mat.properties.at("_Glossiness")), 0.5f);
    EXPECT_EQ(std::get<Vec4>(mat.properties.at("_Tint")), Vec4(1, 0, 0, 1));
    EXPECT_EQ(std::get<std::string>(mat.properties.at("_Mode")), "Fade");
    auto* collider = screen->GetComponent<MeshCollider>();
    ASSERT_TRUE(collider);
    // The collider must point to the very mesh the filter uses, not to an equal copy.
    EXPECT_EQ(collider->m_Mesh, filter->m_Mesh);
    EXPECT_TRUE(collider->m_Convex);
    // The unknown component is skipped with a warning; its node stays.
    EXPECT_TRUE(m_Log.Contains(
        LogLevel::Warning,
        "Unknown component type 'NoSuchComponent' on node Screen of test.prefab skipped"));

    auto* cam = root->FindChild("Eye")->GetComponent<Camera>();
    ASSERT_TRUE(cam);
    EXPECT_EQ(cam->m_FieldOfView, 35);
    EXPECT_EQ(cam->m_NearClipPlane, 0.5f);
    EXPECT_EQ(cam->m_FarClipPlane, 5000);
    EXPECT_EQ(cam->m_Depth, 2);
    EXPECT_EQ(cam->m_CullingMask, 32u);
    EXPECT_FALSE(cam->IsEnabled());

    auto* line = root->FindChild("Path")->GetComponent<LineRenderer>();
    ASSERT_TRUE(line);
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas.
    EXPECT_EQ(line->m_Positions, (std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}));
    EXPECT_EQ(line->m_StartWidth, 0.2f);
    EXPECT_EQ(line->m_StartColor, Vec4(0, 1, 0, 1));
    // Materials are shared between components too: the line uses the same object as the screen's
    // renderer.
    EXPECT_EQ(line->m_Material, renderer->m_Materials[0]);

    Node* spray = root->FindChild("Spray");
    // A node that is switched off is still built, with its components and their values.
    EXPECT_FALSE(spray->ActiveSelf());
    auto* ps = spray->GetComponent<ParticleEmitter>();
    ASSERT_TRUE(ps);
    EXPECT_FALSE(ps->m_PlayOnAwake);
    EXPECT_EQ(ps->m_EmissionRate, 25);
    EXPECT_EQ(ps->m_StartColor, Vec4(1, 1, 1, 0.5f));
}

TEST_F(GltfArchiveTest, MeshStreamsAndWindingSurviveThePacker) {
    Node* beam = ReadTemplate("beam.prefab");
    ASSERT_TRUE(beam);
    const Mesh& mesh = *beam->GetComponent<MeshFilter>()->m_Mesh;
    ASSERT_EQ(mesh.VertexCount(), 3u);
    // The reader turns x = 1 of a handwritten archive into -1, as the data URI test shows. Getting
    // 1 back here means the packer mirrors x as well, and the two cancel out.
    EXPECT_EQ(mesh.positions[2], Vec3(1, 0, 0));
    EXPECT_EQ(mesh.normals[0], Vec3(0, 0, -1));
    EXPECT_EQ(mesh.uvs[1], Vec2(0, 1));
    EXPECT_EQ(mesh.colors[2], Vec4(0, 0, 1, 1));
    // The same holds for the winding: reading alone turns 0, 1, 2 into 0, 2, 1, so the unchanged
    // order depends on the packer swapping too.
    EXPECT_EQ(mesh.indices, (std::vector<uint32_t>{0, 1, 2}));
    ASSERT_EQ(mesh.submeshes.size(), 1u);
    EXPECT_EQ(mesh.submeshes[0].indexCount, 3u);
}

// Holds what the reader registered in the next test found, so the test can see that it ran.
struct Marker : Component {
    ORVEX_COMPONENT(Marker)
    std::string label;
};

TEST_F(GltfArchiveTest, ReadersRegisteredLaterAreUsed) {
    ComponentReaders::Register(
        "NoSuchComponent", [](const ArchiveFields& f, ComponentReadContext& ctx, std::string*) {
            // The fallback is 0, so the "1" expected below can only come from the archive's own
            // field.
            ctx.node.AddComponent<Marker>()->label = std::to_string(f.Int("value", 0));
            return true;
        });
    Node* root = ReadTemplate("ui_video3d.prefab");
    // Readers are registered for the whole process, and another test expects this type to be
    // unknown. Clearing it comes before the asserts, since a failed ASSERT leaves the test at once
    // and would keep the lambda registered.
    ComponentReaders::Register("NoSuchComponent", nullptr);
    ASSERT_TRUE(root);
    auto* marker = root->FindChild("Screen")->GetComponent<Marker>();
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->label, "1");
}

TEST_F(GltfArchiveTest, BadArchivesAreRefused) {
    const std::string good = Glb(Triangle());
    std::string error;
    // The undamaged triangle has to load first; otherwise the refusals below would prove nothing
    // about the damage.
    ASSERT_TRUE(Read(good, &error)) << error;

    // A buffer in a file beside the archive: refused without looking at the disk.
    WriteFile("outside.bin", std::string(44, '\0'));
    // The file exists and has exactly the 44 bytes announced, so neither a missing file nor a
    // wrong length can be the reason for the refusal.
    const std::string external = GlbFromJson(
        R"({"asset":{"version":"2.0"},"buffers":[{"uri":"outside.bin","byteLength":44}],)"
        R"("scenes":[{"nodes":[]}]})");
    tinygltf::Model overrun = Triangle();
    // 1000 positions need 12000 bytes, while the view has 36.
    overrun.accessors[0].count = 1000;
    tinygltf::Model badIndex = Triangle();
    // Changes the third index, which follows the 36 bytes of positions, to 7; with three vertices
    // only 0 to 2 are valid.
    reinterpret_cast<uint16_t*>(badIndex.buffers[0].data.data() + 36)[2] = 7;
    tinygltf::Model cycle = Triangle();
    // Node 0 becomes its own child, the shortest possible cycle.
    cycle.nodes[0].children = {0};
    tinygltf::Model noScene = Triangle();
    noScene.scenes.clear();
    // Ranges are read straight from the binary chunk: a view past its buffer.
    tinygltf::Model viewPastBuffer = Triangle();
    // The view starts at byte 36 and would end at 1036 in a buffer of 44. Its accessor still needs
    // only 6 bytes, so the view itself has to be checked.
    viewPastBuffer.bufferViews[1].byteLength = 1000;
    // A buffer without a uri refers to the binary chunk, which GlbFromJson does not write.
    const std::string noBinary = GlbFromJson(
        R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":44}],"scenes":[{"nodes":[]}]})");

    // Pairs the bytes with a part of the expected message, so that a refusal for some other reason
    // fails the test. The archive cut in half keeps its magic at the start and therefore gets past
    // the "not a glTF binary" check.
    const std::pair<std::string, std::string> cases[] = {
        {"", "not a glTF binary"},
        {"{\"asset\":{\"version\":\"2.0\"}}", "not a glTF binary"},
        {good.substr(0, good.size() / 2), "invalid glTF"},
        {external, "external file refused: outside.bin"},
        {Glb(overrun), "elements exceed the buffer view"},
        {Glb(badIndex), "index out of range"},
        {Glb(cycle), "its own ancestor"},
        {Glb(noScene), "no scene"},
        {Glb(viewPastBuffer), "buffer view exceeds its buffer"},
        {noBinary, "GLB has no binary chunk"},
    };
    for (const auto& [bytes, why] : cases) {
        SCOPED_TRACE(why);
        // Without this, a message left from the previous case could be mistaken for this one's.
        error.clear();
        // EXPECT lets the remaining cases run and the file removal after the loop take place.
        EXPECT_FALSE(Read(bytes, &error)) << why;
        EXPECT_NE(error.find(why), std::string::npos) << "expected '" << why << "', got: " << error;
    }
    std::filesystem::remove("outside.bin");
}

// The triangle of Triangle() written by hand, with the buffer given as `buffer` and the
// index accessor at `indexOffset` in its view.
std::string TriangleJson(const std::string& buffer, const std::string& indexOffset) {
    // Both parts are pasted in as text, so a test can give an offset too large for 32 bits. 5126
    // and 5123 are glTF's codes for float and unsigned short.
    return R"({"asset":{"version":"2.0"},"buffers":[)" + buffer +
           R"(],"bufferViews":[{"buffer":0,"byteLength":36},)"
           R"({"buffer":0,"byteOffset":36,"byteLength":6}],)"
           R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"},)"
           R"({"bufferView":1,"byteOffset":)" +
           indexOffset +
           R"(,"componentType":5123,"count":3,"type":"SCALAR"}],)"
           R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],)"
           R"("nodes":[{"name":"Tri","mesh":0}],"scenes":[{"nodes":[0]}]})";
}

// A buffer may also come inside the JSON as a base64 data URI; offsets near the top of the
// 64-bit range are refused, not wrapped around.
TEST_F(GltfArchiveTest, BufferAsDataUriAndHugeOffsets) {
    const std::string dataUri = R"({"byteLength":44,"uri":"data:application/octet-stream;base64,)"
                                R"(AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAAAAABAAIAAAA="})";
    std::string error;
    auto content = Read(GlbFromJson(TriangleJson(dataUri, "0")), &error);
    ASSERT_TRUE(content) << error;
    const Mesh& mesh = *content->resources->meshes.at(0);
    // The reader mirrors x to leave glTF's right-handed frame, so the vertex (1, 0, 0) arrives as
    // (-1, 0, 0).
    EXPECT_EQ(mesh.positions, (std::vector<Vec3>{{0, 0, 0}, {-1, 0, 0}, {0, 1, 0}}));
    // Mirroring one axis turns a triangle's front to its back; swapping the last two indices turns
    // it round again.
    EXPECT_EQ(mesh.indices, (std::vector<uint32_t>{0, 2, 1}));

    // The first offset is 2^63 - 8, so adding the view's own 36 bytes passes the largest signed
    // 64-bit value. The second is 2^62, where that sum still fits and is simply far beyond the
    // view.
    for (const char* offset : {"9223372036854775800", "4611686018427387904"}) {
        SCOPED_TRACE(offset);
        error.clear();
        EXPECT_FALSE(Read(GlbFromJson(TriangleJson(dataUri, offset)), &error));
        EXPECT_NE(error.find("elements exceed the buffer view"), std::string::npos) << error;
    }
}

// Positions and normals interleaved in one strided view, as many exporters write them.
TEST_F(GltfArchiveTest, InterleavedStreamsAreReadWithTheirStride) {
    // Each vertex takes 24 bytes, 12 of position and then 12 of normal, so three fill the 72 bytes
    // before the indices. Reading the positions as tightly packed would take the first normal for
    // the second position.
    const std::string json =
        R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":80,)"
        R"("uri":"data:application/octet-stream;base64,)"
        R"(AAAAAAAAAAAAAAAAAAAAAAAAAAAAAIA/AACAPwAAAAAAAAAAAAAAAAAA)"
        R"(AAAAAIA/AAAAAAAAgD8AAAAAAAAAAAAAAAAAAIA/AAABAAIAAAA="}],)"
        R"("bufferViews":[{"buffer":0,"byteLength":72,"byteStride":24},)"
        R"({"buffer":0,"byteOffset":72,"byteLength":6}],)"
        R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"},)"
        R"({"bufferView":0,"byteOffset":12,"componentType":5126,"count":3,"type":"VEC3"},)"
        R"({"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"}],)"
        R"("meshes":[{"primitives":[{"attributes":{"POSITION":0,"NORMAL":1},"indices":2}]}],)"
        R"("nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}]})";
    std::string error;
    auto content = Read(GlbFromJson(json), &error);
    ASSERT_TRUE(content) << error;
    const Mesh& mesh = *content->resources->meshes.at(0);
    EXPECT_EQ(mesh.positions, (std::vector<Vec3>{{0, 0, 0}, {-1, 0, 0}, {0, 1, 0}}));
    // Mirroring x leaves a normal along z as it is.
    EXPECT_EQ(mesh.normals, (std::vector<Vec3>(3, Vec3(0, 0, 1))));
    EXPECT_EQ(mesh.indices, (std::vector<uint32_t>{0, 2, 1}));
    // The accessors here give no min or max, so the bounds must come from the positions, after x
    // was mirrored: it runs from -1 to 0.
    EXPECT_EQ(mesh.bounds.min, Vec3(-1, 0, 0));
    EXPECT_EQ(mesh.bounds.max, Vec3(0, 1, 0));
}

TEST_F(GltfArchiveTest, OversizedTextureIsRefusedBeforeDecoding) {
    std::string error;
    TextureLimits limits;
    limits.maxSide = 1;
    const std::string png = ReadFile(TestDataDir() + "/archive/src/checker.png");
    EXPECT_FALSE(
        Texture::Decode(reinterpret_cast<const uint8_t*>(png.data()), png.size(), &error, limits));
    EXPECT_NE(error.find("exceeds the texture limits of 1 pixels a side"), std::string::npos)
        << error;
    // The same bytes decode under the default limits, so the refusal above was due to the limit
    // and not to the image.
    EXPECT_TRUE(Texture::Decode(reinterpret_cast<const uint8_t*>(png.data()), png.size(), &error));

    // A header announcing a size the decoder itself would not even describe is refused by the
    // limits, with its size, rather than as an unknown image type.
    std::string huge = png;
    const char side[4] = {0, 0, char(0xEA), 0x60}; // 60000, big-endian
    // A PNG has its width at byte 16 and its height at byte 20, after the 8-byte signature and the
    // length and type of the first chunk. The chunk's checksum is left as it was, and the size
    // message is still the one expected.
    huge.replace(16, 4, side, 4);
    huge.replace(20, 4, side, 4);
    error.clear();
    // No limits are passed, so this checks the default of 8192 pixels a side.
    EXPECT_FALSE(
        Texture::Decode(reinterpret_cast<const uint8_t*>(huge.data()), huge.size(), &error));
    EXPECT_NE(error.find("image of 60000x60000 exceeds the texture limits of 8192 pixels a side"),
              std::string::npos)
        << error;
}

} // namespace
} // namespace orvex::test
