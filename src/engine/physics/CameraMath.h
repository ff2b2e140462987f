#pragma once

#include <engine/physics/Physics.h>
#include <engine/scene/MathTypes.h>

#include <functional>

namespace orvex {

class Camera;
class World;

// Camera projection shared by picking and drawing, so that what is picked is what is drawn.
//
// Conventions (the engine's, left-handed):
//   view space   camera at the origin, X right, Y up, Z forward (into the screen); the view
//                matrix is the inverse of the camera node's world position and rotation (its
//                scale is ignored);
//   clip space   OpenGL's: clip = Projection * View * world (column vectors, glm layout);
//                after the divide x and y run from -1 (left, bottom) to 1 (right, top) and
//                z from -1 at the near plane to 1 at the far plane;
//   viewport     (0,0) bottom-left to (1,1) top-right; z of a viewport or screen point is the
//                distance in front of the camera along its forward axis, in world units;
//   screen       pixels from the bottom-left corner, (0,0) to (width, height).
// A GL renderer uses these matrices as they are, with glViewport(0, 0, width, height) and
// front faces clockwise in view (glFrontFace(GL_CW) for meshes whose front is clockwise).
namespace CameraMath {

Mat4 ViewMatrix(const Camera& camera);
// Perspective with the camera's vertical field of view, or orthographic with its half height.
Mat4 ProjectionMatrix(const Camera& camera, float aspect);
Mat4 ViewProjectionMatrix(const Camera& camera, Vec2 screenSize);

// A ray from the near plane through a screen point, direction of unit length.
Ray ScreenPointToRay(const Camera& camera, Vec2 screenPosition, Vec2 screenSize);
Ray ViewportPointToRay(const Camera& camera, Vec2 viewportPosition, Vec2 screenSize);

Vec3 WorldToViewportPoint(const Camera& camera, const Vec3& world, Vec2 screenSize);
Vec3 WorldToScreenPoint(const Camera& camera, const Vec3& world, Vec2 screenSize);
Vec3 ViewportToWorldPoint(const Camera& camera, const Vec3& viewport, Vec2 screenSize);
Vec3 ScreenToWorldPoint(const Camera& camera, const Vec3& screen, Vec2 screenSize);

// The same with the screen size of the camera's World.
Vec2 ScreenSizeOf(const Camera& camera);
Ray ScreenPointToRay(const Camera& camera, Vec2 screenPosition);
Vec3 WorldToScreenPoint(const Camera& camera, const Vec3& world);
Vec3 WorldToViewportPoint(const Camera& camera, const Vec3& world);

// The first enabled camera on an active node tagged "MainCamera" (roots first, depth first),
// or null.
Camera* MainCamera(World& world);

// A screen ray caster for drag recognizers: the node of the closest collider under a screen
// position, seen from the camera, on the layers of the mask.
std::function<Node*(Vec2)> MakeScreenRaycaster(Camera* camera,
                                               uint32_t layerMask = Layers::DEFAULT_RAYCAST_LAYERS);

} // namespace CameraMath
} // namespace orvex
