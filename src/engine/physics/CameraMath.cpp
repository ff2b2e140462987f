/*
 * Converts between world, viewport and screen positions for a camera, and builds picking rays from
 * screen points. Going from world to screen uses ViewMatrix and ProjectionMatrix, while the way
 * back scales by HalfExtents and applies ViewToWorld rather than inverting a matrix, so a change
 * to one path needs the matching change in the other. Screen functions scale by the pixel size and
 * leave the rest to the viewport ones. Overloads without a size ask ScreenSizeOf.
 */
#include <engine/physics/CameraMath.h>
#include <engine/render/RenderComponents.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

namespace orvex::CameraMath {

namespace {

constexpr std::string_view MAIN_CAMERA_TAG = "MainCamera";

// Falls back to a square view when either side is zero, negative or NaN, so no caller divides by
// zero.
float AspectOf(Vec2 screenSize) {
    return screenSize.y > 0.0f && screenSize.x > 0.0f ? screenSize.x / screenSize.y : 1.0f;
}

// Half width and half height of the view at distance 1 (perspective) or absolute (orthographic).
Vec2 HalfExtents(const Camera& camera, float aspect) {
    // With a 90 degree field of view the half height is tan(45 degrees) = 1, so an aspect of 2
    // gives half extents (2, 1).
    float halfH = camera.m_Orthographic ? camera.m_OrthographicSize
                                        : std::tan(glm::radians(camera.m_FieldOfView) * 0.5f);
    return Vec2(halfH * aspect, halfH);
}

// Undoes ViewMatrix: rotate first, then add the position. Node scale is left out here as it is
// there.
Vec3 ViewToWorld(const Camera& camera, const Vec3& v) {
    const Transform& t = camera.GetTransform();
    return t.Position() + t.RotationWorld() * v;
}

Camera* FindMain(Node* node) {
    // An inactive or destroyed node ends the search for its whole subtree, even if a child is
    // tagged.
    if (!node || node->IsDestroyed() || !node->ActiveSelf()) return nullptr;
    if (node->Tag() == MAIN_CAMERA_TAG) {
        for (auto* c : node->GetComponents<Camera>())
            if (c->IsEnabled()) return c;
    }
    // Also reached from a tagged node whose cameras are all disabled, so a tagged descendant can
    // still be found.
    for (size_t i = 0; i < node->ChildCount(); ++i)
        if (Camera* c = FindMain(node->Child(i))) return c;
    return nullptr;
}

} // namespace

Mat4 ViewMatrix(const Camera& camera) {
    const Transform& t = camera.GetTransform();
    // For a unit quaternion the conjugate is the inverse rotation. The translation below is
    // applied to the point first, so the rotation turns about the camera.
    Mat4 rotInv = glm::mat4_cast(glm::conjugate(t.RotationWorld()));
    return rotInv * glm::translate(Mat4(1.0f), -t.Position());
}

Mat4 ProjectionMatrix(const Camera& camera, float aspect) {
    // Written as a negated test so that NaN is replaced too.
    if (!(aspect > 0.0f)) aspect = 1.0f;
    if (camera.m_Orthographic) {
        float h = camera.m_OrthographicSize, w = h * aspect;
        return glm::orthoLH_NO(-w, w, -h, h, camera.m_NearClipPlane, camera.m_FarClipPlane);
    }
    return glm::perspectiveLH_NO(glm::radians(camera.m_FieldOfView), aspect, camera.m_NearClipPlane,
                                 camera.m_FarClipPlane);
}

Mat4 ViewProjectionMatrix(const Camera& camera, Vec2 screenSize) {
    return ProjectionMatrix(camera, AspectOf(screenSize)) * ViewMatrix(camera);
}

Ray ViewportPointToRay(const Camera& camera, Vec2 viewport, Vec2 screenSize) {
    // Maps 0..1 to -1..1, so the viewport centre (0.5, 0.5) becomes (0, 0).
    Vec2 ndc = viewport * 2.0f - 1.0f;
    Vec2 half = HalfExtents(camera, AspectOf(screenSize));
    float n = camera.m_NearClipPlane;
    if (camera.m_Orthographic) {
        // Orthographic rays are parallel: the viewport point moves the origin across the near
        // plane and the direction stays the camera's forward.
        Vec3 origin(ndc.x * half.x, ndc.y * half.y, n);
        return Ray(ViewToWorld(camera, origin), camera.GetTransform().Forward());
    }
    // With z = 1, multiplying by n puts the origin at depth n exactly, on the near plane. Hit
    // distances therefore count from there, not from the camera. The Ray constructor normalises
    // the direction.
    Vec3 dir(ndc.x * half.x, ndc.y * half.y, 1.0f);
    Vec3 origin = ViewToWorld(camera, dir * n);
    return Ray(origin, camera.GetTransform().RotationWorld() * dir);
}

Ray ScreenPointToRay(const Camera& camera, Vec2 screenPosition, Vec2 screenSize) {
    // Clamping to one pixel keeps the division finite for an empty screen.
    Vec2 size(std::max(screenSize.x, 1.0f), std::max(screenSize.y, 1.0f));
    return ViewportPointToRay(camera, screenPosition / size, screenSize);
}

Vec3 WorldToViewportPoint(const Camera& camera, const Vec3& world, Vec2 screenSize) {
    Vec4 view = ViewMatrix(camera) * Vec4(world, 1.0f);
    Vec4 clip = ProjectionMatrix(camera, AspectOf(screenSize)) * view;
    // In perspective clip.w equals the view depth, so it is zero for a point in the camera's own
    // plane, which has no projection; the viewport centre is returned instead. Points behind the
    // camera do get x and y, and callers must check for a negative z.
    if (clip.w == 0.0f) return Vec3(0.5f, 0.5f, view.z);
    Vec2 ndc(clip.x / clip.w, clip.y / clip.w);
    return Vec3(ndc * 0.5f + 0.5f, view.z);
}

Vec3 WorldToScreenPoint(const Camera& camera, const Vec3& world, Vec2 screenSize) {
    Vec3 v = WorldToViewportPoint(camera, world, screenSize);
    return Vec3(v.x * screenSize.x, v.y * screenSize.y, v.z);
}

Vec3 ViewportToWorldPoint(const Camera& camera, const Vec3& viewport, Vec2 screenSize) {
    Vec2 ndc = Vec2(viewport) * 2.0f - 1.0f;
    Vec2 half = HalfExtents(camera, AspectOf(screenSize));
    float z = viewport.z;
    // A perspective view widens with depth, so the offset is scaled by z. With a 90 degree field
    // of view and aspect 1, viewport (0.75, 0.5) at z = 2 gives view point (1, 0, 2), which
    // WorldToViewportPoint maps back to 0.75.
    Vec3 view = camera.m_Orthographic ? Vec3(ndc.x * half.x, ndc.y * half.y, z)
                                      : Vec3(ndc.x * half.x * z, ndc.y * half.y * z, z);
    return ViewToWorld(camera, view);
}

Vec3 ScreenToWorldPoint(const Camera& camera, const Vec3& screen, Vec2 screenSize) {
    Vec2 size(std::max(screenSize.x, 1.0f), std::max(screenSize.y, 1.0f));
    return ViewportToWorldPoint(camera, Vec3(Vec2(screen) / size, screen.z), screenSize);
}

Vec2 ScreenSizeOf(const Camera& camera) {
    World* w = camera.GetWorld();
    if (!w) w = World::Current();
    return w ? Vec2(static_cast<float>(w->ScreenWidth()), static_cast<float>(w->ScreenHeight()))
             : Vec2(1920.0f, 1080.0f);
}

Ray ScreenPointToRay(const Camera& camera, Vec2 screenPosition) {
    return ScreenPointToRay(camera, screenPosition, ScreenSizeOf(camera));
}

Vec3 WorldToScreenPoint(const Camera& camera, const Vec3& world) {
    return WorldToScreenPoint(camera, world, ScreenSizeOf(camera));
}

Vec3 WorldToViewportPoint(const Camera& camera, const Vec3& world) {
    return WorldToViewportPoint(camera, world, ScreenSizeOf(camera));
}

Camera* MainCamera(World& world) {
    for (auto& root : world.Roots())
        if (Camera* c = FindMain(root.get())) return c;
    return nullptr;
}

std::function<Node*(Vec2)> MakeScreenRaycaster(Camera* camera, uint32_t layerMask) {
    Ref<Camera> ref(camera);
    // The camera is looked up again at each call, so the function may outlive it and then returns
    // null. The screen size is also read per call, which follows window resizes.
    return [ref, layerMask](Vec2 screen) -> Node* {
        Camera* cam = ref.Get();
        if (!cam || !cam->GetWorld()) return nullptr;
        RaycastHit hit;
        Ray ray = ScreenPointToRay(*cam, screen);
        if (!PhysicsScene::Of(*cam->GetWorld())
                 .Raycast(ray, PhysicsScene::INFINITE_DISTANCE, layerMask, hit))
            return nullptr;
        return hit.node.Get();
    };
}

} // namespace orvex::CameraMath
