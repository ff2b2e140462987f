/*
 * Turns pointer samples, typed text and keys into handler calls on nodes. ProcessPointer ray casts
 * the position once, updates hover, then handles press, drag, release and scroll in that order,
 * keeping the press and drag targets in m_Data from one call to the next. RaycastAll walks the
 * node tree in draw order and sorts what it hits, so the front entry is the node that receives the
 * pointer. Text and keys ignore the pointer and go to the selected node.
 */
#include <engine/gui/EventSystem.h>

#include <engine/gui/Canvas.h>
#include <engine/gui/Graphic.h>
#include <engine/scene/World.h>

#include <algorithm>

namespace orvex {

UIEventSystem* UIEventSystem::Current() {
    World* w = World::Current();
    return w ? w->GetSingleton<UIEventSystem>() : nullptr;
}

// Takes the world's slot even when another system holds it, so the last one to wake becomes
// Current(); OnEnable only fills an empty slot.
void UIEventSystem::Awake() {
    if (GetWorld()) GetWorld()->SetSingleton<UIEventSystem>(this);
}
void UIEventSystem::OnEnable() {
    if (GetWorld() && !GetWorld()->GetSingleton<UIEventSystem>())
        GetWorld()->SetSingleton<UIEventSystem>(this);
}
void UIEventSystem::OnDestroy() {
    // Only the registered system empties the slot, so destroying a replaced one leaves its
    // successor in place.
    if (GetWorld() && GetWorld()->GetSingleton<UIEventSystem>() == this)
        GetWorld()->SetSingleton<UIEventSystem>(static_cast<UIEventSystem*>(nullptr));
}

namespace {

// The sign of the cross product tells the side of an edge. For the square (0,0) (2,0) (2,2) (0,2),
// the point (3,1) gives +2 on the first edge and -2 on the second, so it is outside.
bool InQuad(const Vec2 q[4], Vec2 p) {
    // Convex quad, either winding: the point is on the same side of every edge.
    int sign = 0;
    for (int i = 0; i < 4; ++i) {
        const Vec2 a = q[i], b = q[(i + 1) % 4];
        const float cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        // A point exactly on an edge's line has no side and must not set the sign; this makes the
        // border count as inside.
        if (cross == 0) continue;
        const int s = cross > 0 ? 1 : -1;
        if (sign == 0) sign = s;
        else if (s != sign) return false;
    }
    return true;
}

} // namespace

bool UIEventSystem::HitGraphic(const Graphic& g, bool screenSpace, Vec2 screen) const {
    RectTransform* rt = g.GetRectTransform();
    if (!rt) return false;
    // World coordinates of a screen-space canvas are compared directly with screen pixels, so no
    // projection is needed.
    if (screenSpace) return rt->ContainsWorldPoint(screen);
    if (!m_WorldToScreen) return false;
    Vec3 corners[4];
    rt->GetWorldCorners(corners);
    Vec2 q[4];
    // One corner that can't be projected makes the whole graphic a miss, as the quad would be
    // incomplete.
    for (int i = 0; i < 4; ++i)
        if (!m_WorldToScreen(corners[i], &q[i])) return false;
    return InQuad(q, screen);
}

std::vector<RaycastResult> UIEventSystem::RaycastAll(Vec2 screen) const {
    std::vector<RaycastResult> hits;
    World* w = GetWorld();
    if (!w) return hits;
    int depth = 0;
    std::vector<const RectTransform*> clips;
    std::function<void(Node*, Canvas*)> visit = [&](Node* n, Canvas* canvas) {
        if (n->IsDestroyed() || !n->ActiveSelf()) return;
        // The nearest enabled canvas applies to this node and its subtree; a disabled one leaves
        // the inherited canvas in force. Graphics without any canvas are not tested.
        if (auto* c = n->GetComponent<Canvas>(); c && c->IsEnabled()) canvas = c;
        if (canvas && !CanvasGroup::AllowsRaycasts(n)) return; // nothing below is hit either
        size_t pushed = 0;
        auto* rm = n->GetComponent<RectMask2D>();
        auto* mk = n->GetComponent<Mask>();
        if (((rm && rm->IsEnabled()) || (mk && mk->IsEnabled())) && RectTransform::Of(n)) {
            // Pushed before the node's own graphics are tested, so a mask also clips the graphic
            // on its own node. The resize after the children removes it again, keeping siblings
            // unaffected.
            clips.push_back(RectTransform::Of(n));
            ++pushed;
        }
        if (canvas) {
            const bool screenSpace = canvas->IsScreenSpace();
            for (auto* g : n->GetComponents<Graphic>()) {
                // Counted before the skips below, so the number follows the place in the tree
                // whether or not a graphic can be hit. It runs on across canvases and is unique to
                // each graphic.
                ++depth;
                if (!g->IsEnabled() || !g->m_RaycastTarget) continue;
                if (!HitGraphic(*g, screenSpace, screen)) continue;
                bool clipped = false;
                for (const RectTransform* clip : clips) {
                    if (screenSpace ? !clip->ContainsWorldPoint(screen) : false) {
                        clipped = true;
                        break;
                    }
                }
                if (clipped) continue;
                hits.push_back({n, g, canvas, canvas->EffectiveSortingOrder(), depth, screenSpace});
            }
        }
        // Children come after the node's own graphics and in child order, which gives them greater
        // depths: they win over their parent and over earlier siblings.
        for (size_t i = 0; i < n->ChildCount(); ++i) visit(n->Child(i), canvas);
        clips.resize(clips.size() - pushed);
    };
    for (auto& root : w->Roots()) visit(root.get(), nullptr);
    // Screen space comes before world space, then the higher sorting order, and only then depth:
    // order 1 at depth 2 precedes order 0 at depth 9.
    std::stable_sort(hits.begin(), hits.end(), [](const RaycastResult& a, const RaycastResult& b) {
        if (a.screenSpace != b.screenSpace) return a.screenSpace;
        if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
        return a.depth > b.depth;
    });
    return hits;
}

void UIEventSystem::SetSelectedGameObject(Node* node) {
    Node* old = m_Selected.Get();
    if (old == node) return;
    // Stored before either callback, so OnDeselect already sees the new selection through
    // CurrentSelectedGameObject().
    m_Selected = Ref<Node>(node);
    if (old)
        ExecuteEvents::Execute<IDeselectHandler>(old, [](IDeselectHandler& h) { h.OnDeselect(); });
    if (node) ExecuteEvents::Execute<ISelectHandler>(node, [](ISelectHandler& h) { h.OnSelect(); });
}

// Compares the handlers found up the chain, not just the nodes hit. Moving from a button's label
// to its icon changes the node, but both lead to the same button, so it gets neither exit nor
// enter.
void UIEventSystem::UpdateHover(Node* current) {
    Node* before = m_Data.pointerEnter.Get();
    if (before == current) return;
    m_Data.pointerEnter = Ref<Node>(current);
    Node* oldExit = ExecuteEvents::GetEventHandler<IPointerExitHandler>(before);
    Node* newExit = ExecuteEvents::GetEventHandler<IPointerExitHandler>(current);
    if (oldExit && oldExit != newExit)
        ExecuteEvents::Execute<IPointerExitHandler>(
            oldExit, [&](IPointerExitHandler& h) { h.OnPointerExit(m_Data); });
    // Looked up after OnPointerExit has run, so a node that the exit handler deactivated is no
    // longer chosen.
    Node* oldEnter = ExecuteEvents::GetEventHandler<IPointerEnterHandler>(before);
    Node* newEnter = ExecuteEvents::GetEventHandler<IPointerEnterHandler>(current);
    if (newEnter && newEnter != oldEnter)
        ExecuteEvents::Execute<IPointerEnterHandler>(
            newEnter, [&](IPointerEnterHandler& h) { h.OnPointerEnter(m_Data); });
}

void UIEventSystem::ProcessPointer(const PointerSample& s) {
    PointerEventData& d = m_Data;
    d.pointerId = s.pointerId;
    // The first sample has no predecessor; a zero delta keeps it from looking like a jump from the
    // origin.
    d.delta = m_HasLastPosition ? s.position - m_LastPosition : Vec2(0.0f);
    d.position = s.position;
    d.scrollDelta = s.scrollDelta;
    m_LastPosition = s.position;
    m_HasLastPosition = true;

    const std::vector<RaycastResult> hits = RaycastAll(s.position);
    Node* current = hits.empty() ? nullptr : hits.front().node;
    m_PointerOverUI = current != nullptr;
    d.pointerCurrentRaycast = Ref<Node>(current);
    UpdateHover(current);

    // Runs before the drag and release steps, so one sample with both pressed and released set
    // still yields a full press and click.
    if (s.pressed) {
        d.eligibleForClick = true;
        // Movement up to the press point is not part of a drag; zero also skips the drag step for
        // this sample.
        d.delta = Vec2(0.0f);
        d.dragging = false;
        d.useDragThreshold = true;
        d.pressPosition = s.position;
        d.used = false;
        // A press elsewhere than on the selected control deselects it.
        Node* selectTarget = ExecuteEvents::GetEventHandler<ISelectHandler>(current);
        // This only clears the old selection; no new control is selected here.
        if (selectTarget != m_Selected.Get()) SetSelectedGameObject(nullptr);

        Node* newPressed = ExecuteEvents::ExecuteHierarchy<IPointerDownHandler>(
            current, [&](IPointerDownHandler& h) { h.OnPointerDown(d); });
        // A control with a click handler but no down handler must still be remembered as pressed,
        // or the release could not click it.
        if (!newPressed) newPressed = ExecuteEvents::GetEventHandler<IPointerClickHandler>(current);
        const double now = GetWorld() ? GetWorld()->Time() : 0.0;
        if (newPressed && newPressed == d.pointerPress.Get() &&
            now - d.clickTime < m_DoubleClickTime)
            ++d.clickCount;
        else d.clickCount = 1;
        d.clickTime = now;
        d.pointerPress = Ref<Node>(newPressed);
        d.rawPointerPress = Ref<Node>(current);
        // May be a different node from the pressed one, such as a scrolling area around a button.
        // It is told before any movement, and can clear useDragThreshold to start dragging at
        // once.
        d.pointerDrag = Ref<Node>(ExecuteEvents::GetEventHandler<IDragHandler>(current));
        if (Node* drag = d.pointerDrag.Get())
            ExecuteEvents::Execute<IInitializePotentialDragHandler>(
                drag, [&](IInitializePotentialDragHandler& h) { h.OnInitializePotentialDrag(d); });
        // Set even when the press hit nothing, so this means that the button is down, not that a
        // control has it.
        m_Held = true;
    }

    // Drags start and move only while the pointer moves.
    if (m_Held && d.delta != Vec2(0.0f)) {
        Node* drag = d.pointerDrag.Get();
        if (drag && !d.dragging) {
            // Measured from the press point, so slow moves add up. With the default threshold of
            // 10, an offset of (6, 8) has length 10 and starts the drag.
            const float dist = glm::length(d.position - d.pressPosition);
            if (!d.useDragThreshold || dist >= m_PixelDragThreshold) {
                ExecuteEvents::Execute<IBeginDragHandler>(
                    drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(d); });
                d.dragging = true;
            }
        }
        // The target is read again because OnBeginDrag may have destroyed it. The sample that
        // starts a drag also delivers the first OnDrag.
        if (d.dragging && (drag = d.pointerDrag.Get())) {
            // Dragging something other than the pressed control cancels its click.
            if (Node* press = d.pointerPress.Get(); press && press != drag) {
                ExecuteEvents::Execute<IPointerUpHandler>(
                    press, [&](IPointerUpHandler& h) { h.OnPointerUp(d); });
                d.eligibleForClick = false;
                // The pressed control has had its OnPointerUp; forgetting it keeps the release
                // from sending a second one. A control that is its own drag target skips this
                // block and can still be clicked.
                d.pointerPress.Reset();
                d.rawPointerPress.Reset();
            }
            ExecuteEvents::Execute<IDragHandler>(drag, [&](IDragHandler& h) { h.OnDrag(d); });
        }
    }

    // A release without a press seen by this system is ignored.
    if (s.released && m_Held) {
        if (Node* press = d.pointerPress.Get()) {
            ExecuteEvents::Execute<IPointerUpHandler>(
                press, [&](IPointerUpHandler& h) { h.OnPointerUp(d); });
            // A click needs the release to resolve to the node that took the press; letting go
            // elsewhere sends only OnPointerUp.
            Node* clickHandler = ExecuteEvents::GetEventHandler<IPointerClickHandler>(current);
            if (press == clickHandler && d.eligibleForClick)
                ExecuteEvents::Execute<IPointerClickHandler>(
                    press, [&](IPointerClickHandler& h) { h.OnPointerClick(d); });
        }
        if (Node* drag = d.pointerDrag.Get(); drag && d.dragging)
            ExecuteEvents::Execute<IEndDragHandler>(drag,
                                                    [&](IEndDragHandler& h) { h.OnEndDrag(d); });
        // Cleared after the up, click and end-drag calls, so those handlers can still read the
        // press and drag state.
        d.eligibleForClick = false;
        d.pointerPress.Reset();
        d.rawPointerPress.Reset();
        d.pointerDrag.Reset();
        d.dragging = false;
        m_Held = false;
    }

    // Goes to the nearest scroll handler above the node under the pointer, whatever is pressed or
    // selected.
    if (s.scrollDelta != Vec2(0.0f))
        ExecuteEvents::ExecuteHierarchy<IScrollHandler>(current,
                                                        [&](IScrollHandler& h) { h.OnScroll(d); });
}

void UIEventSystem::ProcessText(std::string_view utf8) {
    // Only the selected node itself is asked, not its parents; with nothing selected the text is
    // dropped.
    if (Node* n = m_Selected.Get())
        ExecuteEvents::Execute<ITextInputHandler>(
            n, [&](ITextInputHandler& h) { h.OnTextInput(utf8); });
}

void UIEventSystem::ProcessKey(UIKey key) {
    if (Node* n = m_Selected.Get())
        ExecuteEvents::Execute<ITextInputHandler>(n, [&](ITextInputHandler& h) { h.OnKey(key); });
}

} // namespace orvex
