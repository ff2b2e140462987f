// 2,000 operation POSTs through the scheduler against the local project server, next to a bare
// curl-multi loop with the same concurrency (4) and connection reuse. Client CPU is the main
// thread's CPU time (the server runs on threads of its own in this process).
#include <engine/core/Clock.h>
#include <engine/scene/World.h>
#include <engine/web/CurlTransport.h>
#include <net/XHttpManager.h>
#include <net/records/NetRecords.h>
#include <support/NetFixture.h>
#include <tools/server/ProjectServer.h>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <ctime>

namespace {

using namespace orvex;

// Each iteration posts the same operation 2,000 times with a plain curl-multi loop, then again
// through the scheduler, both against one server that stays up for the whole process. Both runs
// return thread CPU seconds, which are summed over the iterations and turned into per-request
// counters. The token for the bare loop is made beforehand, so its encryption is in neither
// figure.
constexpr int REQUESTS = 2000;
// Shared by both runs so that they stay comparable. REQUESTS must not be smaller, because the bare
// loop starts this many transfers before it checks the total.
constexpr int CONCURRENCY = 4;

// Counts only the calling thread, so time spent blocked in a poll adds nothing. Both readings of
// an interval must come from the same thread.
double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Starts serving on construction and aborts if it cannot, so a constructed instance is ready to
// give its base URL.
struct Server {
    server::ProjectServer server;
    Server()
        : server([] {
              server::ProjectServerOptions o;
              o.dataDir = test::SampleServerDataDir();
              o.privateKeyPem = test::SampleKeyPair().privatePem;
              return o;
          }()) {
        std::string error;
        if (!server.Start(error)) std::abort();
    }
};

// Encrypts the same three fields that the scheduler run registers as headers, with the public half
// of the server's key pair.
std::string Token() {
    std::string out, error;
    auto key = RsaKey::FromPublicPem(test::SampleKeyPair().publicPem, error);
    key->Encrypt("userid=u1001&platform=4&dev=bench", out, error);
    return out;
}

// Seconds of main-thread CPU for the whole run through the scheduler.
[[gnu::noinline]] double RunScheduler(const std::string& base) {
    VirtualClock clock;
    World world(&clock);
    CurlTransport* transport = CurlTransport::Install(world);
    XHttpManager* http = XHttpManager::Initialize();
    http->SetMaxRequestingCount(CONCURRENCY);
    http->SetUrlPrefix(base);
    http->SetRSAPublicKey(test::SampleKeyPair().publicPem);
    http->RegisterHeader("userid", "u1001");
    http->RegisterHeader("platform", "4");
    http->RegisterHeader("dev", "bench");
    const std::string url = http->GetUrlWithOperation("QueryGeologyPredict");
    http->RegisterProtocalType<QueryGeologyPredictResponse>(url);
    int done = 0, failed = 0;
    // Setup stays outside the interval; queueing all the posts and running the frames that
    // complete them is inside.
    const double start = ThreadCpuSeconds();
    for (int i = 0; i < REQUESTS; ++i)
        http->Post(
            url, QueryGeologyPredictRequest(102), [&](const Body&) { ++done; }, [&] { ++failed; });
    // The callbacks hold references to the two counters, so the loop runs until every post has
    // reported one way or the other.
    while (done + failed < REQUESTS) {
        transport->WaitForActivity(1);
        clock.Advance(1.0 / 60);
        world.Frame(1.0 / 60);
    }
    const double cpu = ThreadCpuSeconds() - start;
    // A single failure ends the process, so a returned figure covers 2,000 successful posts.
    if (failed) std::abort();
    return cpu;
}

size_t Discard(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<std::string*>(user);
    sink->assign(data, size * count); // keep only the last chunk: the bare loop reads nothing
    // libcurl fails the transfer if the returned count differs from what it passed in.
    return size * count;
}

[[gnu::noinline]] double RunBare(const std::string& base, const std::string& token) {
    const std::string url = base + "?op=QueryGeologyPredict";
    const std::string body = R"({"project_build_id_union":102})";
    CURLM* multi = curl_multi_init();
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, ("Token-Tavrel: " + token).c_str());
    headers = curl_slist_append(headers, "Content-Type: text/plain; charset=utf-8");
    // A header name with no value makes libcurl leave that header out.
    headers = curl_slist_append(headers, "Expect:");
    std::string sink;
    CURL* easy[CONCURRENCY];
    int started = 0, finished = 0;
    auto start = [&](CURL* h) {
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        // An empty string turns proxies off, including any set in the environment.
        curl_easy_setopt(h, CURLOPT_PROXY, "");
        // libcurl keeps this pointer without copying, so the body must outlive the transfers.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Discard);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
        curl_multi_add_handle(multi, h);
        ++started;
    };
    const double t0 = ThreadCpuSeconds();
    for (auto& h : easy) {
        h = curl_easy_init();
        start(h);
    }
    while (finished < REQUESTS) {
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
            if (m->msg != CURLMSG_DONE) continue;
            // Taken before the removal below, which invalidates the message.
            CURL* h = m->easy_handle;
            curl_multi_remove_handle(multi, h);
            ++finished;
            // Reuses the finished handle. Four starts up front plus one for each of the first
            // 1,996 completions make 2,000; the last four start nothing.
            if (started < REQUESTS) start(h);
        }
        if (finished < REQUESTS) curl_multi_poll(multi, nullptr, 0, 1, nullptr);
    }
    const double cpu = ThreadCpuSeconds() - t0;
    for (auto& h : easy) curl_easy_cleanup(h);
    curl_slist_free_all(headers);
    curl_multi_cleanup(multi);
    return cpu;
}

void BM_OperationPosts(benchmark::State& state) {
    static Server s;
    const std::string base = s.server.BaseUrl();
    const std::string token = Token();
    double bare = 0, scheduler = 0;
    for (auto _ : state) {
        bare += RunBare(base, token);
        scheduler += RunScheduler(base);
    }
    // With 3 iterations this is 6,000 requests per side, so 0.6 s of CPU would show as 100
    // microseconds each.
    const double n = static_cast<double>(state.iterations()) * REQUESTS;
    state.counters["bare_cpu_us_per_request"] = bare / n * 1e6;
    state.counters["scheduler_cpu_us_per_request"] = scheduler / n * 1e6;
    state.counters["ratio_scheduler_vs_bare"] = scheduler / bare; // goal: at most 1.15
}
BENCHMARK(BM_OperationPosts)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
