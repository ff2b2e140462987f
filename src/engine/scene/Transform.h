/*
 * Holds a node's local position, rotation and scale, and offers world values computed from them
 * through the owning node's parents. Reading a world value costs a walk up the hierarchy, and
 * writing one changes only the local fields, so children follow without being updated.
 */
#pragma once

#include <engine/scene/MathTypes.h>

namespace orvex {

class Node;

// Placement of a node relative to its parent. World values are computed through the parent
// chain, so reparenting and parent moves are always reflected.
class Transform {
public:
    // The owner is not owned here; it is used to reach the parent, and a null owner makes the
    // transform behave as a root.
    explicit Transform(Node* owner) : m_Node(owner) {}

    Node* GetNode() const { return m_Node; }
    Transform* Parent() const;

    // Local placement.
    const Vec3& LocalPosition() const { return m_LocalPosition; }
    void SetLocalPosition(const Vec3& p) { m_LocalPosition = p; }
    const Quat& LocalRotation() const { return m_LocalRotation; }
    // Normalized because the matrix and inverse calculations expect a unit quaternion.
    void SetLocalRotation(const Quat& q) { m_LocalRotation = glm::normalize(q); }
    Vec3 LocalEulerAngles() const { return Rotation::ToEuler(m_LocalRotation); }
    void SetLocalEulerAngles(const Vec3& e) { m_LocalRotation = Rotation::FromEuler(e); }
    const Vec3& LocalScale() const { return m_LocalScale; }
    void SetLocalScale(const Vec3& s) { m_LocalScale = s; }

    // World placement.
    Vec3 Position() const;
    void SetPosition(const Vec3& p);
    Quat RotationWorld() const;
    void SetRotation(const Quat& q);
    Vec3 EulerAngles() const { return Rotation::ToEuler(RotationWorld()); }
    void SetEulerAngles(const Vec3& e) { SetRotation(Rotation::FromEuler(e)); }
    Vec3 LossyScale() const;
    void SetPositionAndRotation(const Vec3& p, const Quat& q);

    // The axes come from rotation alone, so scale never changes their length. Forward is +Z, Right
    // is +X and Up is +Y.
    Vec3 Forward() const { return RotationWorld() * Vec3(0, 0, 1); }
    Vec3 Right() const { return RotationWorld() * Vec3(1, 0, 0); }
    Vec3 Up() const { return RotationWorld() * Vec3(0, 1, 0); }
    void SetForward(const Vec3& f) { SetRotation(Rotation::LookRotation(f)); }

    Mat4 LocalMatrix() const;
    Mat4 LocalToWorldMatrix() const;
    Mat4 WorldToLocalMatrix() const;

    Vec3 TransformPoint(const Vec3& p) const;
    Vec3 InverseTransformPoint(const Vec3& p) const;
    // Ignores position and scale: the result keeps the length of d, unlike a difference of two
    // points passed through TransformPoint.
    Vec3 TransformDirection(const Vec3& d) const { return RotationWorld() * d; }
    Vec3 InverseTransformDirection(const Vec3& d) const {
        return glm::inverse(RotationWorld()) * d;
    }

    void Translate(const Vec3& delta, bool worldSpace = false);
    void Rotate(const Vec3& eulerDegrees, bool worldSpace = false);
    void LookAt(const Vec3& target, const Vec3& up = Vec3(0, 1, 0));

    // Resets relative to the parent, so a child lands on its parent's placement, not on the world
    // origin.
    void Reset() {
        m_LocalPosition = Vec3(0);
        m_LocalRotation = Quat(1, 0, 0, 0);
        m_LocalScale = Vec3(1);
    }
    // Leaves m_Node alone, so the transform stays with its own node; under a different parent the
    // same local values give a different world placement.
    void CopyLocalFrom(const Transform& o) {
        m_LocalPosition = o.m_LocalPosition;
        m_LocalRotation = o.m_LocalRotation;
        m_LocalScale = o.m_LocalScale;
    }

private:
    Node* m_Node;
    Vec3 m_LocalPosition{0.0f};
    // The scalar part comes first, making this the identity rotation.
    Quat m_LocalRotation{1, 0, 0, 0};
    Vec3 m_LocalScale{1.0f};
};

} // namespace orvex
