/*
 * Sizes and scales screen canvases and answers questions that depend on the chain of ancestors:
 * root canvas, sorting order, combined group alpha and input locks. Each late step a root canvas
 * takes its scale from a CanvasScaler on the same node, if there is one, places its rectangle and
 * then lays out the tree. The ancestor queries cache nothing and walk up from the node at every
 * call.
 */
#include <engine/gui/Canvas.h>

#include <engine/gui/Layout.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>

#include <cmath>

namespace orvex {

bool Canvas::IsRootCanvas() const {
    // The search starts at the parent so that this canvas does not find itself.
    const Node* p = GetNode()->Parent();
    return !p || !p->GetComponentInParent<Canvas>();
}

Canvas* Canvas::RootCanvas() const {
    const Canvas* root = this;
    // Does not stop at the first hit: each canvas found higher up replaces the last, which leaves
    // the topmost.
    for (const Node* n = GetNode()->Parent(); n; n = n->Parent())
        if (auto* c = n->GetComponent<Canvas>()) root = c;
    return const_cast<Canvas*>(root);
}

// The nearest canvas that overrides sorting decides, otherwise the root. A nested canvas with
// order 5 under a root with order 1 gives 1, or 5 once it overrides.
int Canvas::EffectiveSortingOrder() const {
    for (const Node* n = GetNode(); n; n = n->Parent()) {
        auto* c = n->GetComponent<Canvas>();
        if (!c) continue;
        if (c->m_OverrideSorting || c->IsRootCanvas()) return c->m_SortingOrder;
    }
    return m_SortingOrder;
}

void Canvas::LateUpdate() {
    if (IsRootCanvas()) UpdateCanvas();
}

void Canvas::UpdateCanvas() {
    Node* n = GetNode();
    RectTransform* rt = RectTransform::Of(n);
    if (!rt) rt = n->AddComponent<RectTransform>();
    // Nested and world-space canvases keep their placement and only get the layout pass below.
    if (m_RenderMode != RenderMode::WorldSpace && IsRootCanvas()) {
        World* w = GetWorld();
        const Vec2 screen(w ? static_cast<float>(w->ScreenWidth()) : 1920.0f,
                          w ? static_cast<float>(w->ScreenHeight()) : 1080.0f);
        auto* scaler = n->GetComponent<CanvasScaler>();
        m_ScaleFactor = scaler ? scaler->ComputeScaleFactor(screen) : 1.0f;
        // The factor is divided by below, so zero or a negative value falls back to 1.
        if (m_ScaleFactor <= 0) m_ScaleFactor = 1.0f;
        Transform& t = n->GetTransform();
        t.SetLocalRotation(Quat(1, 0, 0, 0));
        t.SetLocalScale(Vec3(m_ScaleFactor));
        rt->m_AnchorMin = rt->m_AnchorMax = rt->m_Pivot = Vec2(0.5f);
        // Size times scale covers the screen: at 1920x1080 and factor 2 the size is 960x540, and
        // the centre at (960, 540) puts the lower-left corner at the origin.
        rt->m_SizeDelta = screen / m_ScaleFactor;
        rt->SetAnchoredPosition(screen * 0.5f);
    }
    // Runs last because the children are laid out against the size set above.
    LayoutRebuilder::ForceRebuildLayoutImmediate(rt);
}

float CanvasScaler::ComputeScaleFactor(Vec2 screen) const {
    if (m_UiScaleMode == ScaleMode::ConstantPixelSize) return m_ScaleFactor;
    // Keeps the divisions and logarithms below defined.
    if (m_ReferenceResolution.x <= 0 || m_ReferenceResolution.y <= 0 || screen.x <= 0 ||
        screen.y <= 0)
        return 1.0f;
    const float rw = screen.x / m_ReferenceResolution.x;
    const float rh = screen.y / m_ReferenceResolution.y;
    switch (m_ScreenMatchMode) {
    // With a reference of 800x600 and a screen of 1600x300 the ratios are 2 and 0.5: Expand takes
    // 0.5, so the whole reference area fits, and Shrink takes 2.
    case ScreenMatchMode::Expand: return std::min(rw, rh);
    case ScreenMatchMode::Shrink: return std::max(rw, rh);
    case ScreenMatchMode::MatchWidthOrHeight:
    default: {
        const float m = std::clamp(m_MatchWidthOrHeight, 0.0f, 1.0f);
        // Averaging logarithms lets doubling and halving cancel out: ratios 2 and 0.5 at match 0.5
        // give 2^0 = 1, where a plain average would give 1.25.
        const float logWeighted = std::log2(rw) * (1 - m) + std::log2(rh) * m;
        return std::pow(2.0f, logWeighted);
    }
    }
}

// Multiplies upwards from the node, so 0.5 inside 0.5 gives 0.25. A group that ignores its parents
// still counts itself before the walk ends; a disabled group is skipped along with its ignore
// flag.
float CanvasGroup::EffectiveAlpha(const Node* node) {
    float a = 1.0f;
    for (const Node* n = node; n; n = n->Parent()) {
        for (auto* g : n->GetComponents<CanvasGroup>()) {
            if (!g->IsEnabled()) continue;
            a *= g->m_Alpha;
            if (g->m_IgnoreParentGroups) return a;
        }
    }
    return a;
}

bool CanvasGroup::AllowsInteraction(const Node* node) {
    for (const Node* n = node; n; n = n->Parent()) {
        for (auto* g : n->GetComponents<CanvasGroup>()) {
            if (!g->IsEnabled()) continue;
            // Tested before the ignore flag, so a locked group locks its subtree even when it
            // ignores its parents.
            if (!g->m_Interactable) return false;
            if (g->m_IgnoreParentGroups) return true;
        }
    }
    return true;
}

bool CanvasGroup::AllowsRaycasts(const Node* node) {
    for (const Node* n = node; n; n = n->Parent()) {
        for (auto* g : n->GetComponents<CanvasGroup>()) {
            if (!g->IsEnabled()) continue;
            // One enabled group that does not block raycasts is enough to refuse, unless a group
            // nearer the node has already ended the walk.
            if (!g->m_BlocksRaycasts) return false;
            if (g->m_IgnoreParentGroups) return true;
        }
    }
    return true;
}

} // namespace orvex
