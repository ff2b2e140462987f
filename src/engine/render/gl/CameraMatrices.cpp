/*
 * Builds left-handed view matrices and projections with clip depth from -1 to 1, and maps world
 * points to pixels through such a pair.
 */
#include <engine/render/gl/CameraMatrices.h>
#include <engine/scene/Node.h>

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>

namespace orvex::gl {

Mat4 ViewMatrix(const Vec3& position, const Quat& rotation) {
    // The inverse of the camera's placement without its scale.
    const Mat4 rot = glm::mat4_cast(glm::inverse(rotation));
    // glm::translate multiplies on the right, so a point is moved first and rotated second.
    return glm::translate(rot, -position);
}

Mat4 ViewMatrix(const Camera& camera) {
    const Transform& t = camera.GetTransform();
    return ViewMatrix(t.Position(), t.RotationWorld());
}

Mat4 ProjectionMatrix(const Camera& camera, float aspect) {
    const float nearPlane = std::max(camera.m_NearClipPlane, 1e-4f);
    // Keeps the depth range from collapsing: near 0.3 with far 0.1 gives far 0.3003.
    const float farPlane = std::max(camera.m_FarClipPlane, nearPlane * 1.001f);
    if (aspect <= 0.0f) aspect = 1.0f;
    if (camera.m_Orthographic) {
        // Half the visible height: size 5 shows 10 units.
        const float h = camera.m_OrthographicSize;
        return glm::orthoLH_NO(-h * aspect, h * aspect, -h, h, nearPlane, farPlane);
    }
    const float fov = std::clamp(camera.m_FieldOfView, 0.01f, 179.0f);
    return glm::perspectiveLH_NO(glm::radians(fov), aspect, nearPlane, farPlane);
}

Vec3 WorldToScreenPoint(const Mat4& view, const Mat4& projection, int width, int height,
                        const Vec3& world) {
    const Vec4 v = view * Vec4(world, 1.0f);
    const Vec4 clip = projection * v;
    if (clip.w == 0.0f) return Vec3(0.0f, 0.0f, v.z);
    const Vec3 ndc = Vec3(clip) / clip.w;
    // y grows upwards from the bottom edge; z is depth along the view axis, negative behind the
    // camera.
    return Vec3((ndc.x * 0.5f + 0.5f) * static_cast<float>(width),
                (ndc.y * 0.5f + 0.5f) * static_cast<float>(height), v.z);
}

} // namespace orvex::gl
