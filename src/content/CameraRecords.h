#pragma once

#include <engine/json/JsonRecord.h>
#include <engine/physics/Physics.h>
#include <engine/scene/MathTypes.h>
#include <framework/ui/UIPanelData.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

class Component;
class Node;

// A vector as configuration files write it: {"x": .., "y": .., "z": ..}.
struct Vector3Data {
    float x = 0;
    float y = 0;
    float z = 0;
    ORVEX_RECORD(Vector3Data, x, y, z)

    Vector3Data() = default;
    Vector3Data(const Vec3& v) : x(v.x), y(v.y), z(v.z) {}
    operator Vec3() const { return Vec3(x, y, z); }
    Vec3 ToVec3() const { return Vec3(x, y, z); }
};

// An axis-aligned box given by its centre and half extents ({"center": .., "extents": ..}).
struct BoundsData {
    Vector3Data center;
    Vector3Data extents;
    ORVEX_RECORD(BoundsData, center, extents)

    BoundsData() = default;
    BoundsData(const Vec3& c, const Vec3& e) : center(c), extents(e) {}
    Vec3 Center() const { return center; }
    Vec3 Extents() const { return extents; }
    Vec3 Min() const { return Center() - Extents(); }
    Vec3 Max() const { return Center() + Extents(); }
    Vec3 Size() const { return Extents() * 2.0f; }
    Vec3 ClosestPoint(const Vec3& p) const { return glm::clamp(p, Min(), Max()); }
};

// The camera settings every feature configuration carries under "cameraConfig".
struct CameraConfig {
    std::string cameraObjName;
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    bool clampRange = false;
    bool clampX = false;
    bool clampY = false;
    bool clampZ = false;
    BoundsData range;
    bool clampYawAngle = false;
    bool clampPitchAngle = false;
    float yawSensitivity = 0.1f;
    float pitchSensitivity = 0.1f;
    float minPitch = -20.0f;
    float maxPitch = 80.0f;
    float pinchZoomSensitivity = 2.0f;
    float panningSensitivity = 0.5f;
    float minSensitivityRatio = 0.01f;
    float designDpi = 96.0f;
    float designWidth = 1920.0f;
    float designHeight = 1080.0f;
    std::vector<std::string> collisionLayerMask;
    Vector3Data originalPosition;
    float originalPitch = 0;
    float originalYaw = 0;
    bool updatePitchByPosY = false;
    ORVEX_RECORD(CameraConfig, cameraObjName, nearClipPlane, farClipPlane, clampRange, clampX,
                 clampY, clampZ, range, clampYawAngle, clampPitchAngle, yawSensitivity,
                 pitchSensitivity, minPitch, maxPitch, pinchZoomSensitivity, panningSensitivity,
                 minSensitivityRatio, designDpi, designWidth, designHeight, collisionLayerMask,
                 originalPosition, originalPitch, originalYaw, updatePitchByPosY)
};

// A request to fly the camera somewhere.
struct CameraAnimationData : UIPanelData {
    static constexpr std::string_view kTypeName = "CameraAnimationData";
    using BodyBase = UIPanelData;

    Vec3 position{0.0f}; // the point to look at
    Vec3 rotation{0.0f}; // Euler degrees of the final view (direct fly)
    float distance = 0;  // from `position` back along the final view direction
    float maxZoomDistance = 64;
    float time = 0.5f; // seconds of the direct fly
    std::function<void()> onFinished;
    bool bSaveData = true; // remember as the last camera position
};

// A component kind chosen at run time: how to find one on a node and how to add one.
struct ComponentType {
    std::string_view name;
    std::function<Component*(Node&)> find;
    std::function<Component*(Node&)> add;

    template <class T>
    static ComponentType Of();
    explicit operator bool() const { return find && add; }
};

// Asks the camera manager for a component on the camera node.
struct AddComponentData {
    static constexpr std::string_view kTypeName = "AddComponentData";
    ComponentType type;
    std::function<void(Component*)> OnAdded;
};

// Tap-picking callbacks bound with BindRaycastSucceesAction / BindRaycastFailedAction.
struct RaycastSucceesAction {
    static constexpr std::string_view kTypeName = "RaycastSucceesAction";
    std::function<void(const RaycastHit&)> action;
};
struct RaycastFailedAction {
    static constexpr std::string_view kTypeName = "RaycastFailedAction";
    std::function<void()> action;
};

} // namespace orvex

#include <engine/scene/Node.h>

namespace orvex {
template <class T>
ComponentType ComponentType::Of() {
    ComponentType t;
    t.name = T::kTypeName;
    t.find = [](Node& n) -> Component* { return n.GetComponent<T>(); };
    t.add = [](Node& n) -> Component* { return n.AddComponent<T>(); };
    return t;
}
} // namespace orvex
