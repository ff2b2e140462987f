#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>

namespace orvex {

// Shared liveness token of an engine object. It outlives the object, so a weak reference can
// always ask whether its object has been destroyed without touching freed memory.
struct Lifetime {
    bool alive = true;
};

// Base of nodes and components: anything that can be destroyed while others still refer to it.
class Object {
public:
    Object() : m_Lifetime(std::make_shared<Lifetime>()) {}
    Object(const Object&) : m_Lifetime(std::make_shared<Lifetime>()) {}
    Object& operator=(const Object&) { return *this; }
    virtual ~Object() { m_Lifetime->alive = false; }

    bool IsAlive() const { return m_Lifetime->alive; }
    const std::shared_ptr<Lifetime>& GetLifetime() const { return m_Lifetime; }

protected:
    void MarkDestroyed() { m_Lifetime->alive = false; }

private:
    std::shared_ptr<Lifetime> m_Lifetime;
};

// A weak reference to a node or component: reads as empty once the object is destroyed.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* obj) : m_Ptr(obj), m_Life(obj ? obj->GetLifetime() : nullptr) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other) : Ref(other.Get()) {}

    T* Get() const { return (m_Life && m_Life->alive) ? m_Ptr : nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Ref& o) const { return Get() == o.Get(); }
    bool operator==(const T* p) const { return Get() == p; }
    void Reset() {
        m_Ptr = nullptr;
        m_Life.reset();
    }
    // True when the reference once pointed at an object that is now destroyed.
    bool WasDestroyed() const { return m_Life && !m_Life->alive; }

private:
    T* m_Ptr = nullptr;
    std::shared_ptr<Lifetime> m_Life;
};

} // namespace orvex
