/*
 * Converts, prints and compares bodies by their kind, which tells whether the value lies in the
 * inline word, in the word plus m_Z, or behind the shared pointer. Both vector kinds go through
 * GetVec, and a 2-vector was stored with z = 0.
 */
#include <engine/core/Body.h>
#include <engine/core/Str.h>

namespace orvex {

std::optional<glm::vec2> Body::AsVec2() const {
    // A 3-vector loses its z here: (1, 2, 3) gives (1, 2).
    if (m_Kind == Kind::Vec2 || m_Kind == Kind::Vec3) return glm::vec2(GetVec());
    return std::nullopt;
}

std::optional<glm::vec3> Body::AsVec3() const {
    if (m_Kind == Kind::Vec2 || m_Kind == Kind::Vec3) return GetVec();
    return std::nullopt;
}

std::string Body::ToString() const {
    switch (m_Kind) {
    case Kind::Empty: return {};
    case Kind::Bool: return ToText(m_Value.b);
    case Kind::Int32: return ToText(m_Value.i32);
    case Kind::Int64: return ToText(m_Value.i64);
    case Kind::Float: return ToText(m_Value.f);
    case Kind::Double: return ToText(m_Value.d);
    case Kind::String: return *AsString();
    case Kind::Vec2: return "(" + ToText(m_Value.xy[0]) + ", " + ToText(m_Value.xy[1]) + ")";
    case Kind::Vec3:
        return "(" + ToText(m_Value.xy[0]) + ", " + ToText(m_Value.xy[1]) + ", " + ToText(m_Z) +
               ")";
    case Kind::Object: {
        std::string json = ObjectJson();
        return json.empty() ? std::string(ObjectTypeName()) : json;
    }
    }
    return {};
}

bool Body::SameAs(const Body& other) const {
    // No conversion between kinds: an Int32 1 and an Int64 1 differ.
    if (m_Kind != other.m_Kind) return false;
    switch (m_Kind) {
    case Kind::Empty: return true;
    case Kind::Bool: return m_Value.b == other.m_Value.b;
    // Enumeration values are Int32 too, with their type in m_Meta, so a plain 1 differs from an
    // enumerator of value 1.
    case Kind::Int32: return m_Value.i32 == other.m_Value.i32 && m_Meta == other.m_Meta;
    case Kind::Int64: return m_Value.i64 == other.m_Value.i64;
    case Kind::Float: return m_Value.f == other.m_Value.f;
    case Kind::Double: return m_Value.d == other.m_Value.d;
    case Kind::String: return *AsString() == *other.AsString();
    case Kind::Vec2:
    case Kind::Vec3: return GetVec() == other.GetVec();
    // Compares addresses, so two records with equal contents differ.
    case Kind::Object: return m_Object.get() == other.m_Object.get();
    }
    return false;
}

} // namespace orvex
