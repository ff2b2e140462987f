/*
 * World placement is derived on demand by walking the parent chain, with no cached matrices.
 * Setters for world values convert back into the parent's space and store only local values, so a
 * root stores them directly. Points go through full matrices, while directions use rotation alone.
 */
#include <engine/scene/Node.h>
#include <engine/scene/Transform.h>

#include <glm/gtc/matrix_transform.hpp>

namespace orvex {

Transform* Transform::Parent() const {
    Node* p = m_Node ? m_Node->Parent() : nullptr;
    return p ? &p->GetTransform() : nullptr;
}

Mat4 Transform::LocalMatrix() const {
    // Scale applies first, then rotation, then translation: with position (1,0,0), scale 2 and no
    // rotation, point (1,0,0) becomes (3,0,0).
    Mat4 m = glm::translate(Mat4(1.0f), m_LocalPosition);
    m *= glm::mat4_cast(m_LocalRotation);
    m = glm::scale(m, m_LocalScale);
    return m;
}

Mat4 Transform::LocalToWorldMatrix() const {
    Mat4 m = LocalMatrix();
    for (Transform* p = Parent(); p; p = p->Parent()) m = p->LocalMatrix() * m;
    return m;
}

// Needs non-zero scales along the whole chain, as a zero scale leaves no inverse.
Mat4 Transform::WorldToLocalMatrix() const { return glm::inverse(LocalToWorldMatrix()); }

Vec3 Transform::Position() const {
    Transform* p = Parent();
    if (!p) return m_LocalPosition;
    return Vec3(p->LocalToWorldMatrix() * Vec4(m_LocalPosition, 1.0f));
}

void Transform::SetPosition(const Vec3& pos) {
    Transform* p = Parent();
    if (!p) {
        m_LocalPosition = pos;
        return;
    }
    // With a parent at x = 10 and scale 2, world x = 14 is stored as local x = 2.
    m_LocalPosition = Vec3(p->WorldToLocalMatrix() * Vec4(pos, 1.0f));
}

Quat Transform::RotationWorld() const {
    Quat q = m_LocalRotation;
    for (Transform* p = Parent(); p; p = p->Parent()) q = p->m_LocalRotation * q;
    return glm::normalize(q);
}

void Transform::SetRotation(const Quat& q) {
    Transform* p = Parent();
    if (!p) {
        m_LocalRotation = glm::normalize(q);
        return;
    }
    // Removes the parent's world rotation from the left, so that RotationWorld yields q again.
    m_LocalRotation = glm::normalize(glm::inverse(p->RotationWorld()) * q);
}

// Multiplies scales per axis and ignores rotations, so it is only approximate when a rotated child
// has a non-uniformly scaled parent.
Vec3 Transform::LossyScale() const {
    Vec3 s = m_LocalScale;
    for (Transform* p = Parent(); p; p = p->Parent()) s *= p->m_LocalScale;
    return s;
}

void Transform::SetPositionAndRotation(const Vec3& p, const Quat& q) {
    SetPosition(p);
    SetRotation(q);
}

Vec3 Transform::TransformPoint(const Vec3& p) const {
    return Vec3(LocalToWorldMatrix() * Vec4(p, 1.0f));
}

Vec3 Transform::InverseTransformPoint(const Vec3& p) const {
    return Vec3(WorldToLocalMatrix() * Vec4(p, 1.0f));
}

// Both modes move by world units; the local one only turns delta. Under a parent of scale 2, a
// delta of length 1 changes the local position by 0.5.
void Transform::Translate(const Vec3& delta, bool worldSpace) {
    if (worldSpace) SetPosition(Position() + delta);
    else SetPosition(Position() + TransformDirection(delta));
}

void Transform::Rotate(const Vec3& eulerDegrees, bool worldSpace) {
    Quat r = Rotation::FromEuler(eulerDegrees);
    // Multiplying on the left turns about world axes, on the right about the node's own.
    if (worldSpace) SetRotation(r * RotationWorld());
    else m_LocalRotation = glm::normalize(m_LocalRotation * r);
}

void Transform::LookAt(const Vec3& target, const Vec3& up) {
    Vec3 dir = target - Position();
    // A target at the node's own position gives no direction, so the rotation is kept.
    if (glm::length(dir) < 1e-9f) return;
    SetRotation(Rotation::LookRotation(dir, up));
}

} // namespace orvex
