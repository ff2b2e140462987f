#pragma once

#include <engine/scene/MathTypes.h>
#include <framework/ui/UIPanelData.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

// Opening data of the loading panel: how long it runs, the title, and the actions run when
// it hides and when its back button is pressed.
struct UI_LoadingData : UIPanelData {
    static constexpr std::string_view kTypeName = "UI_LoadingData";
    using BodyBase = UIPanelData;
    float time = 0;
    std::string content;
    std::function<void()> OnFinish;
    std::function<void()> OnCancel;
};

// Opening data of the minimap: the current-location point on the map image, in the map
// image's local units. Feature configurations carry it as {"mapPosition": {"x": .., "y": ..}}.
struct UI_MinimapData : UIPanelData {
    static constexpr std::string_view kTypeName = "UI_MinimapData";
    using BodyBase = UIPanelData;
    Vec2 mapPosition{0.0f};
};

struct UI_LoginData : UIPanelData {
    static constexpr std::string_view kTypeName = "UI_LoginData";
    using BodyBase = UIPanelData;
    int32_t id = 1024;
};

// A general panel record of the data model; nothing reads it.
struct UIData {
    static constexpr std::string_view kTypeName = "UIData";
    std::string assetName;
    std::string sceneName;
    int32_t sceneType = 0;
    std::vector<std::string> arrayParams;
    bool isBillboard = false;
    Vec2 mapPosition{0.0f};
};

} // namespace orvex
