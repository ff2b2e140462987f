#pragma once

#include <engine/gui/RectTransform.h>
#include <engine/scene/Component.h>

namespace orvex {

// The root of a tree of 2D elements. A screen canvas spans the screen: its node is placed so
// that world space below it is screen pixels from the lower-left corner (size = screen size /
// scale factor, scale = scale factor). A world-space canvas is placed like any 3D node
// (labels in the scene). Each frame, in its late step, a root canvas places itself and lays
// out its tree (UpdateCanvas does it at once, e.g. right after the screen size changed).
class Canvas : public Component {
    ORVEX_COMPONENT(Canvas)
public:
    enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

    RenderMode m_RenderMode = RenderMode::ScreenSpaceOverlay;
    int m_SortingOrder = 0;
    // A nested canvas sorts by its own order instead of its root's.
    bool m_OverrideSorting = false;
    float m_PlaneDistance = 100.0f;

    bool IsScreenSpace() const { return RootCanvas()->m_RenderMode != RenderMode::WorldSpace; }
    bool IsRootCanvas() const;
    Canvas* RootCanvas() const;
    // The order used when elements of several canvases overlap (higher is drawn above).
    int EffectiveSortingOrder() const;
    float ScaleFactor() const { return m_ScaleFactor; }

    // Places a root screen canvas for the World's screen size and lays out its tree now.
    void UpdateCanvas();

protected:
    void LateUpdate() override;

private:
    float m_ScaleFactor = 1.0f;
};

// Scale of a screen canvas: constant, or following the screen against a reference
// resolution, blending width and height matching (0 width, 1 height) in log space.
class CanvasScaler : public Component {
    ORVEX_COMPONENT(CanvasScaler)
public:
    enum class ScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1 };
    enum class ScreenMatchMode { MatchWidthOrHeight = 0, Expand = 1, Shrink = 2 };

    ScaleMode m_UiScaleMode = ScaleMode::ConstantPixelSize;
    float m_ScaleFactor = 1.0f;
    Vec2 m_ReferenceResolution{800.0f, 600.0f};
    ScreenMatchMode m_ScreenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    float m_MatchWidthOrHeight = 0.0f;
    float m_ReferencePixelsPerUnit = 100.0f;

    void SetReferenceResolution(Vec2 r) { m_ReferenceResolution = r; }
    void SetMatchWidthOrHeight(float m) { m_MatchWidthOrHeight = m; }
    float ComputeScaleFactor(Vec2 screenSize) const;
};

// Fades and locks a subtree: alpha multiplies the alpha of everything below; interactable
// and blocksRaycasts switch off the controls and hit tests below. Groups combine down the
// chain unless one ignores its parents' groups.
class CanvasGroup : public Component {
    ORVEX_COMPONENT(CanvasGroup)
public:
    float m_Alpha = 1.0f;
    bool m_Interactable = true;
    bool m_BlocksRaycasts = true;
    bool m_IgnoreParentGroups = false;

    float Alpha() const { return m_Alpha; }
    void SetAlpha(float a) { m_Alpha = a < 0 ? 0 : (a > 1 ? 1 : a); }

    // The combined effect of the groups on a node and its ancestors.
    static float EffectiveAlpha(const Node* node);
    static bool AllowsInteraction(const Node* node);
    static bool AllowsRaycasts(const Node* node);
};

} // namespace orvex
