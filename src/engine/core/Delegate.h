#pragma once

#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

namespace orvex {

template <class Sig>
class Delegate;

// A callable that compares equal to another made from the same target object and the same
// member function, so registries can refuse "the same handler twice" and remove a handler
// given in either form: a delegate bound at compile time (Bind<&Foo::OnX>) and one made from
// the member function pointer (this, &Foo::OnX) are the same handler. Their identity is the
// target and the member function pointer's bytes, not the call path. Delegates made from a
// lambda or a free function get an identity of their own (a token): copies compare equal,
// separately made ones do not. Calling a member delegate allocates nothing.
template <class R, class... A>
class Delegate<R(A...)> {
public:
    Delegate() = default;

    // Bind a member function of an object: Delegate<void(int)>(this, &Foo::OnX).
    template <class T, class M>
    requires std::is_member_function_pointer_v<M> Delegate(T* target, M method) {
        m_Target = static_cast<const void*>(target);
        StoreMethod(method);
        m_Thunk = &MemberThunk<T, M>;
    }

    // Wrap any other callable; the delegate gets a fresh identity.
    template <class F>
    requires(!std::is_same_v<std::decay_t<F>, Delegate> && std::is_invocable_r_v<R, F&, A...>)
        Delegate(F&& fn) {
        using Fn = std::decay_t<F>;
        auto holder = std::make_shared<Fn>(std::forward<F>(fn));
        m_Target = holder.get();
        m_Holder = std::move(holder);
        m_Thunk = &CallableThunk<Fn>;
    }

    // Bind a member function known at compile time: Delegate<void(int)>::Bind<&Foo::OnX>(this).
    // The call goes straight to the method (one indirect call), and delegates bound this way
    // compare equal for the same object and method, like the runtime form above.
    template <auto Method, class T>
    static Delegate Bind(T* target) {
        Delegate d;
        d.m_Target = static_cast<const void*>(target);
        d.StoreMethod(Method);
        d.m_Thunk = &StaticMemberThunk<T, Method>;
        return d;
    }

    R operator()(A... args) const { return m_Thunk(*this, std::forward<A>(args)...); }
    explicit operator bool() const { return m_Thunk != nullptr; }

    bool operator==(const Delegate& o) const {
        if (m_Target != o.m_Target || m_IsMember != o.m_IsMember) return false;
        // Member delegates: the same method whichever way it was bound (the two forms call
        // through different thunks). Others: the same wrapped callable.
        if (m_IsMember) return std::memcmp(m_Method, o.m_Method, sizeof(m_Method)) == 0;
        return m_Thunk == o.m_Thunk;
    }
    bool operator!=(const Delegate& o) const { return !(*this == o); }

    const void* Target() const { return m_Target; }

private:
    template <class M>
    void StoreMethod(M method) {
        static_assert(std::is_member_function_pointer_v<M>);
        static_assert(sizeof(M) <= sizeof(m_Method), "member function pointer too large");
        std::memcpy(m_Method, &method, sizeof(M));
        m_IsMember = true;
    }
    template <class T, class M>
    static R MemberThunk(const Delegate& d, A... args) {
        M method;
        std::memcpy(&method, d.m_Method, sizeof(M));
        T* target = const_cast<T*>(static_cast<const T*>(d.m_Target));
        return (target->*method)(std::forward<A>(args)...);
    }
    template <class T, auto Method>
    static R StaticMemberThunk(const Delegate& d, A... args) {
        T* target = const_cast<T*>(static_cast<const T*>(d.m_Target));
        return (target->*Method)(std::forward<A>(args)...);
    }
    template <class Fn>
    static R CallableThunk(const Delegate& d, A... args) {
        Fn* fn = const_cast<Fn*>(static_cast<const Fn*>(d.m_Target));
        return (*fn)(std::forward<A>(args)...);
    }

    // Target and thunk first: a call reads only these two.
    const void* m_Target = nullptr;
    R (*m_Thunk)(const Delegate&, A...) = nullptr;
    alignas(void*) unsigned char m_Method[2 * sizeof(void*)] = {};
    bool m_IsMember = false;
    std::shared_ptr<void> m_Holder;
};

} // namespace orvex
