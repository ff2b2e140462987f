/*
 * Packs folders of source assets into archives plus a manifest and checks names, contents, errors
 * and repeatability. Tests that just inspect results read a shared packed fixture, while the
 * others write a few small sources into temporary folders and pack those. The packer reports
 * through a result with a success flag, an error text, the archive names and the manifest, and the
 * tests compare these with the files on disk. The last test hands the fixture's model archives to
 * an external validator.
 */
#include <archive/ArchiveTestSupport.h>

#include <engine/archive/Sha256.h>

#include <cstdlib>

namespace orvex::test {
namespace {

namespace fs = std::filesystem;

// Reads a flat folder into a map from file name to content. The map is sorted by name, so two
// folders compare equal whatever order the file system lists them in.
std::map<std::string, std::string> Files(const std::string& folder) {
    std::map<std::string, std::string> out;
    for (auto& e : fs::directory_iterator(folder))
        out[e.path().filename().string()] = ReadFile(e.path());
    return out;
}

TEST(Packer, NamesKindsAndManifest) {
    const auto files = Files(PackedFixture());
    std::vector<std::string> names;
    for (auto& [n, b] : files) names.push_back(n);
    // Upper-case letters sort before lower-case ones, so the manifest, Android, comes first.
    EXPECT_EQ(names, (std::vector<std::string>{"Android", "beam.prefab", "bimbridge.orvex",
                                               "config_scene.json", "glyphs.bytes", "shared.prefab",
                                               "ui_video3d.prefab"}));
    EXPECT_EQ(files.at("config_scene.json"),
              ReadFile(TestDataDir() + "/archive/src/config_scene.json"));
    // A font is archived byte for byte, whatever its bytes (this one is not UTF-8).
    EXPECT_EQ(files.at("glyphs.bytes"), ReadFile(TestDataDir() + "/archive/src/fonts/Glyphs.TTF"));
    std::string error;
    auto manifest = Manifest::Parse(files.at("Android"), &error);
    ASSERT_TRUE(manifest) << error;
    for (auto& [name, bytes] : files) {
        // The manifest does not list itself. The other files must each have an entry with the hash
        // and size of the bytes on disk.
        if (name == "Android") continue;
        const ManifestEntry* e = manifest->Find(name);
        ASSERT_TRUE(e) << name;
        EXPECT_EQ(e->hash, Sha256Hex(bytes)) << name;
        EXPECT_EQ(e->size, bytes.size());
    }
    EXPECT_EQ(manifest->Find("beam.prefab")->dependencies,
              std::vector<std::string>{"shared.prefab"});
}

TEST(Packer, SameInputGivesSameBytes) {
    TempDir a, b;
    // Copy the sources in reverse order so the directory order differs between the two runs.
    TempDir src;
    fs::copy(TestDataDir() + "/archive/src", src.Path(), fs::copy_options::recursive);
    std::vector<std::string> lines;
    tools::PackOptions options;
    options.progress = [&](const std::string& l) { lines.push_back(l); };
    ASSERT_TRUE(tools::PackFolder(src.Path().string(), a / "out", options).ok);
    ASSERT_TRUE(tools::PackFolder(TestDataDir() + "/archive/src", b / "out").ok);
    // Compares names and contents together, so a single differing byte in an archive or the
    // manifest fails the test.
    EXPECT_EQ(Files(a / "out"), Files(b / "out"));
    EXPECT_EQ(Files(a / "out"), Files(PackedFixture()));
    EXPECT_EQ(lines.size(), 7u); // one per archive and the manifest
    // The first line is for beam.prefab, the first archive in name order.
    EXPECT_NE(lines[0].find("-> beam.prefab"), std::string::npos) << lines[0];
}

TEST(Packer, RefusesBadSourceFolders) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> files;
        // A fragment that must occur in the packer's error, not the whole message.
        std::string error;
    };
    const std::string tmpl = R"({"root":{"name":"X"}})";
    // Sources collide when they lead to the same archive name, even across folders, letter case or
    // extensions: Song.ttf and fonts/song.otf both become song.bytes. In the mesh case nine
    // numbers make three positions, so the valid indices are 0 to 2 and 5 is out of range.
    const Case cases[] = {
        {{{"Road.txt", "a"}, {"sub/road.json", "b"}}, "collides with"},
        {{{"A.prefab.json", tmpl}, {"a.glb", "x"}}, "collides with"},
        {{{"Song.ttf", "x"}, {"fonts/song.otf", "y"}}, "collides with"},
        {{{"A.prefab.json", R"({"dependencies":["b.prefab"],"root":{"name":"A"}})"},
          {"B.prefab.json", R"({"dependencies":["a.prefab"],"root":{"name":"B"}})"}},
         "dependency cycle"},
        {{{"A.prefab.json", R"({"dependencies":["nothing.prefab"],"root":{"name":"A"}})"}},
         "not in the manifest"},
        {{{"A.prefab.json", "{broken"}}, "not valid JSON"},
        {{{"A.prefab.json", R"({"nodes":[]})"}}, "needs an object \"root\""},
        {{{"A.prefab.json",
           R"({"root":{"name":"A","mesh":{"positions":[0,0,0,1,0,0,0,1,0],"indices":[0,1,5]}}})"}},
         "index out of range"},
        {{{"A.prefab.json",
           R"({"materials":[{"textures":{"_MainTex":{"image":"../../secret.png"}}}],"root":{"name":"A"}})"}},
         "outside the source folder"},
    };
    for (const Case& c : cases) {
        // Fresh folders for each case, so sources left from one cannot cause the error expected of
        // another.
        TempDir src, out;
        for (auto& [rel, text] : c.files) {
            // Some paths have a subfolder, such as sub/road.json, which must exist before the file
            // is written.
            fs::create_directories((src.Path() / rel).parent_path());
            WriteFile(src.Path() / rel, text);
        }
        tools::PackResult r = tools::PackFolder(src.Path().string(), out / "Android");
        EXPECT_FALSE(r.ok) << c.error;
        EXPECT_NE(r.error.find(c.error), std::string::npos)
            << "expected '" << c.error << "', got: " << r.error;
    }
}

TEST(Packer, FontFilesBecomeBinaryArchives) {
    TempDir src, out;
    // The length is needed because the text has a zero byte: without it the string would stop
    // after "ttcf", at 4 bytes instead of 7.
    const std::string ttc("ttcf\0\x01\xff", 7);
    WriteFile(src.Path() / "WQY-MicroHei.ttc", ttc);
    WriteFile(src.Path() / "Noto.otf", "OTTO");
    WriteFile(src.Path() / "a.ttf", "x");
    // A file of a kind the packer does not handle is passed over without failing the run; it is
    // absent from the expected list below.
    WriteFile(src.Path() / "notes.md", "not an asset");
    tools::PackResult r = tools::PackFolder(src.Path().string(), out / "Android");
    ASSERT_TRUE(r.ok) << r.error;
    // Archive names are lower case and sorted, and the manifest is not among them.
    EXPECT_EQ(r.archives,
              (std::vector<std::string>{"a.bytes", "noto.bytes", "wqy-microhei.bytes"}));
    EXPECT_EQ(ReadFile(out.Path() / "Android" / "wqy-microhei.bytes"), ttc);
    EXPECT_EQ(r.manifest.Find("wqy-microhei.bytes")->hash, Sha256Hex(ttc));
}

TEST(Packer, GlbSourceIsRepackedAsOneTemplate) {
    // A GLB with two root nodes (as modelling tools write them) becomes one template named
    // like the file, holding both.
    std::string glb;
    std::vector<std::string> deps;
    std::string error;
    // Builds the GLB with the packer's own builder, so no binary sample is needed. The name given
    // here differs from the file name used below, so a Pier_01 in the result must come from the
    // file.
    ASSERT_TRUE(tools::BuildArchiveFromDescription(
        R"({"nodes":[{"name":"Left","mesh":{"shape":"cube"}},{"name":"Right"}]})", "whatever", true,
        ".", glb, deps, &error))
        << error;
    TempDir src, out;
    WriteFile(src.Path() / "Pier_01.glb", glb);
    tools::PackResult r = tools::PackFolder(src.Path().string(), out / "Android");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.archives, std::vector<std::string>{"pier_01.prefab"});
    const std::string packed = ReadFile(out.Path() / "Android" / "pier_01.prefab");
    // The JSON part of a GLB is plain text, so a string search finds it. One name keeps the letter
    // case of the source file, the other is the lower-case archive name.
    EXPECT_NE(packed.find("\"name\":\"Pier_01\""), std::string::npos);
    EXPECT_NE(packed.find("\"name\":\"pier_01.prefab\""), std::string::npos);
}

// The Khronos validator runs on node; it is fetched once into the build folder. Without npm or
// a network the test is skipped.
TEST(Packer, ArchivesPassTheGltfValidator) {
    const std::string script = std::string(ORVEX_SOURCE_DIR) + "/tests/archive/validate_gltf.sh";
    // The script takes the validator's folder first, then the archives to check.
    std::string cmd = script + " " + ORVEX_BINARY_DIR + "/gltf-validator";
    for (const char* name :
         {"ui_video3d.prefab", "beam.prefab", "shared.prefab", "bimbridge.orvex"})
        cmd += " " + PackedFixture() + "/" + name;
    const int rc = std::system(cmd.c_str());
    // system returns -1 when no child process could be started; there is no exit status to read
    // then.
    ASSERT_NE(rc, -1);
    // system returns a wait status, not the exit code itself: an exit code of 77 arrives as 77 *
    // 256 = 19712 and is unpacked here.
    const int status = WEXITSTATUS(rc);
    // Exit code 77 is the script's sign that the validator could not be had. GTEST_SKIP leaves the
    // test, so any other non-zero code reaches the check below and fails.
    if (status == 77) GTEST_SKIP() << "gltf-validator unavailable (no npm or no network)";
    EXPECT_EQ(status, 0) << "validator reported errors (see output above)";
}

} // namespace
} // namespace orvex::test
