#pragma once

#include <content/CameraRecords.h>
#include <engine/json/JsonRecord.h>

#include <string>
#include <vector>

namespace orvex {

// One placeholder of a streamed scene: the model template and its placement in its group.
struct SceneObjectData {
    std::string assetName;
    Vector3Data position;
    Vector3Data rotation;
    Vector3Data scale;
    ORVEX_RECORD(SceneObjectData, assetName, position, rotation, scale)
};

// A model group under the configuration's model root.
struct SceneObjectRootData {
    std::string objName;
    Vector3Data position;
    Vector3Data rotation;
    Vector3Data scale;
    std::vector<SceneObjectData> arraySceneObjectData;
    ORVEX_RECORD(SceneObjectRootData, objName, position, rotation, scale, arraySceneObjectData)
};

struct PointData {
    std::string name;
    Vector3Data position;
    ORVEX_RECORD(PointData, name, position)
};

// A group of named reference points under the configuration's root.
struct PointDataGroup {
    std::string pointRootName;
    Vector3Data pointRootPosition;
    Vector3Data pointRootRotation;
    std::vector<PointData> arrayPointData;
    ORVEX_RECORD(PointDataGroup, pointRootName, pointRootPosition, pointRootRotation,
                 arrayPointData)
};

// A streaming configuration: the skeleton of one streamed scene.
struct SceneConfig {
    std::string roadName;
    std::string modelRoot;
    std::vector<SceneObjectRootData> arraySceneObjectRootData;
    std::vector<PointDataGroup> arrayPointDataGroup;
    Vector3Data rootPosition;
    Vector3Data rootRotation;
    Vector3Data rootScale;
    ORVEX_RECORD(SceneConfig, roadName, modelRoot, arraySceneObjectRootData, arrayPointDataGroup,
                 rootPosition, rootRotation, rootScale)
};

} // namespace orvex
