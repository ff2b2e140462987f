#pragma once

#include <engine/gui/Graphic.h>
#include <engine/gui/RectTransform.h>
#include <framework/ui/UIPanel.h>

#include <vector>

namespace orvex {

struct BIMBridgeLocationData;
struct QueryProgressRateSummaryResult;

// The progress board that floats over the chosen bridge: one tile per component kind with its
// total, done, planned and remaining amounts, marked finished or not.
class UI_BIMBridge3D : public UIPanel {
    ORVEX_COMPONENT_NOCLONE(UI_BIMBridge3D)
public:
    static constexpr const char* NAME = "UI_BIMBridge3D";
    static constexpr float DEFAULT_SCALE = 0.002f;

    Ref<RectTransform> LayoutGroup_Progress;
    Ref<RectTransform> Progress;
    Ref<Text> Text_Content;
    Ref<Image> Image_Finish;
    Ref<Image> Image_Unfinish;

    static const BindingTable& BindingFields();

    // Rebuilds the tiles from the bridge's summary and stands the board over the location.
    void Refresh(const QueryProgressRateSummaryResult& result,
                 const BIMBridgeLocationData& location);

    const std::vector<Ref<Node>>& Tiles() const { return m_ListProgress; }

protected:
    void OnInit(const Body& uiData) override;
    void OnClose() override;

private:
    void ClearTiles();

    std::vector<Ref<Node>> m_ListProgress;
};

} // namespace orvex
