/*
 * Owns the scene's root nodes and drives everything in it once per frame: hooks, component steps,
 * tasks and, last, the freeing of destroyed objects. Destroying runs the destruction steps at once
 * but only parks the memory, so pointers still in use during the frame stay valid until
 * FreeDestroyed. Components are also kept in a flat registry of raw pointers paired with lifetime
 * tokens, and the token must be checked before the pointer is touched. The current World and its
 * task scheduler are set per thread.
 */
#include <engine/core/Log.h>
#include <engine/scene/World.h>

#include <algorithm>

namespace orvex {

namespace {
thread_local World* t_CurrentWorld = nullptr;
}

// A passed clock is not owned and must outlive the World; null selects an own steady clock.
World::World(IClock* clock) : m_ViewerServices(std::make_shared<Services>()), m_Clock(clock) {
    if (!m_Clock) {
        m_OwnClock = std::make_unique<SteadyClock>();
        m_Clock = m_OwnClock.get();
    }
    m_StartTime = m_Clock->Now();
    MakeCurrent();
}

// m_Clock is initialized from m_ViewerServices, so the class must declare m_ViewerServices first.
// The World shares the Services object and reads its clock through a raw pointer, so that clock
// must not be replaced while the World lives.
World::World(std::shared_ptr<Services> services)
    : m_ViewerServices(services ? std::move(services) : std::make_shared<Services>()),
      m_Clock(m_ViewerServices->clock.get()) {
    if (!m_Clock) {
        m_OwnClock = std::make_unique<SteadyClock>();
        m_Clock = m_OwnClock.get();
    }
    Services& s = *m_ViewerServices;
    // Null entries are not registered, which leaves their place open for a default installed
    // later.
    if (s.transport) SetService<IWebTransport>(s.transport);
    if (s.reachability) SetService<IReachability>(s.reachability);
    if (s.hostBridge) SetService<IHostBridge>(s.hostBridge);
    if (s.settings) SetService<Settings>(s.settings);
    m_StartTime = m_Clock->Now();
    MakeCurrent();
}

World::~World() {
    World* previous = t_CurrentWorld;
    // Destruction steps may ask for the current World or start tasks, so they must see this one.
    MakeCurrent();
    m_ShuttingDown = true;
    // Destruction steps run for everything still alive, newest roots first, so objects created
    // late (which may depend on earlier ones) go before what they depend on.
    for (size_t i = m_Roots.size(); i-- > 0;) {
        if (!m_Roots[i]->IsDestroyed()) m_Roots[i]->DestroyTreeStep();
    }
    // Tasks go before the nodes, so their locals are destroyed while the nodes they may refer to
    // still exist. Services go last, after the destructors that may still use them.
    m_LooseTasks.clear();
    m_Scheduler.Clear();
    m_Roots.clear();
    m_DeadNodes.clear();
    m_DeadComponentObjects.clear();
    m_Services.clear();
    // If this World was already current, nothing is left to return to.
    t_CurrentWorld = previous == this ? nullptr : previous;
    if (TaskScheduler::Current() == &m_Scheduler) TaskScheduler::SetCurrent(nullptr);
}

World* World::Current() { return t_CurrentWorld; }

void World::MakeCurrent() {
    // Both are switched together, so tasks created from here on join this World's scheduler.
    t_CurrentWorld = this;
    TaskScheduler::SetCurrent(&m_Scheduler);
}

// Follows the clock, whereas m_Time is the sum of the dt values given to Frame, so the two can
// drift apart.
double World::RealtimeSinceStartup() const { return m_Clock->Now() - m_StartTime; }

// The returned pointer does not own the node; the parent or the root list does.
Node* World::CreateNode(std::string name, Node* parent) {
    auto node = std::make_unique<Node>(this, std::move(name));
    Node* raw = node.get();
    if (parent) {
        raw->m_Parent = parent;
        parent->m_Children.push_back(std::move(node));
    } else {
        m_Roots.push_back(std::move(node));
    }
    return raw;
}

void World::Destroy(Node* node) {
    if (!node || node->IsDestroyed()) return;
    // Runs while the node is still in the hierarchy, so its destruction steps can reach its parent
    // and siblings.
    node->DestroyTreeStep();
    std::unique_ptr<Node> owned = node->Detach();
    // The list compares addresses, so a stale entry could make a later node at the same address
    // persistent.
    m_PersistentRoots.erase(std::remove(m_PersistentRoots.begin(), m_PersistentRoots.end(), node),
                            m_PersistentRoots.end());
    if (owned) Bury(std::move(owned));
}

void World::Destroy(Component* component) {
    if (!component || !component->GetNode()) return;
    component->GetNode()->DestroyComponent(component);
}

void World::DontDestroyOnLoad(Node* node) {
    if (!node) return;
    // The whole tree is kept, because UnloadScene decides by root. A node later moved under
    // another root follows that root's state.
    Node* root = node->Root();
    if (!IsPersistent(root)) m_PersistentRoots.push_back(root);
}

bool World::IsPersistent(const Node* node) const {
    if (!node) return false;
    const Node* root = node;
    while (root->Parent()) root = root->Parent();
    return std::find(m_PersistentRoots.begin(), m_PersistentRoots.end(), root) !=
           m_PersistentRoots.end();
}

// A name with a slash is taken as a path starting at a root; a plain name is matched against the
// roots first and then deeper. Returns null when nothing matches.
static Node* FindIn(const std::vector<std::unique_ptr<Node>>& roots, std::string_view nameOrPath,
                    bool includeInactive) {
    size_t slash = nameOrPath.find('/');
    if (slash != std::string_view::npos) {
        std::string_view head = nameOrPath.substr(0, slash);
        std::string_view rest = nameOrPath.substr(slash + 1);
        for (auto& r : roots) {
            if (r->IsDestroyed() || r->Name() != head) continue;
            // For "A/B/C" the root is "A" and the rest "B/C"; "A/" yields the root itself. If the
            // result is missing or inactive, the next root with that name is tried.
            Node* n = rest.empty() ? r.get() : r->FindPath(rest);
            if (n && (includeInactive || n->ActiveInHierarchy())) return n;
        }
        return nullptr;
    }
    // A root with the name wins over a match deeper in any tree.
    for (auto& r : roots) {
        if (r->IsDestroyed()) continue;
        if (!includeInactive && !r->ActiveSelf()) continue;
        if (r->Name() == nameOrPath) return r.get();
    }
    // Depth first through each root, skipping inactive branches unless asked.
    std::vector<Node*> stack;
    // Roots are taken from last to first, so of two deeper matches under different roots the one
    // under the later root is returned.
    for (size_t i = roots.size(); i-- > 0;) {
        Node* r = roots[i].get();
        if (r->IsDestroyed() || (!includeInactive && !r->ActiveSelf())) continue;
        stack.clear();
        stack.push_back(r);
        while (!stack.empty()) {
            Node* n = stack.back();
            stack.pop_back();
            if (n != r && n->Name() == nameOrPath) return n;
            // Pushed in reverse so the first child is popped first: children A, B are pushed as B,
            // A and visited as A, B.
            for (size_t c = n->ChildCount(); c-- > 0;) {
                Node* ch = n->Child(c);
                if (ch->IsDestroyed() || (!includeInactive && !ch->ActiveSelf())) continue;
                stack.push_back(ch);
            }
        }
    }
    return nullptr;
}

Node* World::Find(std::string_view nameOrPath) const { return FindIn(m_Roots, nameOrPath, false); }
Node* World::FindAny(std::string_view nameOrPath) const {
    return FindIn(m_Roots, nameOrPath, true);
}

void World::UnloadScene() {
    // Collected first because Destroy takes nodes out of m_Roots. A node destroyed by an earlier
    // one's steps is only parked, so its pointer is still valid and Destroy skips it.
    std::vector<Node*> doomed;
    for (auto& r : m_Roots)
        if (!r->IsDestroyed() && !IsPersistent(r.get())) doomed.push_back(r.get());
    for (Node* n : doomed) Destroy(n);
}

Node* World::Instantiate(const Node& source, Node* parent) {
    // Clone with the source's name first so OnCloned sees final names, then mark the copy.
    Node* copy = source.CloneTree(parent);
    // The suffix adds up: a copy of "Box(Clone)" is named "Box(Clone)(Clone)".
    copy->SetName(source.Name() + "(Clone)");
    return copy;
}

// The token outlives the component, so a dead entry can be recognised without touching its
// pointer.
void World::RegisterComponent(Component* c) { m_Components.push_back({c, c->GetLifetime()}); }

void World::Bury(std::unique_ptr<Node> node) { m_DeadNodes.push_back(std::move(node)); }
void World::Bury(std::unique_ptr<Component> c) { m_DeadComponentObjects.push_back(std::move(c)); }

// Hands ownership to the caller and keeps the order of the other roots; null means the node is not
// a root.
std::unique_ptr<Node> World::TakeRoot(Node* node) {
    auto it = std::find_if(m_Roots.begin(), m_Roots.end(),
                           [&](const std::unique_ptr<Node>& p) { return p.get() == node; });
    if (it == m_Roots.end()) return nullptr;
    std::unique_ptr<Node> owned = std::move(*it);
    m_Roots.erase(it);
    return owned;
}

void World::AddRoot(std::unique_ptr<Node> node) {
    node->m_Parent = nullptr;
    m_Roots.push_back(std::move(node));
}

World::HookId World::AddHook(FramePhase phase, std::function<void()> fn) {
    HookId id = m_NextHook++;
    m_Hooks.push_back({id, phase, std::move(fn)});
    return id;
}

// The entry stays in place because RunHooks may be walking the list by index. An unknown id does
// nothing.
void World::RemoveHook(HookId id) {
    for (auto& h : m_Hooks)
        if (h.id == id) h.fn = nullptr; // erased after the current pass
}

void World::RunHooks(FramePhase phase) {
    // The size is fixed up front, so hooks added during the pass first run on the next one. The
    // called copy also survives a hook that removes itself.
    size_t n = m_Hooks.size();
    for (size_t i = 0; i < n && i < m_Hooks.size(); ++i) {
        if (m_Hooks[i].phase != phase || !m_Hooks[i].fn) continue;
        auto fn = m_Hooks[i].fn; // the hook may add hooks and reallocate the list
        fn();
    }
}

size_t World::LiveComponentCount() const {
    return static_cast<size_t>(
        std::count_if(m_Components.begin(), m_Components.end(),
                      [](const ComponentEntry& e) { return e.life->alive; }));
}

// Keeps the order of live entries, and with it the order of component steps. It must not run
// during the index loops in Frame, since entries shift down.
void World::CompactComponents() {
    m_Components.erase(std::remove_if(m_Components.begin(), m_Components.end(),
                                      [](const ComponentEntry& e) { return !e.life->alive; }),
                       m_Components.end());
}

void World::FreeDestroyed() {
    // Destructors of freed objects may destroy further objects; loop until quiet.
    while (!m_DeadNodes.empty() || !m_DeadComponentObjects.empty()) {
        std::vector<std::unique_ptr<Node>> nodes;
        // Swapped out so that objects buried by a destructor go into the emptied member list, not
        // the one being cleared.
        nodes.swap(m_DeadNodes);
        std::vector<std::unique_ptr<Component>> comps;
        comps.swap(m_DeadComponentObjects);
        // Components go first, while the nodes they may point to still exist.
        comps.clear();
        nodes.clear();
    }
    m_Hooks.erase(
        std::remove_if(m_Hooks.begin(), m_Hooks.end(), [](const Hook& h) { return !h.fn; }),
        m_Hooks.end());
    // Erasing a finished task also destroys its coroutine frame.
    m_LooseTasks.erase(std::remove_if(m_LooseTasks.begin(), m_LooseTasks.end(),
                                      [](const Task& t) { return t.IsDone(); }),
                       m_LooseTasks.end());
}

void World::Frame(double dt) {
    MakeCurrent();
    m_InFrame = true;
    ++m_FrameCount;
    m_DeltaTime = dt;
    m_Time += dt;
    // Set before any step, so waits started in this frame count from its time. With dt = 0.5 and
    // m_Time now 1.5, WaitSeconds{1} begun in Update is due at 2.5, two frames later.
    m_Scheduler.SetNow(m_Time);

    RunHooks(FramePhase::BeginFrame);

    // Components added during this pass get their first steps next frame.
    size_t count = m_Components.size();
    for (size_t i = 0; i < count; ++i) {
        // Copied because a step may add components and reallocate the registry.
        ComponentEntry e = m_Components[i];
        if (!e.life->alive) continue;
        Component* c = e.ptr;
        // A component that is inactive or disabled now is tried again each frame until it can
        // start.
        if (!c->m_Started && c->m_Awoken && c->IsActiveAndEnabled()) {
            // Set before the call, so Start cannot run a second time.
            c->m_Started = true;
            c->Start();
        }
    }
    RunHooks(FramePhase::AfterStart);
    // A separate pass, so every Start of this frame has finished before the first Update.
    for (size_t i = 0; i < count; ++i) {
        ComponentEntry e = m_Components[i];
        if (!e.life->alive) continue;
        Component* c = e.ptr;
        if (c->m_Started && c->IsActiveAndEnabled()) c->Update();
    }

    // Tasks resume after Update and before LateUpdate, which therefore sees what they changed.
    m_Scheduler.ResumeFrame(m_Time);
    RunHooks(FramePhase::Poll);

    for (size_t i = 0; i < count && i < m_Components.size(); ++i) {
        ComponentEntry e = m_Components[i];
        if (!e.life->alive) continue;
        Component* c = e.ptr;
        if (c->m_Started && c->IsActiveAndEnabled()) c->LateUpdate();
    }

    RunHooks(FramePhase::Render);
    m_Scheduler.ResumeEndOfFrame();
    RunHooks(FramePhase::EndFrame);

    // Comes after all steps and hooks, when none of them still uses a pointer to a destroyed
    // object.
    FreeDestroyed();
    // Compacts only large registries that are more than half dead: of 100 entries, 49 live ones
    // trigger it and 50 do not.
    if (m_Components.size() > 64 && LiveComponentCount() * 2 < m_Components.size())
        CompactComponents();
    m_InFrame = false;
}

} // namespace orvex
