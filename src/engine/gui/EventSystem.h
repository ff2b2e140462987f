#pragma once

#include <engine/gui/UIEvent.h>
#include <engine/scene/Component.h>
#include <engine/scene/MathTypes.h>
#include <engine/scene/Node.h>

#include <functional>
#include <string>
#include <vector>

namespace orvex {

class Canvas;
class Graphic;

// One pointer's state for one frame, as the input layer (or a test) reports it. Positions
// are screen pixels from the lower-left corner; scrollDelta.y > 0 is the wheel turned away
// from the user.
struct PointerSample {
    Vec2 position{0.0f};
    bool pressed = false;  // went down this frame
    bool released = false; // went up this frame
    Vec2 scrollDelta{0.0f};
    int pointerId = 0;
};

// What handlers receive about the pointer.
struct PointerEventData {
    int pointerId = 0;
    Vec2 position{0.0f};
    Vec2 delta{0.0f};
    Vec2 pressPosition{0.0f};
    Vec2 scrollDelta{0.0f};
    Ref<Node> pointerEnter;    // the node under the pointer
    Ref<Node> pointerPress;    // the node that took the press
    Ref<Node> rawPointerPress; // the node hit by the press
    Ref<Node> pointerDrag;     // the node that takes drags
    Ref<Node> pointerCurrentRaycast;
    bool dragging = false;
    bool eligibleForClick = false;
    bool useDragThreshold = true;
    int clickCount = 0;
    double clickTime = -1;
    bool used = false;
};

// Handler interfaces: a component implementing one receives that event when the pointer acts
// on its node or a node below it (the nearest handler up the chain from the hit takes it).
class IPointerEnterHandler {
public:
    virtual ~IPointerEnterHandler() = default;
    virtual void OnPointerEnter(PointerEventData&) = 0;
};
class IPointerExitHandler {
public:
    virtual ~IPointerExitHandler() = default;
    virtual void OnPointerExit(PointerEventData&) = 0;
};
class IPointerDownHandler {
public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData&) = 0;
};
class IPointerUpHandler {
public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(PointerEventData&) = 0;
};
class IPointerClickHandler {
public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(PointerEventData&) = 0;
};
class IInitializePotentialDragHandler {
public:
    virtual ~IInitializePotentialDragHandler() = default;
    virtual void OnInitializePotentialDrag(PointerEventData&) = 0;
};
class IBeginDragHandler {
public:
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(PointerEventData&) = 0;
};
class IDragHandler {
public:
    virtual ~IDragHandler() = default;
    virtual void OnDrag(PointerEventData&) = 0;
};
class IEndDragHandler {
public:
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(PointerEventData&) = 0;
};
class IScrollHandler {
public:
    virtual ~IScrollHandler() = default;
    virtual void OnScroll(PointerEventData&) = 0;
};
class ISelectHandler {
public:
    virtual ~ISelectHandler() = default;
    virtual void OnSelect() = 0;
};
class IDeselectHandler {
public:
    virtual ~IDeselectHandler() = default;
    virtual void OnDeselect() = 0;
};

// Keys the event system passes to the selected control (text editing).
enum class UIKey {
    Backspace = 0,
    Delete = 1,
    Enter = 2,
    Escape = 3,
    Left = 4,
    Right = 5,
    Home = 6,
    End = 7
};
class ITextInputHandler {
public:
    virtual ~ITextInputHandler() = default;
    virtual void OnTextInput(std::string_view utf8) = 0;
    virtual void OnKey(UIKey key) = 0;
};

// Finding and calling handlers.
struct ExecuteEvents {
    // The nearest node from `node` up the chain with an active, enabled handler of type I.
    template <class I>
    static Node* GetEventHandler(Node* node);
    template <class I>
    static I* GetHandler(Node* node);
    // Calls the handlers of type I on the node itself; true when there was one.
    template <class I, class Fn>
    static bool Execute(Node* node, Fn&& fn);
    // Execute on the nearest handler up the chain; returns the node that handled it.
    template <class I, class Fn>
    static Node* ExecuteHierarchy(Node* node, Fn&& fn) {
        Node* target = GetEventHandler<I>(node);
        if (target) Execute<I>(target, fn);
        return target;
    }
};

// One element hit by a ray cast, top-most first in RaycastAll's list.
struct RaycastResult {
    Node* node = nullptr;
    Graphic* graphic = nullptr;
    Canvas* canvas = nullptr;
    int sortingOrder = 0;
    int depth = 0; // draw order inside its canvas, higher on top
    bool screenSpace = true;
};

// Routes the pointer to the top-most raycast target under it: press, release, click, drags
// and scrolls, plus the "is the pointer over the UI" question the camera controls ask. Fed
// once per frame (or per event) through ProcessPointer. One per World (a singleton).
class UIEventSystem : public Component {
    ORVEX_COMPONENT_NOCLONE(UIEventSystem)
public:
    static UIEventSystem* Current();

    // Moves and presses of the pixel threshold or less are not drags.
    float m_PixelDragThreshold = 10.0f;
    // Two clicks within this time count as a double click.
    float m_DoubleClickTime = 0.3f;
    // Projects world points of world-space canvases to the screen (set by the renderer or the
    // camera code); without it world-space canvases are not hit.
    std::function<bool(const Vec3& world, Vec2* screen)> m_WorldToScreen;

    void ProcessPointer(const PointerSample& sample);
    // Text typed and keys pressed go to the selected control.
    void ProcessText(std::string_view utf8);
    void ProcessKey(UIKey key);

    // Whether the last processed pointer position is over a raycast target.
    bool IsPointerOverGameObject() const { return m_PointerOverUI; }
    // The same for any screen position, now.
    bool IsPointerOverGameObject(Vec2 screen) const { return !RaycastAll(screen).empty(); }
    std::vector<RaycastResult> RaycastAll(Vec2 screen) const;

    Node* CurrentSelectedGameObject() const { return m_Selected.Get(); }
    void SetSelectedGameObject(Node* node);
    const PointerEventData& PointerData() const { return m_Data; }
    bool IsPointerHeld() const { return m_Held; }

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDestroy() override;

private:
    bool HitGraphic(const Graphic& g, bool screenSpace, Vec2 screen) const;
    void UpdateHover(Node* current);

    PointerEventData m_Data;
    Ref<Node> m_Selected;
    bool m_Held = false;
    bool m_PointerOverUI = false;
    Vec2 m_LastPosition{0.0f};
    bool m_HasLastPosition = false;
};

// Per-node pointer events for code that wants them without a component of its own (a chart
// background that pans on drag, a field that edits on press).
class UIEventTrigger : public Component,
                       public IPointerDownHandler,
                       public IPointerUpHandler,
                       public IPointerClickHandler,
                       public IBeginDragHandler,
                       public IDragHandler,
                       public IEndDragHandler,
                       public IScrollHandler {
    ORVEX_COMPONENT(UIEventTrigger)
public:
    UIEvent<PointerEventData&> m_OnPointerDown, m_OnPointerUp, m_OnPointerClick, m_OnBeginDrag,
        m_OnDrag, m_OnEndDrag, m_OnScroll;

    void OnPointerDown(PointerEventData& e) override { m_OnPointerDown.Invoke(e); }
    void OnPointerUp(PointerEventData& e) override { m_OnPointerUp.Invoke(e); }
    void OnPointerClick(PointerEventData& e) override { m_OnPointerClick.Invoke(e); }
    void OnBeginDrag(PointerEventData& e) override { m_OnBeginDrag.Invoke(e); }
    void OnDrag(PointerEventData& e) override { m_OnDrag.Invoke(e); }
    void OnEndDrag(PointerEventData& e) override { m_OnEndDrag.Invoke(e); }
    void OnScroll(PointerEventData& e) override { m_OnScroll.Invoke(e); }
};

template <class I>
Node* ExecuteEvents::GetEventHandler(Node* node) {
    for (Node* n = node; n; n = n->Parent())
        if (GetHandler<I>(n)) return n;
    return nullptr;
}

template <class I>
I* ExecuteEvents::GetHandler(Node* node) {
    if (!node || node->IsDestroyed() || !node->ActiveInHierarchy()) return nullptr;
    for (auto& c : node->Components()) {
        if (!c->IsActiveAndEnabled()) continue;
        if (auto* h = dynamic_cast<I*>(c.get())) return h;
    }
    return nullptr;
}

template <class I, class Fn>
bool ExecuteEvents::Execute(Node* node, Fn&& fn) {
    if (!node || node->IsDestroyed() || !node->ActiveInHierarchy()) return false;
    // Collect first: a handler may add or destroy components of the node.
    std::vector<Ref<Component>> targets;
    for (auto& c : node->Components())
        if (c->IsActiveAndEnabled() && dynamic_cast<I*>(c.get())) targets.emplace_back(c.get());
    for (auto& r : targets)
        if (Component* c = r.Get())
            if (c->IsActiveAndEnabled()) fn(*dynamic_cast<I*>(c));
    return !targets.empty();
}

} // namespace orvex
