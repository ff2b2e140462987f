#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace orvex {

// One pool per record class, a stack of idle instances: the most recently returned instance is
// handed out first. At most MaxCacheCount (12) idle instances are held; a record returned to a
// full pool is reset and dropped. A record class provides `bool IsRecycled` and
// `void OnRecycled()`, and a default constructor reachable by the pool.
//
// The pool belongs to the calling thread: each viewer runs on one thread, so pools need no lock.
template <class T>
class SafeObjectPool {
public:
    static SafeObjectPool& Instance() {
        // A plain pointer needs no per-access initialisation check, unlike a thread_local
        // object; this is on the path of every event sent. One pool per thread for the
        // thread's lifetime.
        static thread_local SafeObjectPool* pool = nullptr;
        if (!pool) [[unlikely]]
            pool = Create();
        return *pool;
    }

    std::shared_ptr<T> Allocate() {
        std::shared_ptr<T> t;
        if (!mCacheStack.empty()) {
            t = std::move(mCacheStack.back());
            mCacheStack.pop_back();
        } else {
            t = std::shared_ptr<T>(new T());
        }
        t->IsRecycled = false;
        return t;
    }

    bool Recycle(const std::shared_ptr<T>& t) { return Recycle(std::shared_ptr<T>(t)); }
    bool Recycle(std::shared_ptr<T>&& t) {
        if (!t) return false;
        if (t->IsRecycled) return false;
        if (mMaxCount > 0 && CurCount() >= mMaxCount) {
            t->OnRecycled();
            return false;
        }
        t->IsRecycled = true;
        t->OnRecycled();
        mCacheStack.push_back(std::move(t));
        return true;
    }

    int32_t CurCount() const { return static_cast<int32_t>(mCacheStack.size()); }
    int32_t MaxCacheCount() const { return mMaxCount; }
    void SetMaxCacheCount(int32_t count) {
        mMaxCount = count;
        if (count > 0)
            while (CurCount() > count) mCacheStack.pop_back();
    }
    // Drops every idle instance (tests start from an empty pool).
    void Clear() { mCacheStack.clear(); }

private:
    SafeObjectPool() { mCacheStack.reserve(12); }
    static SafeObjectPool* Create() {
        static thread_local std::unique_ptr<SafeObjectPool> owner(new SafeObjectPool());
        return owner.get();
    }
    std::vector<std::shared_ptr<T>> mCacheStack;
    int32_t mMaxCount = 12;
};

// Base of pooled records: Allocate takes from the pool, Recycle2Cache returns this instance.
template <class T>
class PooledRecord : public std::enable_shared_from_this<T> {
public:
    bool IsRecycled = false;
    virtual ~PooledRecord() = default;
    virtual void OnRecycled() {}
    bool Recycle2Cache() { return SafeObjectPool<T>::Instance().Recycle(this->shared_from_this()); }
};

} // namespace orvex
