/*
 * Places the location point, scrolls the map to it and starts a halo pulse made of two tweens, one
 * fading and one growing. OnOpen stops earlier tweens before starting new ones, and OnClose stops
 * them too.
 */
#include <engine/gui/RectTransform.h>
#include <framework/ClassExtention.h>
#include <ui/UI_Minimap.h>

namespace orvex {

const BindingTable& UI_Minimap::BindingFields() {
    static const BindingTable fields = {
        ORVEX_BIND(UI_Minimap, RawImage_Minimap),
        ORVEX_BIND(UI_Minimap, Image_Point),
        ORVEX_BIND(UI_Minimap, Image_PointAnim),
        ORVEX_BIND(UI_Minimap, Scrollbar_Minimap),
    };
    return fields;
}

void UI_Minimap::OnOpen(const Body& uiData) {
    // Without data the panel keeps its previous point, scroll position and pulse.
    if (ClassExtention::IsNull<UI_MinimapData>(uiData)) return;
    const Vec2 mapPosition = uiData.As<UI_MinimapData>()->mapPosition;
    if (Image_Point)
        if (RectTransform* rt = Image_Point->GetRectTransform())
            rt->SetAnchoredPosition(mapPosition);
    if (Scrollbar_Minimap && RawImage_Minimap) {
        RectTransform* map = RawImage_Minimap->GetRectTransform();
        // The scroll value is a fraction of the width: x = 150 on a map 600 wide gives 0.25.
        const float width = map ? map->Rect().width : 0.0f;
        // A map without width has no scroll position to compute.
        if (width > 0) Scrollbar_Minimap->SetValue(mapPosition.x / width);
    }

    // Opening again restarts the pulse from the halo's own size and alpha, not from wherever
    // the running pulse had got to.
    StopAnimations();
    Image* halo = Image_PointAnim.Get();
    RectTransform* haloRect = halo ? halo->GetRectTransform() : nullptr;
    if (!halo || !haloRect) return;
    // Taken on the first opening only, before a pulse has changed the halo.
    if (!m_HaloSize) {
        m_HaloSize = haloRect->Size();
        m_HaloAlpha = halo->m_Color.a;
    }
    haloRect->SetSize(*m_HaloSize);
    halo->SetAlpha(m_HaloAlpha);

    Tween fade = Tween::Fade(halo, 0.0f, PULSE_SECONDS);
    fade.SetLoops(-1, LoopType::Restart);
    // The lambdas hold a raw pointer, so the rectangle must outlive the tween or the tween must be
    // killed first.
    Tween grow = Tween::To(std::function<Vec2()>([haloRect] { return haloRect->Size(); }),
                           std::function<void(Vec2)>([haloRect](Vec2 v) { haloRect->SetSize(v); }),
                           *m_HaloSize * PULSE_GROWTH, PULSE_SECONDS, haloRect);
    grow.SetLoops(-1, LoopType::Restart);
    m_ListTweener.push_back(fade);
    m_ListTweener.push_back(grow);
}

void UI_Minimap::StopAnimations() {
    // Kill before clearing, because these handles are how the panel reaches its running tweens.
    for (Tween& t : m_ListTweener) t.Kill();
    m_ListTweener.clear();
}

void UI_Minimap::OnClose() { StopAnimations(); }

} // namespace orvex
