#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvex {

// A unique identity per C++ type without RTTI name lookups: the address of a per-type variable.
using TypeId = const void*;

template <class T>
TypeId TypeIdOf() {
    static const char tag = 0;
    return &tag;
}

// The system's own name of a type, as it appears in log texts ("UserData is null!").
// A record or component declares `static constexpr std::string_view kTypeName = "UserData";`;
// basic types have fixed names below.
template <class T>
struct TypeNameTrait {
    static constexpr std::string_view Get() {
        if constexpr (requires { T::kTypeName; }) {
            return T::kTypeName;
        } else {
            return "Object";
        }
    }
};
template <>
struct TypeNameTrait<bool> {
    static constexpr std::string_view Get() { return "Boolean"; }
};
template <>
struct TypeNameTrait<int32_t> {
    static constexpr std::string_view Get() { return "Int32"; }
};
template <>
struct TypeNameTrait<int64_t> {
    static constexpr std::string_view Get() { return "Int64"; }
};
template <>
struct TypeNameTrait<float> {
    static constexpr std::string_view Get() { return "Single"; }
};
template <>
struct TypeNameTrait<double> {
    static constexpr std::string_view Get() { return "Double"; }
};
template <>
struct TypeNameTrait<std::string> {
    static constexpr std::string_view Get() { return "String"; }
};

template <class T>
constexpr std::string_view TypeName() {
    return TypeNameTrait<T>::Get();
}

} // namespace orvex
