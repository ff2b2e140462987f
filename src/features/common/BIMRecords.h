#pragma once

#include <content/CameraRecords.h>
#include <engine/core/EnumName.h>
#include <engine/json/JsonRecord.h>
#include <features/common/TagRecords.h>
#include <net/records/UnitProjectRecords.h>
#include <ui/UIData.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

// The kind of a bridge component. A component group node of a bridge model is named by the
// code, server records carry the number, panels show the display name.
#define ORVEX_BRIDGE_UNIT_TYPES(X)                                                                 \
    X(SBJG, -2)                                                                                    \
    X(XBJG, -1)                                                                                    \
    X(QM, 0)                                                                                       \
    X(ZJ, 1)                                                                                       \
    X(XL, 2)                                                                                       \
    X(CT, 3)                                                                                       \
    X(DZ, 4)                                                                                       \
    X(GL, 5)                                                                                       \
    X(TS, 6)                                                                                       \
    X(XJL, 7)                                                                                      \
    X(YZL, 8)                                                                                      \
    X(GXL, 9)                                                                                      \
    X(EQ, 10)                                                                                      \
    X(TM, 11)                                                                                      \
    X(JC, 12)                                                                                      \
    X(SJF, 13)
ORVEX_ENUM(BridgeUnitType, int32_t, ORVEX_BRIDGE_UNIT_TYPES)

// One kind with its code and display name.
struct BridgeUnitTypeEntry {
    BridgeUnitType type;
    std::string_view code;
    std::string_view name_CN;
};

inline constexpr BridgeUnitTypeEntry BRIDGE_UNIT_TYPES[] = {
    {BridgeUnitType::SBJG, "SBJG", "上部结构"}, {BridgeUnitType::XBJG, "XBJG", "下部结构"},
    {BridgeUnitType::QM, "QM", "全部"},         {BridgeUnitType::ZJ, "ZJ", "桩基"},
    {BridgeUnitType::XL, "XL", "系梁"},         {BridgeUnitType::CT, "CT", "承台"},
    {BridgeUnitType::DZ, "DZ", "墩柱"},         {BridgeUnitType::GL, "GL", "盖梁"},
    {BridgeUnitType::TS, "TS", "台身"},         {BridgeUnitType::XJL, "XJL", "现浇段"},
    {BridgeUnitType::YZL, "YZL", "预制梁"},     {BridgeUnitType::GXL, "GXL", "钢箱梁"},
    {BridgeUnitType::EQ, "EQ", "耳墙"},         {BridgeUnitType::TM, "TM", "台帽"},
    {BridgeUnitType::JC, "JC", "扩大基础"},     {BridgeUnitType::SJF, "SJF", "湿接缝"},
};

// The display name of a kind (BridgeUnitType_CN); the number in decimal for a value without one.
inline std::string BridgeUnitType_CN(BridgeUnitType type) {
    for (const BridgeUnitTypeEntry& e : BRIDGE_UNIT_TYPES)
        if (e.type == type) return std::string(e.name_CN);
    return std::to_string(static_cast<int32_t>(type));
}

// The kind whose code is exactly `code` ("ZJ"), or none.
inline std::optional<BridgeUnitType> BridgeUnitTypeFromCode(std::string_view code) {
    for (const BridgeUnitTypeEntry& e : BRIDGE_UNIT_TYPES)
        if (e.code == code) return e.type;
    return std::nullopt;
}

// A 2-vector as configuration files write it: {"x": .., "y": ..}.
struct Vector2Data {
    float x = 0;
    float y = 0;
    ORVEX_RECORD(Vector2Data, x, y)
};

// The minimap's opening data as a configuration file carries it; ToPanelData makes the record
// the minimap panel opens with.
struct BIMMinimapData {
    Vector2Data mapPosition;
    ORVEX_RECORD(BIMMinimapData, mapPosition)

    std::shared_ptr<UI_MinimapData> ToPanelData() const {
        auto data = std::make_shared<UI_MinimapData>();
        data->mapPosition = Vec2(mapPosition.x, mapPosition.y);
        return data;
    }
};

// One camera location of a BIM scene. `name` ties the location to server data (for a bridge it
// is the bridge's bridge_project_bim_id); position, rotation and distance go unchanged to the
// camera's direct move.
struct BIMLocationData {
    std::string name;
    std::string projectName;
    Vector3Data position;
    Vector3Data rotation;
    float distance = 0;
    ORVEX_RECORD(BIMLocationData, name, projectName, position, rotation, distance)
};

// The configuration file of one BIM scene, which the bridge, beam yard, tunnel and prediction
// configurations extend. projectData and tagConfigDict never come from the file: the manager
// sets projectData from the chosen unit project right after reading, and the tunnel and
// prediction managers fill tagConfigDict at run time.
struct BIMConfig {
    std::vector<std::string> assetName;
    int32_t EachBlockRange = 0;
    int32_t InsideOffset = 0;
    CameraConfig cameraConfig;
    BIMMinimapData minimapData;
    ORVEX_RECORD(BIMConfig, assetName, EachBlockRange, InsideOffset, cameraConfig, minimapData)

    QueryAllUnitProjectInfoResult projectData;
    std::map<int32_t, std::shared_ptr<TagData>> tagConfigDict;
};

} // namespace orvex
