#pragma once

#include <engine/render/RenderComponents.h>
#include <engine/scene/MathTypes.h>

namespace orvex::gl {

// View and projection in the engine's convention: left-handed, Y up, Z forward, X right.
// Clip space is OpenGL's (depth -1 near .. 1 far); screen points are pixels from the bottom-left
// corner, so a point projected here lands on the pixel a ray from that screen point passes.
Mat4 ViewMatrix(const Vec3& position, const Quat& rotation);
Mat4 ViewMatrix(const Camera& camera);
Mat4 ProjectionMatrix(const Camera& camera, float aspect);
// World point -> (pixel x, pixel y from the bottom, distance along the camera's forward).
Vec3 WorldToScreenPoint(const Mat4& view, const Mat4& projection, int width, int height,
                        const Vec3& world);

} // namespace orvex::gl
