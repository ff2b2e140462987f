/*
 * Lets UI tests decide when each template load completes. UIFixture makes its world current,
 * registers the component readers and shared panels, and installs a FakePrefabLoader as the
 * world's IPrefabLoader service, so load requests made through that service queue up here. A test
 * first adds builders, for example with UseSampleTemplate, then triggers the code under test, then
 * calls Finish, Fail or FinishAll, which build the node and run the stored callbacks inside that
 * call.
 */
#pragma once

#include <support/TestSupport.h>

#include <engine/archive/GltfArchive.h>
#include <engine/gui/GuiReaders.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>
#include <framework/ui/IPrefabLoader.h>
#include <framework/ui/UIManager.h>
#include <framework/ui/UIResources.h>
#include <tools/pack/Packer.h>
#include <ui/SharedUI.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace orvex::test {

// A template loader the test drives by hand: loads wait until Finish or Fail, or until the
// next frame when autoFinish is on. Templates are node builders or JSON node descriptions.
class FakePrefabLoader : public IPrefabLoader {
public:
    // One queued load. The same shared object is handed out as the request handle, which is how a
    // cancellation finds its queue entry.
    struct Pending {
        std::string name;
        std::function<void(Node*)> onLoaded;
        std::function<void()> onLoadFailed;
        bool cancelled = false;
    };

    std::map<std::string, std::function<Node*(World&)>> builders;
    std::vector<std::shared_ptr<Pending>> pending;
    std::vector<std::string> requested;
    int cancelCount = 0;

    // Nothing is parsed here: the lambda keeps its own copies of the JSON and the name and builds
    // a fresh node for each completed load. A faulty description therefore shows up when the load
    // is finished, not when it is added.
    void AddDescription(const std::string& name, const std::string& json) {
        builders[name] = [json, name](World& world) -> Node* {
            std::string glb, error;
            std::vector<std::string> deps;
            EXPECT_TRUE(
                tools::BuildArchiveFromDescription(json, name, false, ".", glb, deps, &error))
                << error;
            Node* holder = world.CreateNode("holder");
            holder->SetActive(false);
            auto content = ReadGltfArchive(glb, world, holder, name, TextureLimits{}, &error);
            EXPECT_TRUE(content) << error;
            // EXPECT_TRUE records a failure but carries on, so this return is what prevents the
            // access to content->scenes below. Complete then treats the null node as a failed
            // load.
            if (!content) return nullptr;
            // Like the asset loader: a new top-level node named like the template.
            Node* node = content->scenes[0].root->Child(0);
            // Detach first: the node must no longer hang under the holder when the holder is
            // destroyed.
            node->SetParent(nullptr, false);
            world.Destroy(holder);
            return node;
        };
    }

    PrefabRequest LoadPrefabAsync(const std::string& name, std::function<void(Node*)> onLoaded,
                                  std::function<void()> onLoadFailed) override {
        requested.push_back(name);
        auto p =
            std::make_shared<Pending>(Pending{name, std::move(onLoaded), std::move(onLoadFailed)});
        pending.push_back(p);
        return p;
    }
    // The entry stays in `pending` after a cancellation. A later Finish or Fail of that name still
    // removes it, but runs neither callback.
    void CancelLoadingRequest(const PrefabRequest& request) override {
        ++cancelCount;
        // The cast is valid only for handles that came from this loader's LoadPrefabAsync.
        static_cast<Pending*>(request.get())->cancelled = true;
    }

    // Completes the oldest pending load of that name; false when there is none.
    bool Finish(World& world, const std::string& name) { return Complete(world, name, true); }
    bool Fail(World& world, const std::string& name) { return Complete(world, name, false); }
    // Loads requested by a callback are completed too, since the queue is checked again after each
    // one. A callback that requests a new load every time would keep this loop going forever.
    void FinishAll(World& world) {
        while (!pending.empty()) Complete(world, pending.front()->name, true);
    }

private:
    bool Complete(World& world, const std::string& name, bool ok) {
        for (auto it = pending.begin(); it != pending.end(); ++it) {
            if ((*it)->name != name) continue;
            // This copy keeps the record alive after the erase. FinishAll passes a `name` that
            // refers into this very record, and it is still used for the builder lookup below.
            auto p = *it;
            // Removed before any callback runs, because a callback may request another load and so
            // change the vector under the iterator.
            pending.erase(it);
            if (p->cancelled) return true;
            auto b = builders.find(name);
            // A name without a builder counts as a failed load even when the test asked for
            // success.
            Node* node = ok && b != builders.end() ? b->second(world) : nullptr;
            if (node) p->onLoaded(node);
            else if (p->onLoadFailed) p->onLoadFailed();
            return true;
        }
        return false;
    }
};

inline std::string ReadTextFile(const std::string& path) {
    // A file that cannot be opened fails the expectation, yet the test goes on with an empty text.
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A World with the fake template loader installed and the shared panels registered.
class UIFixture : public WorldFixture {
protected:
    UIFixture() {
        world().MakeCurrent();
        RegisterGuiComponentReaders();
        RegisterSharedUI();
        auto loader = std::make_shared<FakePrefabLoader>();
        // Taken before the move below, which leaves `loader` empty. The world's service holds the
        // ownership; this pointer is just the test's way to reach the fake.
        m_Loader = loader.get();
        world().SetService<IPrefabLoader>(std::move(loader));
    }
    ~UIFixture() override { UIResources::ResetToDefaults(); }

    UIManager& UI() {
        UIManager* ui = UIManager::Instance();
        EXPECT_TRUE(ui);
        return *ui;
    }
    // The sample project's template of a shared panel.
    void UseSampleTemplate(const std::string& name) {
        // The name serves as both folder and file: "Foo" reads ui/Foo/Foo.prefab.json under the
        // assets folder.
        m_Loader->AddDescription(name, ReadTextFile(std::string(ORVEX_ASSETS_DIR) + "/ui/" + name +
                                                    "/" + name + ".prefab.json"));
    }

    FakePrefabLoader* m_Loader = nullptr;
};

} // namespace orvex::test
