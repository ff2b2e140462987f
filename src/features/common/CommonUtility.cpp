/*
 * Component-wise vector scaling in which a source of about zero gives ones, not zeros.
 */
#include <features/common/CommonUtility.h>

namespace orvex {

namespace {
// The engine's vector equality: closer than 1e-5.
bool IsZero(const Vec3& v) { return glm::dot(v, v) < 1e-10f; }
} // namespace

Vec3 CommonUtility::DivisionVec3(const Vec3& source, const Vec3& target) {
    if (IsZero(source)) return Vec3(1.0f);
    // Needs non-zero target components, as only the source is tested: (2, 4, 6) by (2, 2, 3) gives
    // (1, 2, 2).
    return {source.x / target.x, source.y / target.y, source.z / target.z};
}

Vec3 CommonUtility::MultiplyVec3(const Vec3& source, const Vec3& target) {
    if (IsZero(source)) return Vec3(1.0f);
    return {source.x * target.x, source.y * target.y, source.z * target.z};
}

} // namespace orvex
