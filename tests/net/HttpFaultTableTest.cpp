// Every way a server or the wire can fail one request, against the project server's fault rules
// and a raw socket server for replies no HTTP server library would send. Each case must end the
// request once through its failure callback, leave nothing running or waiting, free the request,
// log one failure line and keep memory bounded.

#include <engine/web/CurlTransport.h>
#include <net/XHttpManager.h>
#include <net/records/NetRecords.h>
#include <support/NetFixture.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace orvex {
namespace {

using server::FaultRule;

// A loopback listener that reads each request's header block and then hands the connection to
// a behaviour, one connection at a time; the connection is closed when the behaviour returns.
class RawServer {
public:
    using Behaviour = std::function<void(int fd, const std::atomic<bool>& stop)>;

    explicit RawServer(Behaviour behaviour) : m_Behaviour(std::move(behaviour)) {
        m_Listen = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(m_Listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        if (::bind(m_Listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(m_Listen, 8) != 0)
            ADD_FAILURE() << "raw server could not listen";
        socklen_t len = sizeof addr;
        ::getsockname(m_Listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_Port = ntohs(addr.sin_port);
        m_Thread = std::thread([this] { Run(); });
    }
    ~RawServer() {
        m_Stop = true;
        m_Thread.join();
        ::close(m_Listen);
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_Port) + path;
    }
    int Connections() const { return m_Connections.load(); }

    // Writes all of text; false once the peer is gone.
    static bool Send(int fd, std::string_view text) {
        while (!text.empty()) {
            const ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            text.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    }
    // Waits until the peer closes or stop is set.
    static void WaitForClose(int fd, const std::atomic<bool>& stop) {
        char buf[4096];
        while (!stop) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0 && ::recv(fd, buf, sizeof buf, 0) <= 0) return;
        }
    }

private:
    void Run() {
        while (!m_Stop) {
            pollfd p{m_Listen, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int fd = ::accept(m_Listen, nullptr, nullptr);
            if (fd < 0) continue;
            ++m_Connections;
            ReadHead(fd);
            m_Behaviour(fd, m_Stop);
            ::close(fd);
        }
    }
    // Reads up to the end of the header block and the body its Content-Length announces.
    void ReadHead(int fd) {
        std::string in;
        char buf[4096];
        size_t end = std::string::npos;
        while ((end = in.find("\r\n\r\n")) == std::string::npos) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0) return;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return;
            in.append(buf, static_cast<size_t>(n));
        }
        size_t body = 0;
        for (const char* key : {"Content-Length: ", "content-length: "})
            if (size_t at = in.find(key); at != std::string::npos)
                body = std::strtoul(in.c_str() + at + std::strlen(key), nullptr, 10);
        while (in.size() < end + 4 + body) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0) return;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return;
            in.append(buf, static_cast<size_t>(n));
        }
    }

    Behaviour m_Behaviour;
    int m_Listen = -1;
    int m_Port = 0;
    std::atomic<bool> m_Stop{false};
    std::atomic<int> m_Connections{0};
    std::thread m_Thread;
};

long PeakRssKiB() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

class HttpFaultTableTest : public test::NetFixture {
protected:
    HttpFaultTableTest() {
        m_Http->RegisterHeader("userid", "u1001");
        m_Http->RegisterHeader("platform", "4");
        m_Http->RegisterHeader("dev", "3f9a0c");
        // Short guards so a stalled or silent server fails the request within about a second.
        m_Http->Settings().connectTimeoutSeconds = 2.0;
        m_Http->Settings().lowSpeedBytes = 1;
        m_Http->Settings().lowSpeedSeconds = 1;
        m_Http->Settings().maxOperationBytes = 1u << 20;
        m_Http->SetMaxRequestingCount(1);
    }
    std::string ErrorLines() const {
        std::string out;
        for (const auto& l : m_Log.Lines())
            if (l.level == LogLevel::Error) out += "\n  " + l.text;
        return out;
    }
};

TEST_F(HttpFaultTableTest, EveryFaultFailsOnceAndLeavesNothingBehind) {
    auto fault = [](auto change) {
        FaultRule f;
        change(f);
        return f;
    };
    auto head = [](std::string_view extra) {
        return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + std::string(extra) +
               "\r\n";
    };
    // A port that was just free: nobody listens there.
    int closedPort = 0;
    {
        test::ProjectServerRunner other;
        closedPort = other.Server().Port();
    }
    struct Case {
        const char* name;
        std::optional<FaultRule> fault; // a project server operation with this rule
        RawServer::Behaviour raw;       // or a raw server with this behaviour
        std::string url;                // or this address
        const char* cause = "";         // fragment of the one error line
    };
    auto op = [](const char* name, FaultRule rule, const char* cause = "") {
        return Case{name, rule, {}, {}, cause};
    };
    auto raw = [](const char* name, RawServer::Behaviour behaviour, const char* cause = "") {
        return Case{name, std::nullopt, std::move(behaviour), {}, cause};
    };
    const std::vector<Case> cases = {
        Case{"server down",
             std::nullopt,
             {},
             "http://127.0.0.1:" + std::to_string(closedPort) + "/api",
             ""},
        op("status 500", fault([](FaultRule& f) { f.status = 500; })),
        op("non-envelope 200", fault([](FaultRule& f) { f.nonEnvelope = true; }),
           "Serialize error"),
        op("empty body", fault([](FaultRule& f) { f.body = std::string(); }), "empty"),
        op("state 5", fault([](FaultRule& f) { f.envelopeState = 5; }), "STATE_FORBIDDEN"),
        op("truncated body", fault([](FaultRule& f) { f.truncate = true; })),
        op("dropped", fault([](FaultRule& f) { f.drop = true; })),
        op("delay then 500", fault([](FaultRule& f) {
               f.delaySeconds = 0.2;
               f.status = 500;
           })),
        raw("closed before any reply", [](int, const std::atomic<bool>&) {}),
        raw(
            "silent after headers",
            [head](int fd, const std::atomic<bool>& stop) {
                if (RawServer::Send(fd, head("Content-Length: 100\r\n")))
                    RawServer::WaitForClose(fd, stop);
            },
            "too slow"),
        raw(
            "endless body",
            [head](int fd, const std::atomic<bool>& stop) {
                if (!RawServer::Send(fd, head("Transfer-Encoding: chunked\r\n"))) return;
                const std::string chunk = "4000\r\n" + std::string(0x4000, ' ') + "\r\n";
                while (!stop && RawServer::Send(fd, chunk)) {}
            },
            "size limit"),
        raw(
            "huge Content-Length",
            [head](int fd, const std::atomic<bool>& stop) {
                if (RawServer::Send(fd, head("Content-Length: 3221225472\r\n") + "{\"state\":0"))
                    RawServer::WaitForClose(fd, stop);
            },
            "size limit"),
        raw("chunked cut short",
            [head](int fd, const std::atomic<bool>&) {
                RawServer::Send(fd, head("Transfer-Encoding: chunked\r\n") +
                                        "10\r\n{\"state\":0,\"ext\"\r\n20\r\n{\"a\"");
            }),
        raw("reset mid body",
            [head](int fd, const std::atomic<bool>&) {
                RawServer::Send(fd, head("Content-Length: 1000\r\n") + "{\"state\":0,\"ext\":");
                linger l{1, 0}; // closing now sends a reset instead of a clean end
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
            }),
        raw(
            "redirect loop",
            [](int fd, const std::atomic<bool>&) {
                RawServer::Send(fd, "HTTP/1.1 302 Found\r\nLocation: /api\r\nContent-Length: "
                                    "0\r\n\r\n");
            },
            "redirect"),
    };

    const long rssBefore = PeakRssKiB();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_Server.Server().ClearFaults();
        std::unique_ptr<RawServer> server;
        std::string url = c.url;
        if (c.fault) {
            m_Server.Server().SetFault("QueryGeologyPredict", *c.fault);
            url = m_Http->GetUrlWithOperation("QueryGeologyPredict");
        } else if (c.raw) {
            server = std::make_unique<RawServer>(c.raw);
            url = server->Url("/api");
        }
        m_Http->RegisterProtocalType<QueryGeologyPredictResponse>(url);
        m_Log.Clear();
        int ok = 0;
        int failed = 0;
        std::weak_ptr<XHttpRequest> request = m_Http->Post(
            url, QueryGeologyPredictRequest(102), [&](const Body&) { ++ok; }, [&] { ++failed; });
        ASSERT_TRUE(RunUntilNet([&] { return ok + failed > 0; }, 10.0));
        StepFrames(5);
        EXPECT_EQ(failed, 1);
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(m_Http->RequestingCount(), 0u);
        EXPECT_EQ(m_Http->WaitingCount(), 0u);
        EXPECT_EQ(m_Transport->InFlight(), 0u);
        EXPECT_TRUE(request.expired()) << "the finished request is still held";
        // The scheduler's one failure line, after at most two on what was wrong with the reply's
        // content (what could not be read, then that there is no response).
        EXPECT_EQ(m_Log.Count("Http request error : "), 1u) << ErrorLines();
        EXPECT_LE(m_Log.CountLevel(LogLevel::Error), 3u) << ErrorLines();
        EXPECT_GE(m_Log.Count(c.cause), 1u) << c.cause << ErrorLines();
        for (const auto& line : m_Log.Lines()) EXPECT_LE(line.text.size(), 2048u);
        if (server) {
            EXPECT_EQ(server->Connections(), 1) << "the request was sent again";
        }
        m_Http->UnregisterProtocalType(url);
    }
    // Nothing above may hold more than the 1 MiB reply cap at a time.
    EXPECT_LT(PeakRssKiB() - rssBefore, 64 * 1024);
    // The scheduler still works after every fault.
    m_Server.Server().ClearFaults();
    int ok = 0;
    m_Http->PostOperation("QueryYsyVideoList", QueryYsyVideoListRequest{},
                          [&](const Body&) { ++ok; });
    ASSERT_TRUE(RunUntilNet([&] { return ok == 1; }));
}

} // namespace
} // namespace orvex
