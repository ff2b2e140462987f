#pragma once

#include <engine/core/Clock.h>
#include <engine/core/TypeName.h>
#include <engine/scene/Node.h>
#include <engine/scene/Services.h>
#include <engine/scene/Task.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace orvex {

// Points in the frame where subsystems hook in, in the order they run.
enum class FramePhase {
    BeginFrame, // host commands queued from other threads
    AfterStart, // after the start steps, before the per-frame steps
    Poll,       // web and archive polling, after task resumption
    Render,     // after the after-frame steps
    EndFrame,   // after end-of-frame tasks
};

// The engine's scene and frame loop. One World is current per thread; singletons of the system
// (the framework node, the message centre) live as components on its persistent nodes, so a new
// World starts from scratch.
//
// Frame order: BeginFrame hooks, start steps, AfterStart hooks, per-frame steps, task resumption,
// Poll hooks, after-frame steps, Render hooks, end-of-frame tasks, EndFrame hooks, then destroyed
// objects are freed.
class World {
public:
    // A World of its own: a fresh services object with this clock (the World's own steady clock
    // when null).
    explicit World(IClock* clock = nullptr);
    // The World of one viewer: the clock, transport, reachability, host bridge and settings of
    // `services` become its services.
    explicit World(std::shared_ptr<Services> services);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    static World* Current();
    // Makes this the World of the calling thread (tasks, singletons and Time read it).
    void MakeCurrent();

    // Runs one frame whose length is dt seconds.
    void Frame(double dt);

    // Nodes. A node without a parent is a root of the current scene.
    Node* CreateNode(std::string name, Node* parent = nullptr);
    // Destroys a node and its subtree: OnDestroy runs at once and every reference reads empty;
    // memory is freed at the end of the frame.
    void Destroy(Node* node);
    void Destroy(Component* component);
    // Between frames: frees now what was destroyed since the last frame ended, as the end of a
    // frame would (a host short of memory cannot wait for the next one). Nothing inside a frame.
    void FreeDestroyedNow() {
        if (!m_InFrame) FreeDestroyed();
    }
    // Keeps a root node (and its subtree) across scene loads.
    void DontDestroyOnLoad(Node* node);
    bool IsPersistent(const Node* node) const;

    const std::vector<std::unique_ptr<Node>>& Roots() const { return m_Roots; }
    // The first active node with that name or path ("A/B"), roots first, then depth first.
    Node* Find(std::string_view nameOrPath) const;
    // Like Find but also finds inactive nodes.
    Node* FindAny(std::string_view nameOrPath) const;

    // Replaces the scene: every root that is not persistent is destroyed. The new scene's
    // content is added by the caller (the asset loader builds it from an archive).
    void UnloadScene();
    const std::string& ActiveSceneName() const { return m_ActiveSceneName; }
    void SetActiveSceneName(std::string name) { m_ActiveSceneName = std::move(name); }

    // Clones `source` and its subtree under `parent`; the copy is named source + "(Clone)".
    Node* Instantiate(const Node& source, Node* parent = nullptr);

    // Time.
    int64_t FrameCount() const { return m_FrameCount; }
    double DeltaTime() const { return m_DeltaTime; }
    double Time() const { return m_Time; }
    double RealtimeSinceStartup() const;
    int TargetFrameRate() const { return m_TargetFrameRate; }
    void SetTargetFrameRate(int fps) { m_TargetFrameRate = fps; }
    IClock* Clock() const { return m_Clock; }

    // Screen size in pixels, set by the platform or the host.
    int ScreenWidth() const { return m_ScreenWidth; }
    int ScreenHeight() const { return m_ScreenHeight; }
    void SetScreenSize(int w, int h) {
        m_ScreenWidth = w;
        m_ScreenHeight = h;
    }

    TaskScheduler& Scheduler() { return m_Scheduler; }
    // Tasks not owned by any component (they end with the World).
    void StartTask(Task task) { m_LooseTasks.push_back(std::move(task)); }

    using HookId = uint64_t;
    HookId AddHook(FramePhase phase, std::function<void()> fn);
    void RemoveHook(HookId id);

    // Per-World singletons by type, e.g. the framework node's component.
    template <class T>
    T* GetSingleton() const {
        auto it = m_Singletons.find(TypeIdOf<T>());
        if (it == m_Singletons.end() || !it->second.life || !it->second.life->alive) return nullptr;
        return static_cast<T*>(it->second.ptr);
    }
    template <class T>
    void SetSingleton(T* obj) {
        m_Singletons[TypeIdOf<T>()] = {obj, obj ? obj->GetLifetime() : nullptr};
    }
    // The viewer's services object, shared by everything that runs in this World.
    Services& GetServices() const { return *m_ViewerServices; }
    // Services that are not engine objects (a scheduler, the asset loader...), owned here.
    template <class T>
    T* GetService() const {
        auto it = m_Services.find(TypeIdOf<T>());
        return it == m_Services.end() ? nullptr : static_cast<T*>(it->second.get());
    }
    template <class T>
    T* SetService(std::shared_ptr<T> svc) {
        T* raw = svc.get();
        m_Services[TypeIdOf<T>()] = std::static_pointer_cast<void>(std::move(svc));
        return raw;
    }

    size_t LiveComponentCount() const;
    // True while the World is being torn down (objects are destroyed without ceremony).
    bool IsShuttingDown() const { return m_ShuttingDown; }

private:
    friend class Node;
    friend class Component;
    void RegisterComponent(Component* c);
    void Bury(std::unique_ptr<Node> node);
    void Bury(std::unique_ptr<Component> c);
    void FreeDestroyed();
    void RunHooks(FramePhase phase);
    void CompactComponents();
    std::unique_ptr<Node> TakeRoot(Node* node);
    void AddRoot(std::unique_ptr<Node> node);

    struct Hook {
        HookId id;
        FramePhase phase;
        std::function<void()> fn;
    };
    struct Singleton {
        void* ptr = nullptr;
        std::shared_ptr<Lifetime> life;
    };
    struct ComponentEntry {
        Component* ptr;
        std::shared_ptr<Lifetime> life;
    };

    std::shared_ptr<Services> m_ViewerServices;
    IClock* m_Clock;
    std::unique_ptr<IClock> m_OwnClock;
    double m_StartTime = 0;
    std::vector<std::unique_ptr<Node>> m_Roots;
    std::vector<const Node*> m_PersistentRoots;
    std::vector<ComponentEntry> m_Components;
    size_t m_DeadComponents = 0;
    std::vector<std::unique_ptr<Node>> m_DeadNodes;
    std::vector<std::unique_ptr<Component>> m_DeadComponentObjects;
    std::vector<Hook> m_Hooks;
    HookId m_NextHook = 1;
    std::unordered_map<TypeId, Singleton> m_Singletons;
    std::unordered_map<TypeId, std::shared_ptr<void>> m_Services;
    std::vector<Task> m_LooseTasks;
    TaskScheduler m_Scheduler;
    std::string m_ActiveSceneName;
    int64_t m_FrameCount = 0;
    double m_DeltaTime = 0;
    double m_Time = 0;
    int m_TargetFrameRate = -1;
    int m_ScreenWidth = 1920;
    int m_ScreenHeight = 1080;
    bool m_InFrame = false;
    bool m_ShuttingDown = false;
};

// Frame time of the current World.
struct Time {
    static int64_t frameCount() { return World::Current() ? World::Current()->FrameCount() : 0; }
    static float deltaTime() {
        return World::Current() ? static_cast<float>(World::Current()->DeltaTime()) : 0.0f;
    }
    static double time() { return World::Current() ? World::Current()->Time() : 0.0; }
    static double realtimeSinceStartup() {
        return World::Current() ? World::Current()->RealtimeSinceStartup() : 0.0;
    }
};

} // namespace orvex
