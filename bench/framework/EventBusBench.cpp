// Sending one event to three handlers through the bus, next to a plain loop over three
// std::function objects doing the same work. Goals: the bus allocates nothing per send in the
// steady state, and costs at most 2x the plain loop ("ratio_to_plain_loop" counter).
#include <framework/QMsg.h>
#include <framework/XFramework.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <new>
#include <vector>

namespace {
std::atomic<size_t> g_Allocations{0};
}

// Counts every allocation of the process; the replaced pair keeps new and delete matched.
void* operator new(size_t size) {
    g_Allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); } // NOLINT
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {
using namespace orvex;

int64_t g_Sink = 0;

class Handler : public QMonoBehaviour {
    ORVEX_COMPONENT_NOCLONE(Handler)
public:
    void OnEvt(int32_t id, QMsg& msg) {
        const int32_t* v = msg.Body.AsInt32();
        g_Sink += id + (v ? *v : 0);
    }
};

double g_PlainNsPerOp = 0;

void BM_PlainLoopThreeFunctions(benchmark::State& state) {
    std::function<void(int32_t, int32_t)> fns[3];
    for (auto& f : fns) f = [](int32_t id, int32_t v) { g_Sink += id + v; };
    int32_t v = 0;
    for (auto _ : state) {
        ++v;
        for (auto& f : fns) f(2000, v);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(g_Sink);
}
BENCHMARK(BM_PlainLoopThreeFunctions);

void BM_SendEventThreeHandlers(benchmark::State& state) {
    World world;
    XFramework* fw = XFramework::Create();
    for (int i = 0; i < 3; ++i)
        world.CreateNode("H" + std::to_string(i))
            ->AddComponent<Handler>()
            ->RegisterEvent<&Handler::OnEvt>(QEventID::SetServerUrl);
    int32_t v = 0;
    fw->SendEvent(QEventID::SetServerUrl, Body(v)); // warm the pool
    size_t before = g_Allocations.load();
    for (auto _ : state) {
        ++v;
        fw->SendEvent(QEventID::SetServerUrl, Body(v));
        benchmark::ClobberMemory();
    }
    size_t allocations = g_Allocations.load() - before;
    state.counters["allocations_per_send"] = benchmark::Counter(
        static_cast<double>(allocations) / static_cast<double>(state.iterations()));
    benchmark::DoNotOptimize(g_Sink);
}
BENCHMARK(BM_SendEventThreeHandlers);

// Measures both in one run and reports the ratio, so machine noise affects both sides alike:
// the two sides alternate in short blocks, and each side's figure is the median of its blocks,
// so a block the scheduler interrupted (another process on the core) counts for neither.
void BM_Ratio(benchmark::State& state) {
    World world;
    XFramework* fw = XFramework::Create();
    for (int i = 0; i < 3; ++i)
        world.CreateNode("H" + std::to_string(i))
            ->AddComponent<Handler>()
            ->RegisterEvent<&Handler::OnEvt>(QEventID::SetServerUrl);
    std::function<void(int32_t, int32_t)> fns[3];
    for (auto& f : fns) f = [](int32_t id, int32_t v) { g_Sink += id + v; };
    constexpr int kBlocks = 200;
    constexpr int kRounds = 2000; // per block: about 10-30 us, well inside a time slice
    std::vector<double> busNs, plainNs;
    busNs.reserve(kBlocks * 8);
    plainNs.reserve(kBlocks * 8);
    for (auto _ : state) {
        for (int b = 0; b < kBlocks; ++b) {
            auto t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < kRounds; ++i) {
                for (auto& f : fns) f(2000, i);
                benchmark::ClobberMemory();
            }
            auto t1 = std::chrono::steady_clock::now();
            for (int i = 0; i < kRounds; ++i) {
                fw->SendEvent(QEventID::SetServerUrl, Body(i));
                benchmark::ClobberMemory();
            }
            auto t2 = std::chrono::steady_clock::now();
            plainNs.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / kRounds);
            busNs.push_back(std::chrono::duration<double, std::nano>(t2 - t1).count() / kRounds);
        }
    }
    auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const double bus = median(busNs), plain = median(plainNs);
    state.counters["plain_ns_per_op"] = plain;
    state.counters["bus_ns_per_op"] = bus;
    state.counters["ratio_to_plain_loop"] = bus / plain;
    (void)g_PlainNsPerOp;
}
BENCHMARK(BM_Ratio)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

// Breakdown of a send: the walk over the three handlers alone, and one message through the pool.
namespace {
void BM_FireOnly(benchmark::State& state) {
    World world;
    XFramework::Create();
    std::vector<Handler*> hs;
    for (int i = 0; i < 3; ++i) hs.push_back(world.CreateNode("H")->AddComponent<Handler>());
    ListenerWrap wrap;
    for (auto* h : hs) wrap.Add(OnEvent::Bind<&Handler::OnEvt>(h));
    QMsg msg;
    int32_t v = 0;
    msg.Body = Body(++v);
    for (auto _ : state) {
        wrap.Fire(2000, msg);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FireOnly);
void BM_AllocRecycleOnly(benchmark::State& state) {
    World world;
    int32_t v = 0;
    for (auto _ : state) {
        auto m = QMsg::Allocate(QEventID::SetServerUrl, Body(++v), 0);
        SafeObjectPool<QMsg>::Instance().Recycle(std::move(m));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_AllocRecycleOnly);
} // namespace
BENCHMARK_MAIN();
