/*
 * Keeps the scene tree and drives component callbacks from changes in it. A parent owns its
 * children and a node its components, while root nodes belong to the World. SetActive and
 * SetParent compare the effective active state before and after a change and call RunActivation
 * only when it flipped. Destruction runs in two stages: callbacks and marking first, freeing
 * later. Cloning builds an inactive copy, repairs its references and only then activates it.
 */
#include <engine/core/Log.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>

#include <algorithm>

namespace orvex {

Node::Node(World* world, std::string name)
    : m_World(world), m_Name(std::move(name)), m_Transform(this) {}

Node::~Node() {
    // Children and components go with the node; the World already ran their destruction steps.
    m_Components.clear();
    // Clearing both lists here, not in the implicit member destruction, makes the node's own
    // components go before its children and while its other members still exist.
    m_Children.clear();
}

// One inactive or destroyed ancestor is enough to make the whole subtree inactive, whatever the
// nodes' own flags say.
bool Node::ActiveInHierarchy() const {
    for (const Node* n = this; n; n = n->m_Parent)
        if (!n->m_ActiveSelf || n->m_Destroyed) return false;
    return true;
}

void Node::SetLayerRecursive(int layer) {
    m_Layer = layer;
    for (auto& c : m_Children) c->SetLayerRecursive(layer);
}

void Node::SetActive(bool active) {
    if (m_Destroyed || m_ActiveSelf == active) return;
    bool was = ActiveInHierarchy();
    m_ActiveSelf = active;
    bool now = ActiveInHierarchy();
    // Under an inactive parent both values are false, so only the flag is stored and the callbacks
    // wait until the parent is activated.
    if (was != now) RunActivation(now);
}

void Node::RunActivation(bool nowActive) {
    // Index loops: activation steps may add components or children while we walk.
    for (size_t i = 0; i < m_Components.size(); ++i) {
        Component* c = m_Components[i].get();
        if (c->m_Destroying) continue;
        if (nowActive) {
            if (!c->m_Awoken) {
                c->m_Awoken = true;
                c->Awake();
                // Awake may have switched this node off or destroyed it. Going on would enable
                // components and children of a node that is no longer active.
                if (m_Destroyed || !ActiveInHierarchy()) return;
            }
            if (c->m_Enabled && !c->m_EnableState && !c->m_Destroying) {
                c->m_EnableState = true;
                c->OnEnable();
            }
        } else if (c->m_EnableState) {
            c->m_EnableState = false;
            c->OnDisable();
        }
    }
    for (size_t i = 0; i < m_Children.size(); ++i) {
        Node* ch = m_Children[i].get();
        // A child with its own flag off was inactive before and stays so, which means its subtree
        // sees no change.
        if (ch->m_ActiveSelf && !ch->m_Destroyed) ch->RunActivation(nowActive);
    }
}

// Takes ownership and returns a plain pointer. On an inactive node the component just waits for
// RunActivation to awaken it; on a destroyed one it never awakes.
Component* Node::Attach(std::unique_ptr<Component> c) {
    if (!c) return nullptr;
    Component* raw = c.get();
    raw->m_Node = this;
    m_Components.push_back(std::move(c));
    if (m_World) m_World->RegisterComponent(raw);
    if (m_Destroyed) return raw;
    if (ActiveInHierarchy()) {
        raw->m_Awoken = true;
        raw->Awake();
        // Checked again because Awake may have disabled or destroyed the component, deactivated
        // the node, or already caused OnEnable to run.
        if (!raw->m_Destroying && raw->m_Enabled && !raw->m_EnableState && ActiveInHierarchy()) {
            raw->m_EnableState = true;
            raw->OnEnable();
        }
    }
    return raw;
}

Component* Node::GetComponentByTypeName(std::string_view typeName) const {
    for (auto& c : m_Components)
        if (!c->m_Destroying && c->GetTypeName() == typeName) return c.get();
    return nullptr;
}

void Node::DestroyComponent(Component* c) {
    if (!c || c->m_Node != this || c->m_Destroying) return;
    // Set before any callback, so a second destroy call from inside one returns at once and new
    // tasks are refused.
    c->m_Destroying = true;
    if (c->m_EnableState) {
        c->m_EnableState = false;
        c->OnDisable();
    }
    if (c->m_Awoken) c->OnDestroy();
    c->OnDestroyed();
    c->StopAllTasks();
    c->MarkDestroyed();
    // Searched for only after the callbacks, since they may have added or removed components and
    // moved the positions.
    auto it = std::find_if(m_Components.begin(), m_Components.end(),
                           [&](const std::unique_ptr<Component>& p) { return p.get() == c; });
    if (it != m_Components.end()) {
        std::unique_ptr<Component> owned = std::move(*it);
        m_Components.erase(it);
        if (m_World) m_World->Bury(std::move(owned));
    }
}

// Runs the destruction callbacks from the top down but frees nothing: nodes and components stay in
// their lists. With m_Destroyed set first, the subtree already counts as inactive, and a component
// attached by a callback is not awakened but is still reached by the index loop.
void Node::DestroyTreeStep() {
    if (m_Destroyed) return;
    m_Destroyed = true;
    for (size_t i = 0; i < m_Components.size(); ++i) {
        Component* c = m_Components[i].get();
        if (c->m_Destroying) continue;
        c->m_Destroying = true;
        if (c->m_EnableState) {
            c->m_EnableState = false;
            c->OnDisable();
        }
        if (c->m_Awoken) c->OnDestroy();
        c->OnDestroyed();
        c->StopAllTasks();
        c->MarkDestroyed();
    }
    for (size_t i = 0; i < m_Children.size(); ++i) m_Children[i]->DestroyTreeStep();
    MarkDestroyed();
}

// Hands ownership to the caller, who must place the node again or it is freed. No activation
// callbacks run here; SetParent handles those.
std::unique_ptr<Node> Node::Detach() {
    if (m_Parent) {
        auto& sib = m_Parent->m_Children;
        auto it = std::find_if(sib.begin(), sib.end(),
                               [&](const std::unique_ptr<Node>& p) { return p.get() == this; });
        if (it == sib.end()) return nullptr;
        std::unique_ptr<Node> owned = std::move(*it);
        sib.erase(it);
        m_Parent = nullptr;
        return owned;
    }
    return m_World ? m_World->TakeRoot(this) : nullptr;
}

int Node::SiblingIndex() const {
    const auto& list = m_Parent ? m_Parent->m_Children : m_World->Roots();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == this) return static_cast<int>(i);
    return -1;
}

void Node::SetSiblingIndex(int index) {
    if (!m_Parent) return; // root order is creation order
    auto& sib = m_Parent->m_Children;
    int cur = SiblingIndex();
    if (cur < 0) return;
    std::unique_ptr<Node> owned = std::move(sib[static_cast<size_t>(cur)]);
    sib.erase(sib.begin() + cur);
    // The index counts positions after the removal. Moving A to 2 in A, B, C, D leaves B, C, D and
    // inserts before D, giving B, C, A, D. A negative or too large index means last.
    if (index < 0 || index > static_cast<int>(sib.size())) index = static_cast<int>(sib.size());
    sib.insert(sib.begin() + index, std::move(owned));
}

void Node::SetParent(Node* parent, bool keepWorld) {
    if (parent == m_Parent || parent == this || m_Destroyed) return;
    // IsDescendantOf also counts the node itself, and a cycle would make the upward walks endless.
    if (parent && parent->IsDescendantOf(this)) {
        Log::Error("SetParent would make a node its own ancestor: " + m_Name);
        return;
    }
    // World values must be read before detaching, while the old parent chain still defines them.
    Vec3 pos = m_Transform.Position();
    Quat rot = m_Transform.RotationWorld();
    Vec3 scale = m_Transform.LossyScale();
    bool was = ActiveInHierarchy();
    std::unique_ptr<Node> owned = Detach();
    if (!owned) return;
    if (parent) {
        m_Parent = parent;
        parent->m_Children.push_back(std::move(owned));
    } else if (m_World) {
        m_World->AddRoot(std::move(owned));
    }
    if (keepWorld) {
        m_Transform.SetPosition(pos);
        m_Transform.SetRotation(rot);
        Vec3 parentScale = parent ? parent->m_Transform.LossyScale() : Vec3(1.0f);
        Vec3 local = scale;
        // A world scale of 2 under a parent scale of 4 becomes a local 0.5. An axis where the
        // parent's scale is zero takes the world value, avoiding a division by zero.
        for (int i = 0; i < 3; ++i)
            local[i] = parentScale[i] != 0 ? scale[i] / parentScale[i] : scale[i];
        m_Transform.SetLocalScale(local);
    }
    bool now = ActiveInHierarchy();
    if (was != now) RunActivation(now);
}

Node* Node::Root() {
    Node* n = this;
    while (n->m_Parent) n = n->m_Parent;
    return n;
}

bool Node::IsDescendantOf(const Node* ancestor) const {
    for (const Node* n = this; n; n = n->m_Parent)
        if (n == ancestor) return true;
    return false;
}

Node* Node::FindChild(std::string_view name) const {
    for (auto& c : m_Children)
        if (!c->m_Destroyed && c->m_Name == name) return c.get();
    return nullptr;
}

// Empty parts are skipped, so "a//b" and "/a/b/" both mean "a/b", and a path of slashes alone
// gives null. Each step takes the first child of that name without backtracking: if two children
// are called "a" and only the second holds "b", "a/b" is not found.
Node* Node::FindPath(std::string_view path) const {
    if (path.empty()) return nullptr;
    const Node* cur = this;
    size_t start = 0;
    while (cur) {
        size_t slash = path.find('/', start);
        std::string_view part = slash == std::string_view::npos ? path.substr(start)
                                                                : path.substr(start, slash - start);
        if (!part.empty()) cur = cur->FindChild(part);
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return const_cast<Node*>(cur == this ? nullptr : cur);
}

// Depth first: a match deep under an earlier child wins over a direct child that comes later.
Node* Node::FindDescendant(std::string_view name) const {
    for (auto& c : m_Children) {
        if (c->m_Destroyed) continue;
        if (c->m_Name == name) return c.get();
        if (Node* n = c->FindDescendant(name)) return n;
    }
    return nullptr;
}

std::string Node::Path() const {
    // Names from the node up to its root, joined root first.
    std::vector<const std::string*> names;
    for (const Node* n = this; n; n = n->m_Parent) names.push_back(&n->m_Name);
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        // Testing the iterator as well keeps the slash after an unnamed root, so its child A gives
        // "/A".
        if (!path.empty() || it != names.rbegin()) path += '/';
        path += **it;
    }
    return path;
}

Node* Node::CloneTree(Node* parent) const {
    CloneMap map;
    Node* copy = CloneInto(parent, map);
    // The copy was built inactive; fix up references once every node exists, then activate,
    // so components awake with their references already pointing into the copy.
    std::vector<Component*> comps;
    // Collected before the calls, so components added by OnCloned do not disturb the walk. The map
    // is unordered, so OnCloned must not rely on another component having been handled first.
    for (auto& [src, dst] : map)
        for (auto& c : dst->m_Components) comps.push_back(c.get());
    for (Component* c : comps) c->OnCloned(map);
    if (m_ActiveSelf) copy->SetActive(true);
    return copy;
}

Node* Node::CloneInto(Node* parent, CloneMap& map) const {
    // Build the copy inactive so components awake only once everything is in place.
    Node* copy = m_World->CreateNode(m_Name, parent);
    copy->m_ActiveSelf = false;
    copy->m_Tag = m_Tag;
    copy->m_Layer = m_Layer;
    copy->m_Transform.CopyLocalFrom(m_Transform);
    map[this] = copy;
    for (auto& c : m_Components) {
        if (c->m_Destroying) continue;
        std::unique_ptr<Component> cc = c->Clone();
        if (cc) {
            // A Clone override might carry these flags over, and a copy marked as awoken would
            // never get its own Awake.
            cc->m_Awoken = false;
            cc->m_Started = false;
            cc->m_EnableState = false;
            copy->Attach(std::move(cc));
        }
    }
    for (auto& ch : m_Children) {
        if (!ch->m_Destroyed) {
            Node* chCopy = ch->CloneInto(copy, map);
            chCopy->m_ActiveSelf = ch->m_ActiveSelf; // under an inactive top: no activation yet
        }
    }
    return copy;
}

} // namespace orvex
