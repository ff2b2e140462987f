// Every way a server or the wire can fail one request, against the project server's fault rules
// and a raw socket server for replies no HTTP server library would send. Each case must end the
// request once through its failure callback, leave nothing running or waiting, free the request,
// log one failure line and keep memory bounded.

#include <engine/core/Str.h>
#include <engine/web/CurlTransport.h>
#include <net/XHttpManager.h>
#include <net/records/NetRecords.h>
#include <support/NetFixture.h>

#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <zlib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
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

    // With readHead off the behaviour gets the connection untouched (a TLS handshake first).
    explicit RawServer(Behaviour behaviour, bool readHead = true)
        : m_Behaviour(std::move(behaviour)), m_ReadHead(readHead) {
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
    // The header block of the first request received.
    std::string FirstHead() const {
        std::lock_guard lock(m_HeadMutex);
        return m_FirstHead;
    }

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
            if (m_ReadHead) ReadHead(fd);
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
        {
            std::lock_guard lock(m_HeadMutex);
            if (m_FirstHead.empty()) m_FirstHead = in.substr(0, end);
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
    bool m_ReadHead = true;
    int m_Listen = -1;
    int m_Port = 0;
    std::atomic<bool> m_Stop{false};
    std::atomic<int> m_Connections{0};
    mutable std::mutex m_HeadMutex;
    std::string m_FirstHead;
    std::thread m_Thread;
};

// A self-signed certificate made at test time, for the loopback TLS server. The subject
// alternative name decides which host it is valid for.
struct TestCert {
    std::string certPem;
    std::string keyPem;
};

TestCert MakeCert(const char* commonName, const char* altName) {
    TestCert out;
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* x = X509_new();
    X509_set_version(x, 2);
    static long serial = 1;
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial++);
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 24 * 3600);
    X509_set_pubkey(x, key);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509_set_issuer_name(x, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
    const std::pair<int, const char*> extensions[] = {
        {NID_basic_constraints, "critical,CA:TRUE"},
        {NID_subject_alt_name, altName},
    };
    for (const auto& [nid, value] : extensions) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        X509_add_ext(x, ext, -1);
        X509_EXTENSION_free(ext);
    }
    X509_sign(x, key, EVP_sha256());
    auto text = [](BIO* bio) {
        char* data = nullptr;
        const long n = BIO_get_mem_data(bio, &data);
        std::string s(data, static_cast<size_t>(n));
        BIO_free(bio);
        return s;
    };
    BIO* certBio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(certBio, x);
    out.certPem = text(certBio);
    BIO* keyBio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(keyBio, key, nullptr, nullptr, 0, nullptr, nullptr);
    out.keyPem = text(keyBio);
    X509_free(x);
    EVP_PKEY_free(key);
    return out;
}

// The certificates of the TLS rows, made once per process. The transport trusts only
// `trusted` and `wrongHost` (its certificate file holds both).
struct TestCerts {
    TestCert trusted = MakeCert("Orvex3D loopback", "IP:127.0.0.1");
    TestCert untrusted = MakeCert("Orvex3D stranger", "IP:127.0.0.1");
    TestCert wrongHost = MakeCert("Orvex3D elsewhere", "DNS:elsewhere.invalid");
    std::string caFile;
    TestCerts() {
        caFile = (std::filesystem::temp_directory_path() /
                  ("orvex-http-fault-ca-" + std::to_string(::getpid()) + ".pem"))
                     .string();
        std::ofstream(caFile) << trusted.certPem << wrongHost.certPem;
    }
    ~TestCerts() { std::remove(caFile.c_str()); }
};

const TestCerts& Certs() {
    static const TestCerts certs;
    return certs;
}

// A loopback HTTPS listener: one connection at a time, TLS handshake, then one reply (a
// success envelope) to the request. A handshake the client refuses ends the connection.
class TlsServer {
public:
    explicit TlsServer(const TestCert& cert) {
        m_Ctx = SSL_CTX_new(TLS_server_method());
        BIO* certBio = BIO_new_mem_buf(cert.certPem.data(), static_cast<int>(cert.certPem.size()));
        X509* x = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
        BIO_free(certBio);
        BIO* keyBio = BIO_new_mem_buf(cert.keyPem.data(), static_cast<int>(cert.keyPem.size()));
        EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
        BIO_free(keyBio);
        if (SSL_CTX_use_certificate(m_Ctx, x) != 1 || SSL_CTX_use_PrivateKey(m_Ctx, key) != 1)
            ADD_FAILURE() << "TLS server has no certificate";
        X509_free(x);
        EVP_PKEY_free(key);
        m_Server = std::make_unique<RawServer>(
            [this](int fd, const std::atomic<bool>&) { Serve(fd); }, /*readHead=*/false);
    }
    ~TlsServer() {
        m_Server.reset();
        SSL_CTX_free(m_Ctx);
    }
    std::string Url(const std::string& path) const {
        std::string url = m_Server->Url(path);
        return "https" + url.substr(4);
    }
    int Connections() const { return m_Server->Connections(); }
    // Requests received over an established TLS session.
    int Requests() const { return m_Requests.load(); }

private:
    void Serve(int fd) {
        timeval tv{2, 0}; // a client that stalls the handshake cannot hold the server
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        SSL* ssl = SSL_new(m_Ctx);
        SSL_set_fd(ssl, fd);
        // A client refusing the certificate may still finish the handshake (it checks the host
        // name after it) but sends no request.
        if (SSL_accept(ssl) == 1) {
            std::string in;
            char buf[4096];
            while (in.find("\r\n\r\n") == std::string::npos) {
                const int n = SSL_read(ssl, buf, sizeof buf);
                if (n <= 0) break;
                in.append(buf, static_cast<size_t>(n));
            }
            if (in.find("\r\n\r\n") == std::string::npos) {
                SSL_free(ssl);
                ERR_clear_error();
                return;
            }
            ++m_Requests;
            const std::string body = R"({"state":0,"message":"ok"})";
            const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                      "Connection: close\r\nContent-Length: " +
                                      std::to_string(body.size()) + "\r\n\r\n" + body;
            SSL_write(ssl, reply.data(), static_cast<int>(reply.size()));
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
        ERR_clear_error();
    }

    SSL_CTX* m_Ctx = nullptr;
    std::atomic<int> m_Requests{0};
    std::unique_ptr<RawServer> m_Server;
};

// A gzip stream of `bytes` zero bytes: a few kilobytes that would inflate past any reply cap.
std::string GzipBomb(size_t bytes) {
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    const std::vector<unsigned char> zeros(1u << 20, 0);
    std::string out;
    unsigned char buf[1u << 14];
    for (size_t left = bytes; left > 0 || z.avail_in > 0;) {
        if (z.avail_in == 0) {
            const size_t n = std::min(left, zeros.size());
            z.next_in = const_cast<unsigned char*>(zeros.data());
            z.avail_in = static_cast<uInt>(n);
            left -= n;
        }
        do {
            z.next_out = buf;
            z.avail_out = sizeof buf;
            deflate(&z, left == 0 ? Z_FINISH : Z_NO_FLUSH);
            out.append(reinterpret_cast<char*>(buf), sizeof buf - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
}

long PeakRssKiB() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

class HttpFaultTableTest : public test::NetFixture {
protected:
    HttpFaultTableTest() {
        // Trusts the test certificates only, so the TLS rows need no system store.
        CurlTransportSettings settings;
        settings.caInfo = Certs().caFile;
        m_Transport = CurlTransport::Install(world(), settings);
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
        const TestCert* tls = nullptr;  // or a TLS server with this certificate
        // The device reports no network when the request's turn comes: the request is dropped
        // without a callback, and goes through once the network is back.
        bool offline = false;
    };
    auto op = [](const char* name, FaultRule rule, const char* cause = "") {
        return Case{name, rule, {}, {}, cause};
    };
    auto raw = [](const char* name, RawServer::Behaviour behaviour, const char* cause = "") {
        return Case{name, std::nullopt, std::move(behaviour), {}, cause};
    };
    auto tls = [](const char* name, const TestCert& cert, const char* cause) {
        return Case{name, std::nullopt, {}, {}, cause, &cert};
    };
    // 64 MiB of zeros in about 64 KiB: inflated, it would pass the 1 MiB reply cap many times.
    const std::string bomb = GzipBomb(64u << 20);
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
        // The transport asks for no encoding (checked on every raw row below). A content
        // encoding sent anyway is not inflated: the compressed bytes arrive and are no envelope.
        raw(
            "compressed bomb, gzip content encoding",
            [head, &bomb](int fd, const std::atomic<bool>&) {
                RawServer::Send(fd, head("Content-Encoding: gzip\r\nContent-Length: " +
                                         std::to_string(bomb.size()) + "\r\n") +
                                        bomb);
            },
            "Serialize error"),
        // A compressed transfer encoding is inflated by libcurl although nobody asked for it;
        // the reply cap counts the inflated bytes and stops it.
        raw(
            "compressed bomb, gzip transfer encoding",
            [head, &bomb](int fd, const std::atomic<bool>&) {
                char size[32];
                std::snprintf(size, sizeof size, "%zx\r\n", bomb.size());
                RawServer::Send(fd, head("Transfer-Encoding: gzip, chunked\r\n") + size + bomb +
                                        "\r\n0\r\n\r\n");
            },
            "size limit"),
        tls("https, certificate nobody trusts", Certs().untrusted, "certificate"),
        tls("https, certificate for another host", Certs().wrongHost, "host name"),
        Case{"offline", std::nullopt, {}, {}, "", nullptr, true},
    };
    int networkGone = 0;
    m_Http->SetOnNetworkNotAvailable([&] { ++networkGone; });

    const long rssBefore = PeakRssKiB();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_Server.Server().ClearFaults();
        std::unique_ptr<RawServer> server;
        std::unique_ptr<TlsServer> tlsServer;
        std::string url = c.url;
        if (c.fault) {
            m_Server.Server().SetFault("QueryGeologyPredict", *c.fault);
            url = m_Http->GetUrlWithOperation("QueryGeologyPredict");
        } else if (c.raw) {
            server = std::make_unique<RawServer>(c.raw);
            url = server->Url("/api");
        } else if (c.tls) {
            tlsServer = std::make_unique<TlsServer>(*c.tls);
            url = tlsServer->Url("/api");
        } else if (url.empty()) {
            url = m_Http->GetUrlWithOperation("QueryGeologyPredict");
        }
        m_Http->RegisterProtocalType<QueryGeologyPredictResponse>(url);
        m_Log.Clear();
        int ok = 0;
        int failed = 0;
        if (c.offline) {
            // Dropped before anything is sent: the network callback runs, the request's never.
            const size_t served = m_Server.Server().OperationCount("QueryGeologyPredict");
            m_Reachability->Set(false);
            std::weak_ptr<XHttpRequest> dropped = m_Http->Post(
                url, QueryGeologyPredictRequest(102), [&](const Body&) { ++ok; },
                [&] { ++failed; });
            StepFrames(5);
            EXPECT_EQ(networkGone, 1);
            EXPECT_EQ(ok + failed, 0);
            EXPECT_EQ(m_Http->RequestingCount() + m_Http->WaitingCount(), 0u);
            EXPECT_EQ(m_Transport->InFlight(), 0u);
            EXPECT_TRUE(dropped.expired());
            EXPECT_EQ(m_Server.Server().OperationCount("QueryGeologyPredict"), served);
            // The network is back: the same request goes through, once.
            m_Reachability->Set(true);
            std::weak_ptr<XHttpRequest> again = m_Http->Post(
                url, QueryGeologyPredictRequest(102), [&](const Body&) { ++ok; },
                [&] { ++failed; });
            ASSERT_TRUE(RunUntilNet([&] { return ok + failed > 0; }, 10.0));
            StepFrames(5);
            EXPECT_EQ(ok, 1);
            EXPECT_EQ(failed, 0);
            EXPECT_EQ(networkGone, 1);
            EXPECT_EQ(m_Http->RequestingCount() + m_Http->WaitingCount(), 0u);
            EXPECT_EQ(m_Transport->InFlight(), 0u);
            EXPECT_TRUE(again.expired());
            EXPECT_EQ(m_Server.Server().OperationCount("QueryGeologyPredict"), served + 1);
            m_Http->UnregisterProtocalType(url);
            continue;
        }
        std::weak_ptr<XHttpRequest> request = m_Http->Post(
            url, QueryGeologyPredictRequest(102), [&](const Body&) { ++ok; }, [&] { ++failed; });
        // A watchdog only: libcurl's stall guard averages the speed over several seconds, so a
        // server that falls silent is given up after up to about 7 s here, not the 1 s set.
        ASSERT_TRUE(RunUntilNet([&] { return ok + failed > 0; }, 30.0));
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
            EXPECT_EQ(ToLowerAscii(server->FirstHead()).find("accept-encoding"), std::string::npos)
                << server->FirstHead();
        }
        if (tlsServer) {
            EXPECT_EQ(tlsServer->Connections(), 1) << "the request was sent again";
            EXPECT_EQ(tlsServer->Requests(), 0) << "the client accepted the certificate";
        }
        m_Http->UnregisterProtocalType(url);
    }
    EXPECT_EQ(networkGone, 1);
    // Nothing above may hold more than the 1 MiB reply cap at a time.
    EXPECT_LT(PeakRssKiB() - rssBefore, 64 * 1024);
    // The scheduler still works after every fault, over https too with a certificate that is
    // trusted and names the host (so the TLS rows failed on their certificates alone).
    m_Server.Server().ClearFaults();
    int ok = 0;
    m_Http->PostOperation("QueryYsyVideoList", QueryYsyVideoListRequest{},
                          [&](const Body&) { ++ok; });
    ASSERT_TRUE(RunUntilNet([&] { return ok == 1; }));
    TlsServer good(Certs().trusted);
    m_Http->Post(good.Url("/api"), QueryGeologyPredictRequest(102), [&](const Body&) { ++ok; });
    ASSERT_TRUE(RunUntilNet([&] { return ok == 2; }, 10.0)) << ErrorLines();
    EXPECT_EQ(good.Requests(), 1);
}

// Stopping the scheduler with requests running and waiting, and calling it again from inside
// its callbacks. A stopped request never calls back; every other one calls back exactly once,
// in order; afterwards nothing runs, waits or is held, and the next request goes through.
TEST_F(HttpFaultTableTest, StopsAndCallsFromCallbacksLeaveNothingBehind) {
    // "A" fails (HTTP 500) at once; every other request succeeds, after a delay in the rows
    // that act on running requests, so those are still on the wire when the row acts.
    FaultRule fail;
    fail.status = 500;
    FaultRule slow;
    slow.delaySeconds = 1.0;

    struct Script {
        explicit Script(XHttpManager* h) : http(h) {}
        XHttpManager* http;
        std::string events; // "A!" failed, "Bok" succeeded, in the order they ran
        std::map<char, std::weak_ptr<XHttpRequest>> requests;
        std::map<char, std::function<void()>> inside; // runs in that request's callback
        std::function<void()> onNetwork;
        int network = 0;
        void Post(char id) {
            auto done = [this, id](bool ok) {
                events += std::string(events.empty() ? "" : " ") + id + (ok ? "ok" : "!");
                if (auto it = inside.find(id); it != inside.end()) it->second();
            };
            XHttpSuccessCallback ok([done](const Body&) { done(true); });
            XHttpFailedCallback failed([done] { done(false); });
            requests[id] = id == 'A'
                               ? http->PostOperation("QueryGeologyPredict",
                                                     QueryGeologyPredictRequest(102), ok, failed)
                               : http->PostOperation("QueryYsyVideoList",
                                                     QueryYsyVideoListRequest{}, ok, failed);
        }
        void Stop(char id) { http->StopRequest(requests[id].lock()); }
    };
    struct Row {
        const char* name;
        int limit;
        const char* post; // posted at once, in this order
        // Set up before posting (actions inside callbacks); then, once `onWire` requests have
        // reached the server, `act` runs.
        std::function<void(Script&)> setup;
        size_t onWire;
        std::function<void(Script&)> act;
        const char* events;
        int network = 0; // network callbacks expected
    };
    auto offline = [this] { m_Reachability->Set(false); };
    const Row rows[] = {
        {"stop all, two running and two waiting", 2, "BCDE", nullptr, 2,
         [](Script& s) { s.http->StopAllRequest(); }, ""},
        {"reset, two running and two waiting", 2, "BCDE", nullptr, 2,
         [](Script& s) { s.http->Reset(); }, ""},
        // The next start finds no network: every running and waiting request goes, silently.
        {"network gone, two running and two waiting", 2, "BCDE", nullptr, 2,
         [&](Script& s) {
             offline();
             s.http->SetMaxRequestingCount(3);
             s.Post('F');
         },
         "", 1},
        {"stop one running and one waiting", 2, "BCDE", nullptr, 2,
         [](Script& s) {
             s.Stop('B');
             s.Stop('D');
         },
         "Cok Eok"},
        {"failure callback stops all", 1, "ABC",
         [](Script& s) { s.inside['A'] = [&s] { s.http->StopAllRequest(); }; }, 0, nullptr, "A!"},
        {"failure callback resets", 1, "ABC",
         [](Script& s) { s.inside['A'] = [&s] { s.http->Reset(); }; }, 0, nullptr, "A!"},
        {"failure callback stops its own request", 1, "ABC",
         [](Script& s) { s.inside['A'] = [&s] { s.Stop('A'); }; }, 0, nullptr, "A! Bok Cok"},
        {"failure callback stops the next waiting", 1, "ABC",
         [](Script& s) { s.inside['A'] = [&s] { s.Stop('B'); }; }, 0, nullptr, "A! Cok"},
        {"failure callback posts another", 1, "ABC",
         [](Script& s) { s.inside['A'] = [&s] { s.Post('D'); }; }, 0, nullptr, "A! Bok Cok Dok"},
        {"success callback stops all", 1, "ABC",
         [](Script& s) { s.inside['B'] = [&s] { s.http->StopAllRequest(); }; }, 0, nullptr,
         "A! Bok"},
        // A request posted from the network callback is dropped with the rest; it must not
        // start (and find no network, and call back again) inside the callback.
        {"network callback posts another", 2, "",
         [](Script& s) {
             s.onNetwork = [&s] {
                 if (s.network < 10) s.Post(static_cast<char>('F' + s.network));
             };
         },
         0,
         [&](Script& s) {
             offline();
             s.Post('B');
         },
         "", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A reset forgets the headers and the network callback: set them again.
        if (m_Http->Headers().empty()) {
            m_Http->RegisterHeader("userid", "u1001");
            m_Http->RegisterHeader("platform", "4");
            m_Http->RegisterHeader("dev", "3f9a0c");
        }
        Script s(m_Http);
        m_Http->SetOnNetworkNotAvailable(nullptr);
        m_Http->SetOnNetworkNotAvailable([&s] {
            ++s.network;
            if (s.onNetwork) s.onNetwork();
        });
        m_Http->SetMaxRequestingCount(row.limit);
        m_Server.Server().ClearFaults();
        m_Server.Server().SetFault("QueryGeologyPredict", fail);
        if (row.act) m_Server.Server().SetFault("QueryYsyVideoList", slow);
        m_Log.Clear();
        if (row.setup) row.setup(s);
        const size_t before = m_Server.Server().TotalOperations();
        for (const char* id = row.post; *id; ++id) s.Post(*id);
        if (row.act) {
            ASSERT_TRUE(RunUntilNet(
                [&] { return m_Server.Server().TotalOperations() >= before + row.onWire; }, 10.0));
            row.act(s);
        }
        ASSERT_TRUE(RunUntilNet(
            [&] {
                return m_Http->RequestingCount() + m_Http->WaitingCount() == 0 &&
                       m_Transport->InFlight() == 0;
            },
            10.0));
        StepFrames(3);
        EXPECT_EQ(s.events, row.events);
        EXPECT_EQ(s.network, row.network);
        EXPECT_EQ(m_Http->RequestingCount() + m_Http->WaitingCount(), 0u);
        EXPECT_EQ(m_Transport->InFlight(), 0u);
        for (const auto& [id, request] : s.requests)
            EXPECT_TRUE(request.expired()) << id << " is still held";
        EXPECT_EQ(m_Log.Count("Http request error : "),
                  static_cast<size_t>(std::count(s.events.begin(), s.events.end(), '!')));
        m_Reachability->Set(true);
        m_Http->SetOnNetworkNotAvailable(nullptr);
        m_Http->SetOnNetworkNotAvailable({});
    }
    // The network is back and nothing is left over: the next request goes through.
    m_Server.Server().ClearFaults();
    Script s(m_Http);
    s.Post('Z');
    ASSERT_TRUE(RunUntilNet([&] { return !s.events.empty(); }, 10.0));
    EXPECT_EQ(s.events, "Zok");
}

} // namespace
} // namespace orvex
