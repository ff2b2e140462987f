// Peak heap use while the viewer handles one host command with a large argument. Every
// allocation is counted by a global operator new, so this file is its own test program.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <malloc.h>
#include <new>
#include <orvex3d/orvex3d.h>
#include <string>

namespace {
std::atomic<long long> g_Live{0};
std::atomic<long long> g_Peak{0};

void Count(long long delta) {
    long long now = g_Live.fetch_add(delta, std::memory_order_relaxed) + delta;
    long long peak = g_Peak.load(std::memory_order_relaxed);
    while (now > peak && !g_Peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {}
}
} // namespace

void* operator new(size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    Count(static_cast<long long>(malloc_usable_size(p)));
    return p;
}
void operator delete(void* p) noexcept {
    if (!p) return;
    Count(-static_cast<long long>(malloc_usable_size(p)));
    std::free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }

namespace {

// Bytes allocated at the worst moment of f, above what was live before it.
template <class F>
long long PeakOf(F f) {
    g_Peak.store(g_Live.load());
    const long long before = g_Live.load();
    f();
    return g_Peak.load() - before;
}

} // namespace

TEST(HostMemory, ALargeArgumentIsCopiedOnce) {
    const char* keys[] = {"clock"};
    const char* values[] = {"virtual"};
    orvex3d_viewer* v = orvex3d_viewer_create(keys, values, 1);
    ASSERT_NE(v, nullptr);
    orvex3d_viewer_set_log_callback(
        v, [](void*, int, const char*) {}, nullptr);
    orvex3d_viewer_set_command_callback(
        v, [](void*, const char*) {}, nullptr);
    orvex3d_viewer_frame(v, 1.0 / 60);
    orvex3d_viewer_frame(v, 1.0 / 60);

    constexpr long long kArgument = 10 * 1000 * 1000;
    // Commands whose handler reads the argument, one that forwards it in an event, and a server
    // address far too long to be one (refused): one copy of it (the split-off data) at most.
    for (const char* code : {"0", "1002", "10101", "2001", "1001"}) {
        std::string message = std::string(code) + "#@" + std::string(kArgument, '9');
        long long peak = PeakOf([&] { orvex3d_viewer_execute_command(v, message.c_str()); });
        EXPECT_LT(peak, kArgument * 3 / 2) << code << ": peak " << peak << " bytes";
    }
    orvex3d_viewer_destroy(v);
}
