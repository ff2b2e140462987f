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
#include <vector>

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
// Every other form goes through the two above, so nothing allocated one way is freed another
// (the JSON reader allocates with the nothrow forms; a sanitizer checks that they match).
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    try {
        return operator new(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
    return operator new(n, std::nothrow);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { operator delete(p); }

namespace {

// Bytes allocated at the worst moment of f, above what was live before it.
template <class F>
long long PeakOf(F f) {
    g_Peak.store(g_Live.load());
    const long long before = g_Live.load();
    f();
    return g_Peak.load() - before;
}

// A viewer on the virtual clock whose log and commands go nowhere, past its first frames.
orvex3d_viewer* QuietViewer() {
    const char* keys[] = {"clock"};
    const char* values[] = {"virtual"};
    orvex3d_viewer* v = orvex3d_viewer_create(keys, values, 1);
    if (!v) return nullptr;
    orvex3d_viewer_set_log_callback(
        v, [](void*, int, const char*) {}, nullptr);
    orvex3d_viewer_set_command_callback(
        v, [](void*, const char*) {}, nullptr);
    orvex3d_viewer_frame(v, 1.0 / 60);
    orvex3d_viewer_frame(v, 1.0 / 60);
    return v;
}

} // namespace

TEST(HostMemory, ALargeArgumentIsCopiedOnce) {
    orvex3d_viewer* v = QuietViewer();
    ASSERT_NE(v, nullptr);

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

// Frames of 1/60 s that outlast the time the JSON reader keeps its buffers for large texts
// after the last one (as long as released archives are kept, 3 s).
constexpr int kIdleFrames = 200;

// A large JSON text from the host: the reader's buffers for it (several bytes per byte of
// text) stay while such texts keep coming, so the next one allocates nothing for them, and go
// after a few idle seconds or at once when the host asks the viewer to trim.
TEST(HostMemory, LargeJsonTextBuffersStayWhileTheyComeAndGoWhenIdleOrTrimmed) {
    orvex3d_viewer* v = QuietViewer();
    ASSERT_NE(v, nullptr);

    constexpr long long kText = 10 * 1000 * 1000;
    // User data the readers refuse at its first field: read through, nothing of it is kept.
    const std::string message = R"(3#@{"userid":5,"filler":")" + std::string(kText, 'f') + R"("})";
    auto send = [&] {
        const long long before = g_Live.load();
        const long long peak = PeakOf([&] {
            orvex3d_viewer_execute_command(v, message.c_str());
            orvex3d_viewer_frame(v, 1.0 / 60);
        });
        return std::pair{peak, g_Live.load() - before};
    };

    const auto [firstPeak, firstKept] = send();
    EXPECT_GT(firstKept, kText * 2) << "the reader's buffers for the text are kept";
    // The next large text reuses them: only copies of the text are allocated (the argument
    // split off the message, and the reader's padded copy of it), where the first text's
    // buffers took about five bytes per byte more.
    const auto [secondPeak, secondKept] = send();
    EXPECT_LT(secondPeak, kText * 5 / 2) << "peak " << secondPeak << " (first " << firstPeak << ")";
    EXPECT_GT(firstPeak - secondPeak, kText * 2);
    EXPECT_LT(secondKept, 1 << 20);

    // A few idle seconds free them.
    long long live = g_Live.load();
    for (int i = 0; i < kIdleFrames; ++i) orvex3d_viewer_frame(v, 1.0 / 60);
    EXPECT_LT(g_Live.load() - live, -kText * 2) << "freed once idle";

    // A trim frees them at once.
    send();
    live = g_Live.load();
    orvex3d_viewer_trim_memory(v, 0);
    EXPECT_LT(g_Live.load() - live, -kText * 2) << "freed by the trim";
    orvex3d_viewer_destroy(v);
}

// Every code with a handler (and one without), each with a 10 MB argument of digits, of the
// separator over and over, and of bytes that are not text (invalid UTF-8, line breaks): no
// handler holds more than the argument's copy and a little more at any moment.
TEST(HostMemory, TenMegabyteArgumentsStayBoundedForEveryHandler) {
    orvex3d_viewer* v = QuietViewer();
    ASSERT_NE(v, nullptr);

    constexpr size_t kArgument = 10 * 1000 * 1000;
    std::string hostile;
    hostile.reserve(kArgument);
    const std::string unit = "\xff\n\xc0\x80#@\r\xe2\x80\xa8{\"";
    while (hostile.size() + unit.size() <= kArgument) hostile += unit;
    const std::vector<std::pair<const char*, std::string>> contents = {
        {"digits", std::string(kArgument, '7')},
        {"separators",
         [] {
             std::string s;
             s.reserve(kArgument);
             while (s.size() < kArgument) s += "#@";
             return s;
         }()},
        {"hostile bytes", hostile},
        // A record the readers accept, one field 10 MB long.
        {"user data", R"({"userid":")" + std::string(kArgument, 'u') + R"(","platform":5})"},
    };
    const char* codes[] = {"0",    "2",    "3",    "4",    "8",     "1000",  "1001", "1002",
                           "2000", "2001", "2002", "3000", "4000",  "6000",  "8000", "8001",
                           "8002", "8003", "9000", "9001", "10100", "10101", "10200"};
    for (const auto& [name, content] : contents) {
        for (const char* code : codes) {
            std::string message = std::string(code) + "#@" + content;
            const long long before = g_Live.load();
            const long long peak = PeakOf([&] {
                orvex3d_viewer_execute_command(v, message.c_str());
                orvex3d_viewer_frame(v, 1.0 / 60);
            });
            // The user data is read as a JSON record by three managers in turn: the reader's
            // index takes about five bytes per byte of text while it reads (and only then),
            // and a record that reads is stored by each of them.
            const bool record = std::string(code) == "3";
            EXPECT_LT(peak, static_cast<long long>(kArgument) * (record ? 24 : 3) / 2)
                << code << " with " << name << ": peak " << peak << " bytes";
            // Afterwards (once the JSON reader's buffers for large texts have gone idle) the
            // viewer keeps at most the argument itself: the idle request record of a state
            // change holds its last parameter until it is used again. A user data record that
            // reads is kept, as the host asked.
            for (int i = 0; i < kIdleFrames; ++i) orvex3d_viewer_frame(v, 1.0 / 60);
            if (!(record && std::string(name) == "user data"))
                EXPECT_LT(g_Live.load() - before, static_cast<long long>(kArgument) + (1 << 20))
                    << code << " with " << name << ": kept " << g_Live.load() - before << " bytes";
        }
    }
    orvex3d_viewer_destroy(v);
}
