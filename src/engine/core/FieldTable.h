#pragma once

// Field tables: a class's readable fields listed once, as (name, member) entries in a tuple,
// so one declaration drives a reader instead of a hand-written line per field. The JSON
// records' tables and the archive component tables are both made of these.

#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace orvex {

// One field: its name in the serialized form and the member it maps to. `T` may be a base of
// the class the table serves (a member pointer of a base applies to the derived object).
template <class T, class M>
struct FieldDesc {
    std::string_view name;
    M T::*member;
};

namespace field_table {

template <class T>
struct IsTuple : std::false_type {};
template <class... E>
struct IsTuple<std::tuple<E...>> : std::true_type {};

template <class E>
constexpr auto AsTuple(const E& entry) {
    if constexpr (IsTuple<E>::value) return entry;
    else return std::make_tuple(entry);
}

} // namespace field_table

// A table from entries and other tables (spliced in place), in the given order: a derived
// class's table starts with its base's.
template <class... E>
constexpr auto FieldTable(const E&... entries) {
    return std::tuple_cat(field_table::AsTuple(entries)...);
}

// Calls fn on every entry of a table, in order.
template <class Table, class Fn>
constexpr void ForEachField(const Table& table, Fn&& fn) {
    std::apply([&](const auto&... entry) { (fn(entry), ...); }, table);
}

} // namespace orvex
