#include <engine/scene/MathTypes.h>

#include <cmath>

namespace orvex {

float Repeat360(float degrees) {
    float r = std::fmod(degrees, 360.0f);
    if (r < 0) r += 360.0f;
    if (r >= 360.0f) r -= 360.0f;
    return r;
}

float WrapAngle180(float degrees) {
    float r = Repeat360(degrees);
    if (r > 180.0f) r -= 360.0f;
    return r;
}

namespace Rotation {

Quat AngleAxis(float degrees, const Vec3& axis) {
    return glm::angleAxis(glm::radians(degrees), glm::normalize(axis));
}

Quat FromEuler(const Vec3& e) {
    Quat yaw = glm::angleAxis(glm::radians(e.y), Vec3(0, 1, 0));
    Quat pitch = glm::angleAxis(glm::radians(e.x), Vec3(1, 0, 0));
    Quat roll = glm::angleAxis(glm::radians(e.z), Vec3(0, 0, 1));
    return glm::normalize(yaw * pitch * roll);
}

Vec3 ToEuler(const Quat& qIn) {
    glm::mat3 m = glm::mat3_cast(glm::normalize(qIn));
    // m[col][row]; R = Ry(b) Rx(a) Rz(c) gives m12 = -sin(a).
    float m12 = m[2][1];
    float a, b, c;
    if (std::fabs(m12) < 0.999999f) {
        a = std::asin(-m12);
        b = std::atan2(m[2][0], m[2][2]);
        c = std::atan2(m[0][1], m[1][1]);
    } else {
        a = m12 < 0 ? glm::half_pi<float>() : -glm::half_pi<float>();
        b = std::atan2(-m[0][2], m[0][0]);
        c = 0.0f;
    }
    return Vec3(Repeat360(glm::degrees(a)), Repeat360(glm::degrees(b)), Repeat360(glm::degrees(c)));
}

Quat LookRotation(const Vec3& forwardIn, const Vec3& upIn) {
    float len = glm::length(forwardIn);
    if (len < 1e-9f) return Quat(1, 0, 0, 0);
    Vec3 f = forwardIn / len;
    Vec3 r = glm::cross(upIn, f);
    if (glm::length(r) < 1e-6f) {
        // Forward parallel to up: pick any perpendicular right axis.
        r = glm::cross(std::fabs(f.y) < 0.99f ? Vec3(0, 1, 0) : Vec3(1, 0, 0), f);
    }
    r = glm::normalize(r);
    Vec3 u = glm::cross(f, r);
    glm::mat3 m(r, u, f); // columns: right, up, forward
    return glm::normalize(glm::quat_cast(m));
}

float Angle(const Quat& a, const Quat& b) {
    // atan2 of the relative rotation's parts stays accurate for tiny angles, where acos of a
    // dot product near 1 loses most of its digits.
    Quat r = glm::inverse(glm::normalize(a)) * glm::normalize(b);
    double v = std::sqrt(double(r.x) * r.x + double(r.y) * r.y + double(r.z) * r.z);
    return static_cast<float>(glm::degrees(2.0 * std::atan2(v, std::fabs(double(r.w)))));
}

} // namespace Rotation
} // namespace orvex
