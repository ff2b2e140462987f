#pragma once

#include <archive/ArchiveTestSupport.h>
#include <support/TestSupport.h>

#include <content/DynamicSceneManager.h>
#include <content/SceneConfig.h>
#include <content/XResourceManager.h>
#include <engine/archive/ArchiveManager.h>
#include <engine/web/WebRequest.h>
#include <framework/XFramework.h>

#include <memory>
#include <string>
#include <vector>

namespace orvex::test {

// The streaming sample sources of tests/data/streaming/src packed once per process.
inline const std::string& PackedStreamingFixture() {
    static TempDir dir;
    static std::string out = [] {
        std::string folder = dir / "Android";
        tools::PackResult r = tools::PackFolder(TestDataDir() + "/streaming/src", folder);
        EXPECT_TRUE(r.ok) << r.error;
        return folder;
    }();
    return out;
}

// A configuration with one placeholder per position, all in one group at the model root.
inline std::shared_ptr<SceneConfig> MakeSceneConfig(const std::vector<Vec3>& positions,
                                                    const std::string& asset = "Block") {
    auto config = std::make_shared<SceneConfig>();
    config->modelRoot = "Model";
    config->rootScale = Vec3(1.0f);
    SceneObjectRootData& group = config->arraySceneObjectRootData.emplace_back();
    group.objName = "Group";
    group.scale = Vec3(1.0f);
    for (const Vec3& p : positions) {
        SceneObjectData& o = group.arraySceneObjectData.emplace_back();
        o.assetName = asset;
        o.position = p;
        o.scale = Vec3(1.0f);
    }
    return config;
}

// One placeholder at the centre of each block of an n x n field of blocks of size r.
inline std::shared_ptr<SceneConfig> MakeBlockField(int n, int r = 2000) {
    std::vector<Vec3> positions;
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < n; ++k) positions.push_back(Vec3(r / 2 + r * i, 0, r / 2 + r * k));
    return MakeSceneConfig(positions);
}

// A World with the framework, an asset loader serving the packed streaming sample, and a
// streaming manager on a node of its own.
class StreamingFixture : public WorldFixture {
protected:
    static constexpr const char* URL = "http://assets.test";
    static constexpr const char* BASE = "http://assets.test/AssetBundles/Android/";

    StreamingFixture() {
        XFramework::Create();
        ArchiveSettings s;
        s.cacheFolder = m_Dir / "cache";
        s.pollTransport = true;
        ArchiveManager::Install(world(), s, &m_Transport);
        ServeFolder(m_Transport, PackedStreamingFixture(), BASE);
        world().SetService<IReachability>(std::make_shared<FixedReachability>(true));
        bool done = false;
        XResourceManager* loader = XResourceManager::Initialize(
            URL, [&] { done = true; }, nullptr, false);
        EXPECT_TRUE(RunUntil([&] { return done; }, 20));
        loader->SetProcessorCount(8);
        m_Manager = world().CreateNode("DynamicSceneManager")->AddComponent<DynamicSceneManager>();
    }

    // Initializes from cached configurations (synchronously); returns the placeholders.
    std::vector<DynamicSceneObject*> InitCached(std::vector<std::shared_ptr<SceneConfig>> configs) {
        std::vector<std::string> names;
        for (size_t i = 0; i < configs.size(); ++i) {
            names.push_back("config_" + std::to_string(i));
            m_Manager->CacheSceneConfig(names.back(), configs[i]);
        }
        std::vector<DynamicSceneObject*> got;
        bool loaded = false;
        m_Manager->Initialize(
            names,
            [&](const std::vector<DynamicSceneObject*>& all) {
                got = all;
                loaded = true;
            },
            nullptr);
        EXPECT_TRUE(loaded);
        return got;
    }

    static size_t VisibleCount(const std::vector<DynamicSceneObject*>& objects) {
        size_t n = 0;
        for (auto* o : objects) n += o->Visible();
        return n;
    }

    TempDir m_Dir;
    FakeTransport m_Transport;
    DynamicSceneManager* m_Manager = nullptr;
};

} // namespace orvex::test
