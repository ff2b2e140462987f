#pragma once

// Archive readers of components as field tables. A component kind lists its archive keys once,
// each with the member, the member of a member, the getter and setter pair or the node
// reference it reads into; reading the table applies the entries in order. A key that is
// missing or holds another type keeps the current value (a setter is still called, with the
// current value, as a hand-written reader would).
//
//   constexpr auto kMaskFields = FieldTable(Field("showMaskGraphic", &Mask::m_ShowMaskGraphic),
//                                           Enabled());
//   RegisterTableReader<Mask>(kMaskFields);

#include <engine/archive/ComponentReaders.h>
#include <engine/core/FieldTable.h>
#include <engine/scene/Component.h>
#include <engine/scene/Node.h>

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace orvex {

// The component of that kind on the node, added when missing: several entries of a node may
// describe one component, and a template's copy already has its components.
template <class T>
T* GetOrAddComponent(Node& node) {
    if (T* existing = node.GetComponent<T>()) return existing;
    return node.AddComponent<T>();
}

namespace ComponentFields {

// A member of a member (a colour of a colour block).
template <class T, class Outer, class M>
struct NestedDesc {
    std::string_view name;
    Outer T::*outer;
    M Outer::*inner;
};

// A value behind a getter (a member function or a data member) and a setter.
template <class Get, class Set>
struct PropertyDesc {
    std::string_view name;
    Get get;
    Set set;
};

// A node reference given as a relative path.
template <class T, class R>
struct NodeRefDesc {
    std::string_view name;
    R T::*ref;
};

template <class T, class M>
constexpr FieldDesc<T, M> Field(std::string_view name, M T::*member) {
    return {name, member};
}
template <class T, class Outer, class M>
constexpr NestedDesc<T, Outer, M> Field(std::string_view name, Outer T::*outer, M Outer::*inner) {
    return {name, outer, inner};
}
template <class Get, class Set>
constexpr PropertyDesc<Get, Set> Property(std::string_view name, Get get, Set set) {
    return {name, get, set};
}
template <class T, class R>
constexpr NodeRefDesc<T, R> NodeRef(std::string_view name, R T::*ref) {
    return {name, ref};
}

// The "enabled" key every behaviour component may carry.
constexpr auto Enabled() {
    return Property("enabled", &Component::IsEnabled, &Component::SetEnabled);
}

// The value under a key, or `current` when the key is missing or holds another type.
// Enumerations are stored as their numbers.
template <class V>
V ReadValue(const ArchiveFields& f, std::string_view key, const V& current) {
    if constexpr (std::is_same_v<V, bool>) return f.Bool(key, current);
    else if constexpr (std::is_enum_v<V>)
        return static_cast<V>(f.Int(key, static_cast<int>(current)));
    else if constexpr (std::is_same_v<V, int>) return f.Int(key, current);
    else if constexpr (std::is_same_v<V, float>) return f.Float(key, current);
    else if constexpr (std::is_same_v<V, Vec2>) return f.Vector2(key, current);
    else if constexpr (std::is_same_v<V, Vec3>) return f.Vector3(key, current);
    else if constexpr (std::is_same_v<V, Vec4>) return f.Vector4(key, current);
    else if constexpr (std::is_same_v<V, std::string>) return f.String(key, current);
    else static_assert(sizeof(V) == 0, "field type not supported by the archive field tables");
}

template <class C, class T, class M>
void ReadEntry(const ArchiveFields& f, Node&, C& c, const FieldDesc<T, M>& e) {
    M& value = c.*e.member;
    value = ReadValue(f, e.name, value);
}

template <class C, class T, class Outer, class M>
void ReadEntry(const ArchiveFields& f, Node&, C& c, const NestedDesc<T, Outer, M>& e) {
    M& value = (c.*e.outer).*e.inner;
    value = ReadValue(f, e.name, value);
}

template <class C, class Get, class Set>
void ReadEntry(const ArchiveFields& f, Node&, C& c, const PropertyDesc<Get, Set>& e) {
    using V = std::remove_cvref_t<std::invoke_result_t<const Get&, C&>>;
    V current = std::invoke(e.get, c);
    std::invoke(e.set, c, ReadValue<V>(f, e.name, current));
}

// Resolved now when the referenced node already exists (parents are read before their
// children), otherwise on first use.
template <class C, class T, class R>
void ReadEntry(const ArchiveFields& f, Node& node, C& c, const NodeRefDesc<T, R>& e) {
    if (!f[e.name].IsString()) return;
    R& ref = c.*e.ref;
    ref.SetPath(f.String(e.name));
    ref.Get(&node);
}

} // namespace ComponentFields

// Reads a table's entries into a component of `node`, in table order.
template <class C, class Table>
void ReadFields(const ArchiveFields& f, Node& node, C& c, const Table& table) {
    ForEachField(table, [&](const auto& entry) { ComponentFields::ReadEntry(f, node, c, entry); });
}

// A reader made of a table alone: the component is added when missing, then read.
template <class C, class Table>
ComponentReader TableReader(const Table& table) {
    return [table](const ArchiveFields& f, ComponentReadContext& ctx, std::string*) {
        ReadFields(f, ctx.node, *GetOrAddComponent<C>(ctx.node), table);
        return true;
    };
}

template <class C, class Table>
void RegisterTableReader(const Table& table) {
    ComponentReaders::Register(std::string(C::kTypeName), TableReader<C>(table));
}

} // namespace orvex
