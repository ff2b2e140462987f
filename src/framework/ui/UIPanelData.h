#pragma once

#include <engine/core/Body.h>
#include <engine/scene/Object.h>
#include <framework/ui/UILevel.h>

#include <string>
#include <string_view>

namespace orvex {

class UIPanel;

// Marker of a panel's opening data. Opening data travels as a Body, so any record (server
// records double as opening data) can open a panel; records made for a panel derive from
// UIPanelData.
struct IUIData {
    static constexpr std::string_view kTypeName = "IUIData";
    virtual ~IUIData() = default;
};

// Base of the opening-data records of panels (UI_LoadingData, UI_MinimapData...).
struct UIPanelData : IUIData {
    static constexpr std::string_view kTypeName = "UIPanelData";
    using BodyBase = IUIData;
    // The panel this data belongs to, when the panel sets it.
    Ref<UIPanel> mPanel;
};

// Where an open panel lives and what it was opened with; shared, so an entry kept on the back
// stack sees the data the panel copies into it when it closes.
struct UIPanelInfo {
    static constexpr std::string_view kTypeName = "UIPanelInfo";
    Body UIData;
    UILevel Level = UILevel::Common;
    std::string PanelName;
};

} // namespace orvex
