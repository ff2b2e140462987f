#pragma once

// glm is configured for the whole build (GLM_FORCE_CTOR_INIT, set on the engine library): every
// file must see the same glm types, or the vectors passed between them disagree.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace orvex {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

// Rotation helpers in the engine's convention: left-handed, Y up, Z forward, X right; Euler
// angles in degrees applied roll (Z), then pitch (X), then yaw (Y): q = yaw * pitch * roll.
// Positive pitch looks down, positive yaw turns forward toward +X.
namespace Rotation {
Quat FromEuler(const Vec3& degrees);
// Angles in [0, 360).
Vec3 ToEuler(const Quat& q);
Quat AngleAxis(float degrees, const Vec3& axis);
// The rotation whose forward is `forward` and whose up is as close to `up` as possible.
Quat LookRotation(const Vec3& forward, const Vec3& up = Vec3(0, 1, 0));
float Angle(const Quat& a, const Quat& b);
} // namespace Rotation

// Normalises an angle in degrees into [0, 360).
float Repeat360(float degrees);
// Normalises an angle in degrees into (-180, 180].
float WrapAngle180(float degrees);

} // namespace orvex
