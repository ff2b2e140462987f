#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace orvex {

// Names of enumeration values, as the system prints them in log texts ("Send event ...",
// "Can not find target state GIS in current state Start translation!"). An enumeration gets
// names by a specialisation made with ORVEX_ENUM_NAMES; values without a name print in decimal.
template <class E>
struct EnumNames {
    static constexpr const std::pair<E, const char*>* Begin() { return nullptr; }
    static constexpr const std::pair<E, const char*>* End() { return nullptr; }
};

template <class E>
requires std::is_enum_v<E> std::string EnumToString(E value) {
    for (auto* p = EnumNames<E>::Begin(); p != EnumNames<E>::End(); ++p)
        if (p->first == value) return p->second;
    return std::to_string(static_cast<std::underlying_type_t<E>>(value));
}

// Finds a value by its name; false when no value has it.
template <class E>
requires std::is_enum_v<E>
bool EnumFromString(std::string_view name, E& out) {
    for (auto* p = EnumNames<E>::Begin(); p != EnumNames<E>::End(); ++p) {
        if (name == p->second) {
            out = p->first;
            return true;
        }
    }
    return false;
}

// Defines an enumeration and its names from one list:
//   #define MY_LIST(X) X(A, 0) X(B, 1)
//   ORVEX_ENUM(MyEnum, int32_t, MY_LIST)
#define ORVEX_ENUM_VALUE_(name, value) name = value,
#define ORVEX_ENUM_PAIR_(name, value) {EnumT::name, #name},
#define ORVEX_ENUM(Enum, Underlying, LIST)                                                         \
    enum class Enum : Underlying { LIST(ORVEX_ENUM_VALUE_) };                                      \
    ORVEX_ENUM_NAMES(Enum, LIST)

// Must be used directly inside namespace orvex (where EnumNames lives).
#define ORVEX_ENUM_NAMES(Enum, LIST)                                                               \
    template <>                                                                                    \
    struct EnumNames<Enum> {                                                                       \
        using EnumT = Enum;                                                                        \
        static inline const std::pair<EnumT, const char*> kNames[] = {LIST(ORVEX_ENUM_PAIR_)};     \
        static const std::pair<EnumT, const char*>* Begin() { return kNames; }                     \
        static const std::pair<EnumT, const char*>* End() {                                        \
            return kNames + sizeof(kNames) / sizeof(kNames[0]);                                    \
        }                                                                                          \
    };

} // namespace orvex
