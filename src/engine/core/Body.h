#pragma once

#include <engine/core/TypeName.h>

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace orvex {

namespace detail {
// Walks a record's declared base chain (`using BodyBase = Base;`) so a body holding a derived
// record answers a request for its base.
// A record that can be written as JSON provides `std::string ToJsonText(const T&)` in its own
// namespace; bodies use it to send records to the host as text.
template <class T>
concept JsonTextWritable = requires(const T& t) {
    { ToJsonText(t) } -> std::convertible_to<std::string>;
};

template <class T>
std::string BodyJson(const void* p) {
    if constexpr (JsonTextWritable<T>) return ToJsonText(*static_cast<const T*>(p));
    else return {};
}

template <class T>
void* BodyCast(void* p, TypeId want) {
    if (want == TypeIdOf<T>()) return p;
    if constexpr (requires { typename T::BodyBase; }) {
        using B = typename T::BodyBase;
        return BodyCast<B>(static_cast<B*>(static_cast<T*>(p)), want);
    } else {
        return nullptr;
    }
}
} // namespace detail

// Per-type operations of an object body (one static instance per held type), so a body stays
// a few words wide and cheap to move.
struct BodyOps {
    void* (*cast)(void*, TypeId);
    std::string (*json)(const void*);
    std::string_view typeName;
};

template <class T>
const BodyOps* BodyOpsOf() {
    static const BodyOps ops{&detail::BodyCast<T>, &detail::BodyJson<T>, TypeName<T>()};
    return &ops;
}

// "Any object": the payload of an event, a panel's opening data or a state parameter.
// Holds nothing, a value (bool, integers, floating point, string, 2- and 3-vectors) or a shared
// object. Objects keep their identity: a handler that stores the body holds the same record the
// sender made. Numbers and vectors are stored inline, so passing them allocates nothing; a
// string is shared between copies of the body.
class Body {
public:
    enum class Kind : uint8_t {
        Empty,
        Bool,
        Int32,
        Int64,
        Float,
        Double,
        String,
        Vec2,
        Vec3,
        Object
    };

    Body() = default;
    Body(std::nullptr_t) {}
    Body(bool v) : m_Kind(Kind::Bool), m_Value(Word(&Value::b, v)) {}
    Body(int32_t v) : m_Kind(Kind::Int32), m_Value(Word(&Value::i32, v)) {}
    Body(int64_t v) : m_Kind(Kind::Int64), m_Value(Word(&Value::i64, v)) {}
    Body(float v) : m_Kind(Kind::Float), m_Value(Word(&Value::f, v)) {}
    Body(double v) : m_Kind(Kind::Double), m_Value(Word(&Value::d, v)) {}
    Body(std::string v)
        : m_Kind(Kind::String), m_Object(std::make_shared<std::string>(std::move(v))) {}
    Body(const char* v) : Body(std::string(v ? v : "")) {}
    Body(glm::vec2 v) : m_Kind(Kind::Vec2) { SetVec(glm::vec3(v, 0.0f)); }
    Body(glm::vec3 v) : m_Kind(Kind::Vec3) { SetVec(v); }
    template <class E>
    requires std::is_enum_v<E> Body(E v)
        : m_Kind(Kind::Int32), m_Value(Word(&Value::i32, static_cast<int32_t>(v))),
          m_Meta(TypeIdOf<E>()) {}
    template <class T>
    Body(std::shared_ptr<T> obj) {
        if (obj) {
            using U = std::remove_const_t<T>;
            m_Kind = Kind::Object;
            m_Object = std::static_pointer_cast<void>(std::const_pointer_cast<U>(std::move(obj)));
            m_Meta = BodyOpsOf<U>();
        }
    }

    Kind GetKind() const { return m_Kind; }
    bool IsEmpty() const { return m_Kind == Kind::Empty; }
    bool HasValue() const { return m_Kind != Kind::Empty; }
    explicit operator bool() const { return HasValue(); }

    // The object as T (or a base declared through BodyBase), or null.
    template <class T>
    T* As() const {
        if (m_Kind != Kind::Object) return nullptr;
        return static_cast<T*>(Ops()->cast(m_Object.get(), TypeIdOf<T>()));
    }
    template <class T>
    std::shared_ptr<T> Share() const {
        T* p = As<T>();
        if (!p) return nullptr;
        return std::shared_ptr<T>(m_Object, p);
    }

    // Value accessors: null when the body holds another kind.
    const bool* AsBool() const { return m_Kind == Kind::Bool ? &m_Value.b : nullptr; }
    const int32_t* AsInt32() const { return m_Kind == Kind::Int32 ? &m_Value.i32 : nullptr; }
    const int64_t* AsInt64() const { return m_Kind == Kind::Int64 ? &m_Value.i64 : nullptr; }
    const float* AsFloat() const { return m_Kind == Kind::Float ? &m_Value.f : nullptr; }
    const double* AsDouble() const { return m_Kind == Kind::Double ? &m_Value.d : nullptr; }
    const std::string* AsString() const {
        return m_Kind == Kind::String ? static_cast<const std::string*>(m_Object.get()) : nullptr;
    }
    std::optional<glm::vec2> AsVec2() const;
    std::optional<glm::vec3> AsVec3() const;
    // An enumeration value sent as that enumeration (an int sent as a plain Int32 also answers).
    template <class E>
    requires std::is_enum_v<E> std::optional<E> AsEnum()
    const {
        if (m_Kind != Kind::Int32) return std::nullopt;
        if (m_Meta != nullptr && m_Meta != TypeIdOf<E>()) return std::nullopt;
        return static_cast<E>(m_Value.i32);
    }

    // Typed lookup used by the null check: a pointer to the held T or null.
    template <class T>
    const T* Get() const {
        if constexpr (std::is_same_v<T, bool>) return AsBool();
        else if constexpr (std::is_same_v<T, int32_t>) return AsInt32();
        else if constexpr (std::is_same_v<T, int64_t>) return AsInt64();
        else if constexpr (std::is_same_v<T, float>) return AsFloat();
        else if constexpr (std::is_same_v<T, double>) return AsDouble();
        else if constexpr (std::is_same_v<T, std::string>) return AsString();
        else if constexpr (std::is_enum_v<T>) {
            if (m_Kind != Kind::Int32) return nullptr;
            if (m_Meta != nullptr && m_Meta != TypeIdOf<T>()) return nullptr;
            return reinterpret_cast<const T*>(&m_Value.i32);
        } else return As<T>();
    }

    // The ordinary text form: strings as they are, integers in decimal, bools "True"/"False",
    // records with a JSON form as that JSON.
    std::string ToString() const;

    // Same object (for objects) or equal value.
    bool SameAs(const Body& other) const;

    void Reset() {
        m_Kind = Kind::Empty;
        m_Object.reset();
        m_Meta = nullptr;
    }

    const void* ObjectPointer() const { return m_Kind == Kind::Object ? m_Object.get() : nullptr; }
    // The held object written as JSON, empty when it is not a JSON record.
    std::string ObjectJson() const {
        return m_Kind == Kind::Object ? Ops()->json(m_Object.get()) : std::string();
    }
    // The system name of the held object's class ("Object" when it declares none).
    std::string_view ObjectTypeName() const {
        return m_Kind == Kind::Object ? Ops()->typeName : std::string_view();
    }

private:
    const BodyOps* Ops() const { return static_cast<const BodyOps*>(m_Meta); }
    void SetVec(const glm::vec3& v) {
        Value w{};
        w.xy[0] = v.x;
        w.xy[1] = v.y;
        m_Value = w;
        m_Z = v.z;
    }
    glm::vec3 GetVec() const { return glm::vec3(m_Value.xy[0], m_Value.xy[1], m_Z); }

    // A value lives in one 64-bit word, always written whole. A body is usually built just
    // before it is moved into a message; copying the word with a load of the width it was
    // stored with lets the processor forward the store, where a wider load spanning several
    // smaller stores would wait for them to reach the cache.
    union Value {
        uint64_t bits;
        bool b;
        int32_t i32;
        int64_t i64;
        float f;
        double d;
        float xy[2];
    };
    template <class V>
    static Value Word(V Value::*member, V v) {
        Value w{};
        w.*member = v;
        return w;
    }

    Kind m_Kind = Kind::Empty;
    Value m_Value{};
    std::shared_ptr<void> m_Object; // objects and strings
    // For objects the BodyOps of the held type, for enumeration values the enumeration's TypeId.
    const void* m_Meta = nullptr;
    float m_Z = 0; // the third component of a 3-vector, apart from the word (see Value)
};

// Helper: a body holding a new shared record.
template <class T, class... Args>
Body MakeBody(Args&&... args) {
    return Body(std::make_shared<T>(std::forward<Args>(args)...));
}

// A callable body without arguments (for example the completion of a scene change).
struct BodyAction {
    static constexpr std::string_view kTypeName = "Action";
    std::function<void()> action;
};

} // namespace orvex
