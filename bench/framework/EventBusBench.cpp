// Sending one event to three handlers through the bus, next to a plain loop over three
// std::function objects doing the same work. Goals: the bus allocates nothing per send in the
// steady state, and costs at most 2x the plain loop ("ratio_to_plain_loop" counter).
#include <framework/QMsg.h>
#include <framework/XFramework.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>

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

// Measures both in one run and reports the ratio, so machine noise affects both sides alike.
void BM_Ratio(benchmark::State& state) {
    World world;
    XFramework* fw = XFramework::Create();
    for (int i = 0; i < 3; ++i)
        world.CreateNode("H" + std::to_string(i))
            ->AddComponent<Handler>()
            ->RegisterEvent<&Handler::OnEvt>(QEventID::SetServerUrl);
    std::function<void(int32_t, int32_t)> fns[3];
    for (auto& f : fns) f = [](int32_t id, int32_t v) { g_Sink += id + v; };
    constexpr int kRounds = 200000;
    double busNs = 0, plainNs = 0;
    for (auto _ : state) {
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
        plainNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        busNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    double ops = static_cast<double>(state.iterations()) * kRounds;
    state.counters["plain_ns_per_op"] = plainNs / ops;
    state.counters["bus_ns_per_op"] = busNs / ops;
    state.counters["ratio_to_plain_loop"] = busNs / plainNs;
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
