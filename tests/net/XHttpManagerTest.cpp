#include <engine/core/Str.h>
#include <engine/web/CurlTransport.h>
#include <framework/QMgrBehaviour.h>
#include <net/XHttpManager.h>
#include <net/records/NetRecords.h>
#include <support/NetFixture.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace orvex {
namespace {

using server::FaultRule;

// A fault rule with one or more settings changed.
template <class F>
FaultRule Fault(F change) {
    FaultRule f;
    change(f);
    return f;
}

class XHttpManagerTest : public test::NetFixture {
protected:
    void SetUser(const std::string& userid = "u1001") {
        m_Http->RegisterHeader("userid", userid);
        m_Http->RegisterHeader("platform", "4");
        m_Http->RegisterHeader("dev", "3f9a0c");
    }
    std::string Url(std::string_view op) { return m_Http->GetUrlWithOperation(op); }
    // An error line holding the fragment.
    bool LoggedError(std::string_view fragment) const {
        for (const auto& l : m_Log.Lines())
            if (l.level == LogLevel::Error && l.text.find(fragment) != std::string::npos)
                return true;
        return false;
    }
    bool Idle() { return m_Http->RequestingCount() == 0 && m_Http->WaitingCount() == 0; }

    int m_Succeeded = 0;
    int m_Failed = 0;
    Body m_Payload;
    XHttpSuccessCallback OnOk() {
        return [this](const Body& b) {
            ++m_Succeeded;
            m_Payload = b;
        };
    }
    XHttpFailedCallback OnFail() {
        return [this] { ++m_Failed; };
    }
};

TEST_F(XHttpManagerTest, TokenDecryptsToTheJoinedUserIdentity) {
    SetUser();
    m_Http->PostOperation("QueryYsyVideoList", QueryYsyVideoListRequest{}, OnOk(), OnFail());
    ASSERT_TRUE(RunUntilNet([&] { return m_Succeeded + m_Failed == 1; }));
    EXPECT_EQ(m_Succeeded, 1);
    EXPECT_EQ(m_Server.Server().LastTokenText(), "userid=u1001&platform=4&dev=3f9a0c");

    // The same token decrypted by the openssl command line, an outside peer.
    const std::string token = m_Server.Server().LastToken();
    std::string cipher;
    ASSERT_TRUE(Base64Decode(token, cipher));
    ASSERT_EQ(cipher.size(), 128u);
    const auto dir =
        std::filesystem::temp_directory_path() / ("orvex_pkeyutl_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "key.pem") << test::SampleKeyPair().privatePem;
    std::ofstream(dir / "token.bin", std::ios::binary) << cipher;
    const std::string cmd = "openssl pkeyutl -decrypt -inkey " + (dir / "key.pem").string() +
                            " -pkeyopt rsa_padding_mode:pkcs1 -in " + (dir / "token.bin").string() +
                            " -out " + (dir / "plain.txt").string();
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(dir / "plain.txt");
    std::string plain((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove_all(dir);
    EXPECT_EQ(plain, "userid=u1001&platform=4&dev=3f9a0c");
    // Nothing of the identity or the token reaches the log.
    for (const auto& line : m_Log.Lines()) {
        EXPECT_EQ(line.text.find("u1001"), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find(token.substr(0, 20)), std::string::npos) << line.text;
    }
}

TEST_F(XHttpManagerTest, TokenWithoutKeyIsPlainAndAnEmptyMapSendsNone) {
    m_Http->SetRSAPublicKey({});
    SetUser();
    XHttpRequestWithHeader probe("u", std::make_shared<XHttpHeaderMap>(m_Http->Headers()), {}, {});
    EXPECT_EQ(probe.BuildToken(), "userid=u1001&platform=4&dev=3f9a0c");
    // A value cannot forge another pair.
    XHttpHeaderMap forged{{"userid", "x&platform=1"}, {"dev", "a=b%"}};
    EXPECT_EQ(XHttpRequestWithHeader::JoinHeaders(forged), "userid=x%26platform%3D1&dev=a%3Db%25");

    m_Http->Reset(); // empties the header map: no token header at all
    m_Http->PostOperation("QueryYsyVideoList", QueryYsyVideoListRequest{}, OnOk(), OnFail());
    ASSERT_TRUE(RunUntilNet([&] { return m_Failed == 1; }));
    EXPECT_EQ(m_Server.Server().LastToken(), "");
    EXPECT_TRUE(
        m_Log.Contains(LogLevel::Error,
                       "Request failed! Http response state is STATE_FORBIDDEN : Access denied. " +
                           Url("QueryYsyVideoList")));
}

TEST_F(XHttpManagerTest, TokenFailuresAllGetTheSameForbiddenReply) {
    // An unknown user, then a token the server cannot decrypt (no key: plain text).
    SetUser("nobody");
    m_Http->PostOperation("QueryYsyVideoList", QueryYsyVideoListRequest{}, {}, OnFail());
    ASSERT_TRUE(RunUntilNet([&] { return m_Failed == 1; }));
    m_Http->SetRSAPublicKey({}); // the server cannot decrypt a plain token
    m_Http->PostOperation("QueryYsyVideoList", QueryYsyVideoListRequest{}, {}, OnFail());
    ASSERT_TRUE(RunUntilNet([&] { return m_Failed == 2; }));
    EXPECT_EQ(
        m_Log.Count("Request failed! Http response state is STATE_FORBIDDEN : Access denied. "),
        2u);
}

TEST_F(XHttpManagerTest, FifthRequestWaitsAndAllStartInOrder) {
    SetUser();
    FaultRule slow;
    slow.delaySeconds = 0.2;
    m_Server.Server().SetFault("QueryGeologyPredict", slow);
    std::vector<std::shared_ptr<XHttpRequest>> requests;
    std::vector<int> finished;
    bool fifthWaitingInCallback = false;
    for (int i = 0; i < 5; ++i) {
        requests.push_back(m_Http->PostOperation(
            "QueryGeologyPredict", QueryGeologyPredictRequest(102), [&, i](const Body&) {
                if (finished.empty())
                    fifthWaitingInCallback = requests[4]->State() == XHttpRequestState::Waiting;
                finished.push_back(i);
            }));
    }
    EXPECT_EQ(m_Http->RequestingCount(), 4u);
    EXPECT_EQ(m_Http->WaitingCount(), 1u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(requests[i]->State(), XHttpRequestState::Requesting);
    EXPECT_EQ(requests[4]->State(), XHttpRequestState::Waiting);
    ASSERT_TRUE(RunUntilNet([&] { return finished.size() == 5; }));
    EXPECT_TRUE(fifthWaitingInCallback);
    EXPECT_EQ(finished.back(), 4);
    EXPECT_TRUE(Idle());
}

TEST_F(XHttpManagerTest, StopSemantics) {
    SetUser();
    m_Http->SetMaxRequestingCount(1);
    FaultRule slow;
    slow.delaySeconds = 0.3;
    m_Server.Server().SetFault("QueryGeologyPredict", slow);
    auto a = m_Http->PostOperation("QueryGeologyPredict", QueryGeologyPredictRequest(102), OnOk(),
                                   OnFail());
    auto b = m_Http->PostOperation("QueryGeologyPredict", QueryGeologyPredictRequest(102), OnOk(),
                                   OnFail());
    auto c =
        m_Http->PostOperation("QueryYsyVideoList", QueryYsyVideoListRequest{}, OnOk(), OnFail());

    m_Http->StopRequest(b); // waiting: removed, nothing starts
    EXPECT_EQ(b->State(), XHttpRequestState::Dirty);
    EXPECT_EQ(m_Http->RequestingCount(), 1u);
    EXPECT_EQ(m_Http->WaitingCount(), 1u);
    EXPECT_EQ(c->State(), XHttpRequestState::Waiting);

    m_Http->StopRequest(a); // running: the next waiting one starts
    EXPECT_EQ(a->State(), XHttpRequestState::Dirty);
    EXPECT_EQ(c->State(), XHttpRequestState::Requesting);
    ASSERT_TRUE(RunUntilNet([&] { return Idle(); }));
    StepFrames(30);
    EXPECT_EQ(m_Succeeded, 1); // only c
    EXPECT_EQ(m_Failed, 0);

    m_Http->StopRequest(nullptr);
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "The request you want to stop is null!"));

    auto d = m_Http->PostOperation("QueryGeologyPredict", QueryGeologyPredictRequest(102), OnOk(),
                                   OnFail());
    auto e = m_Http->PostOperation("QueryGeologyPredict", QueryGeologyPredictRequest(102), OnOk(),
                                   OnFail());
    m_Http->StopAllRequest();
    EXPECT_TRUE(Idle());
    StepFrames(30);
    EXPECT_EQ(d->State(), XHttpRequestState::Dirty);
    EXPECT_EQ(e->State(), XHttpRequestState::Dirty);
    EXPECT_EQ(m_Succeeded, 1);
}

// A manager that keeps the requests it starts, as feature managers do.
class RequestingManager : public QMgrBehaviour {
    ORVEX_COMPONENT_NOCLONE(RequestingManager)
public:
    int32_t ManagerId() const override { return 99000; }
};

TEST_F(XHttpManagerTest, AManagerStopsTheRequestsItKeptAndNoOthers) {
    SetUser();
    m_Http->SetMaxRequestingCount(1);
    FaultRule slow;
    slow.delaySeconds = 0.3;
    m_Server.Server().SetFault("QueryGeologyPredict", slow);
    auto* manager = world().CreateNode("Manager")->AddComponent<RequestingManager>();
    auto running = m_Http->PostOperation("QueryGeologyPredict", QueryGeologyPredictRequest(102),
                                         OnOk(), OnFail());
    auto waiting = m_Http->PostOperation("QueryGeologyPredict", QueryGeologyPredictRequest(102),
                                         OnOk(), OnFail());
    auto other =
        m_Http->PostOperation("QueryYsyVideoList", QueryYsyVideoListRequest{}, OnOk(), OnFail());
    manager->m_ListXHttpRequest.push_back(running);
    manager->m_ListXHttpRequest.push_back(waiting);
    manager->m_ListXHttpRequest.push_back(nullptr);

    manager->StopAllHttpRequest();
    EXPECT_TRUE(manager->m_ListXHttpRequest.empty());
    EXPECT_EQ(running->State(), XHttpRequestState::Dirty);
    EXPECT_EQ(waiting->State(), XHttpRequestState::Dirty);
    EXPECT_EQ(other->State(), XHttpRequestState::Requesting); // took the freed slot
    ASSERT_TRUE(RunUntilNet([&] { return Idle(); }));
    StepFrames(30);
    EXPECT_EQ(m_Succeeded, 1); // only the request the manager did not keep
    EXPECT_EQ(m_Failed, 0);
}

TEST_F(XHttpManagerTest, UrlCallbacksRunBeforeTheRequestsOwn) {
    SetUser();
    const std::string url = Url("QueryProjectInfoProjectBuildRock");
    m_Http->RegisterProtocalType<QueryProjectInfoProjectBuildRockResponse>(url);
    std::vector<std::string> order;
    m_Http->RegisterSucceesCallback(url, [&](const Body& b) {
        order.push_back("url1");
        auto* r = b.As<QueryProjectInfoProjectBuildRockResponse>();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->result.size(), 2u);
        EXPECT_EQ(r->result.at(1).rock, "III");
    });
    m_Http->RegisterSucceesCallback(url, XHttpSuccessCallback());
    m_Http->RegisterSucceesCallback(url, [&](const Body&) {
        order.push_back("url2");
        // A request made from a callback queues behind; with the limit 1 it cannot start yet.
        m_Http->PostOperation("QueryYsyVideoList", QueryYsyVideoListRequest{},
                              [&](const Body&) { order.push_back("late"); });
    });
    m_Http->SetMaxRequestingCount(1);
    m_Http->Post(url, QueryProjectInfoProjectBuildRockRequest(102), [&](const Body&) {
        order.push_back("own");
        EXPECT_EQ(m_Http->WaitingCount(), 1u);
    });
    ASSERT_TRUE(RunUntilNet([&] { return order.size() == 4; }));
    EXPECT_EQ(order, (std::vector<std::string>{"url1", "url2", "own", "late"}));
    EXPECT_TRUE(
        m_Log.Contains(LogLevel::Error, "One of url request succees callback is lost! " + url));

    // Failure path: URL callbacks then the request's own.
    order.clear();
    m_Server.Server().SetFault("QueryProjectInfoProjectBuildRock",
                               Fault([](FaultRule& f) { f.status = 503; }));
    m_Http->RegisterFailedCallback(url, [&] { order.push_back("urlFail"); });
    m_Http->Post(url, QueryProjectInfoProjectBuildRockRequest(102), {},
                 [&] { order.push_back("ownFail"); });
    ASSERT_TRUE(RunUntilNet([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<std::string>{"urlFail", "ownFail"}));
    // Log lines are single lines: the text's line break arrives escaped.
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error,
                               "Http request error : " + url + ".\\nInjected failure 503"));
}

TEST_F(XHttpManagerTest, ServerFiltersByTheRequestsIds) {
    SetUser();
    const std::string url = Url("QueryWisdomBeamPieceInfo");
    m_Http->RegisterProtocalType<QueryWisdomBeamPieceInfoResponse>(url);
    struct Case {
        QueryWisdomBeamPieceInfoRequest request;
        size_t rows;
    };
    QueryWisdomBeamPieceInfoRequest list, bed, other;
    list.beam_field_id = 103;
    list.wisdom_beam_piece_status_upper = 7;
    bed.beam_field_id = 103;
    bed.daily_progress_info_bz_num = "BZ-01";
    other.beam_field_id = 999;
    for (const Case& c : {Case{list, 21}, Case{bed, 7}, Case{other, 0}}) {
        m_Payload.Reset();
        const int before = m_Succeeded;
        m_Http->Post(url, c.request, OnOk(), OnFail());
        ASSERT_TRUE(RunUntilNet([&] { return m_Succeeded == before + 1; }));
        auto* r = m_Payload.As<QueryWisdomBeamPieceInfoResponse>();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->result.size(), c.rows);
        EXPECT_EQ(r->total_count, static_cast<int32_t>(c.rows));
    }
}

TEST_F(XHttpManagerTest, ConfigurationTextComesRawWithTheServerAddress) {
    const std::string url = m_Server.ConfigUrl("config_system.json");
    m_Http->GetText(url, OnOk(), OnFail());
    ASSERT_TRUE(RunUntilNet([&] { return m_Succeeded == 1; }));
    EXPECT_TRUE(m_Log.Contains(LogLevel::Warning, "Type not found! Returning raw data. " + url));
    const std::string* text = m_Payload.AsString();
    ASSERT_NE(text, nullptr);
    EXPECT_NE(text->find(m_Server.BaseUrl() + "/OrvexAssets/Assets"), std::string::npos) << *text;
    EXPECT_EQ(text->find("{{server}}"), std::string::npos);

    // Missing files and paths that leave the folder are not served.
    for (std::string bad :
         {"nope.json", "..%2Fusers.json", "%2E%2E/users.json", "a/../../users.json"}) {
        m_Http->GetText(m_Server.ConfigUrl(bad), OnOk(), OnFail());
    }
    ASSERT_TRUE(RunUntilNet([&] { return m_Failed == 4; }));
    EXPECT_EQ(m_Succeeded, 1);
}

TEST_F(XHttpManagerTest, TexturesDecodeAndNonImagesFail) {
    m_Http->GetTexture(m_Server.BaseUrl() + m_Server.Server().AssetsPath() + "marker.png", OnOk(),
                       OnFail());
    ASSERT_TRUE(RunUntilNet([&] { return m_Succeeded == 1; }));
    auto* tex = m_Payload.As<Texture>();
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->width, 2);
    EXPECT_EQ(tex->height, 2);
    EXPECT_EQ(tex->pixels.size(), 16u);
    m_Http->GetTexture(m_Server.ConfigUrl("config_system.json"), OnOk(), OnFail());
    ASSERT_TRUE(RunUntilNet([&] { return m_Failed == 1; }));
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "Request texture is null!"));
}

// Every kind of bad reply runs the failure path once, leaves the running list and lets the
// next waiting request start.
TEST_F(XHttpManagerTest, FaultsFailOnceAndTheQueueMovesOn) {
    SetUser();
    struct Case {
        const char* name;
        FaultRule fault;
        const char* log;
    };
    const Case cases[] = {
        {"status 500", Fault([](FaultRule& f) { f.status = 500; }), "Http request error : "},
        {"status 302", Fault([](FaultRule& f) { f.status = 302; }), "Http request error : "},
        {"non-envelope", Fault([](FaultRule& f) { f.nonEnvelope = true; }), "Serialize error : "},
        {"empty body", Fault([](FaultRule& f) { f.body = std::string(); }),
         "Http response text is null or empty! "},
        {"failure state", Fault([](FaultRule& f) { f.envelopeState = 1; }),
         "Request failed! Http response state is STATE_INTERNAL : Injected state. "},
        {"wrong payload shape", Fault([](FaultRule& f) {
             f.body = std::string(R"({"state":0,"ext":{"result":"oops"}})");
         }),
         "Payload could not be read as QueryGeologyPredictResponse"},
        // A payload that does not fit must not hide what is wrong with the envelope.
        {"failure state, misfit payload", Fault([](FaultRule& f) {
             f.body = std::string(R"({"ext":{"result":"oops"},"state":5})");
         }),
         "Request failed! Http response state is STATE_FORBIDDEN"},
        {"misfit payload, no state", Fault([](FaultRule& f) {
             f.body = std::string(R"({"ext":{"result":"oops"},"message":"x"})");
         }),
         "Serialize error : "},
        {"truncated", Fault([](FaultRule& f) { f.truncate = true; }), "Http request error : "},
        {"dropped", Fault([](FaultRule& f) { f.drop = true; }), "Http request error : "},
        {"delayed then 500", Fault([](FaultRule& f) {
             f.delaySeconds = 0.1;
             f.status = 500;
         }),
         "Http request error : "},
    };
    const std::string url = Url("QueryGeologyPredict");
    m_Http->RegisterProtocalType<QueryGeologyPredictResponse>(url);
    m_Http->SetMaxRequestingCount(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_Log.Clear();
        m_Succeeded = m_Failed = 0;
        m_Server.Server().ClearFaults();
        m_Server.Server().SetFault("QueryGeologyPredict", c.fault);
        int nextOk = 0;
        m_Http->Post(url, QueryGeologyPredictRequest(102), OnOk(), OnFail());
        m_Http->PostOperation("QueryYsyVideoList", QueryYsyVideoListRequest{},
                              [&](const Body&) { ++nextOk; });
        ASSERT_TRUE(RunUntilNet([&] { return nextOk == 1; }));
        StepFrames(5);
        EXPECT_EQ(m_Failed, 1);
        EXPECT_EQ(m_Succeeded, 0);
        EXPECT_TRUE(Idle());
        EXPECT_TRUE(LoggedError(c.log)) << c.log;
        for (const auto& line : m_Log.Lines()) EXPECT_LE(line.text.size(), 2048u);
    }
}

TEST_F(XHttpManagerTest, NoNetworkDropsEverythingWithoutCallbacks) {
    SetUser();
    int networkCalls = 0;
    m_Http->SetOnNetworkNotAvailable([&] { ++networkCalls; });
    m_Reachability->Set(false);
    auto a =
        m_Http->PostOperation("QueryYsyVideoList", QueryYsyVideoListRequest{}, OnOk(), OnFail());
    EXPECT_EQ(networkCalls, 1);
    EXPECT_TRUE(Idle());
    EXPECT_EQ(a->State(), XHttpRequestState::Dirty);
    m_Reachability->Set(true);
    StepFrames(10);
    EXPECT_EQ(m_Succeeded + m_Failed, 0);
    EXPECT_EQ(m_Server.Server().TotalOperations(), 0u);
}

TEST_F(XHttpManagerTest, UnreachableServerAndSizeCapsFail) {
    // A port that was just free: nobody listens there.
    int closedPort = 0;
    {
        test::ProjectServerRunner other;
        closedPort = other.Server().Port();
    }
    m_Http->GetText("http://127.0.0.1:" + std::to_string(closedPort) + "/x", OnOk(), OnFail());
    m_Http->Settings().maxTextBytes = 16;
    m_Http->GetText(m_Server.ConfigUrl("config_system.json"), OnOk(), OnFail());
    ASSERT_TRUE(RunUntilNet([&] { return m_Failed == 2; }));
    EXPECT_EQ(m_Succeeded, 0);
    EXPECT_TRUE(LoggedError("exceeds the size limit of 16 bytes"));
}

// Redirects are not followed, and the failure names the redirect instead of an empty cause
// (redirect replies carry no body), for text and operation requests alike.
TEST_F(XHttpManagerTest, RedirectsFailWithACauseNamingThem) {
    httplib::Server moved;
    moved.Get("/config.json", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("http://127.0.0.1:9/elsewhere.json");
    });
    moved.Post("/api", [](const httplib::Request&, httplib::Response& res) { res.status = 307; });
    moved.set_keep_alive_max_count(1); // closes each connection, so stop() waits for nothing
    const int port = moved.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread listener([&] { moved.listen_after_bind(); });
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    m_Http->GetText(base + "/config.json", OnOk(), OnFail());
    m_Http->Post(base + "/api", QueryGeologyPredictRequest(102), OnOk(), OnFail());
    const bool done = RunUntilNet([&] { return m_Failed == 2; });
    moved.stop();
    listener.join();
    ASSERT_TRUE(done);
    EXPECT_TRUE(m_Log.Contains(
        LogLevel::Error,
        "Http request error : " + base +
            "/config.json.\\n"
            "HTTP 302 redirect to http://127.0.0.1:9/elsewhere.json is not followed"));
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "Http request error : " + base +
                                                    "/api.\\n"
                                                    "HTTP 307 redirect is not followed"));
}

struct GetRecord {
    int32_t a = 1;
    std::string b = "x y&z=1";
    bool c = true;
    ORVEX_RECORD(GetRecord, a, b, c)
};

TEST_F(XHttpManagerTest, QueryAndFormEncoding) {
    XHttpRequestGet get("http://h/u", GetRecord{}, nullptr, {}, {});
    EXPECT_EQ(get.url, "http://h/u?a=1&b=x%20y%26z%3D1&c=True");
    XHttpRequestGet onOperation("http://h/?op=Q", GetRecord{}, nullptr, {}, {});
    EXPECT_EQ(onOperation.url, "http://h/?op=Q&a=1&b=x%20y%26z%3D1&c=True");
    XHttpRequestGet none("http://h/u", RecordRef(), nullptr, {}, {});
    EXPECT_EQ(none.url, "http://h/u");
    XHttpRequestForm form("http://h/u", GetRecord{}, nullptr, {}, {});
    ASSERT_EQ(form.wwwForm.size(), 3u);
    EXPECT_EQ(form.wwwForm[1], (std::pair<std::string, std::string>{"b", "x y&z=1"}));
    XHttpRequestBytes bytes("http://h/u", QueryYsyVideoListRequest{}, nullptr, {}, {});
    EXPECT_EQ(bytes.arrayBytes, R"({"page":-1,"organ_node":0})");

    // A form body is not a JSON request record: the server answers state 2.
    SetUser();
    m_Http->PostOperation("QueryYsyVideoList", QueryYsyVideoListRequest{}, OnOk(), OnFail(), false);
    ASSERT_TRUE(RunUntilNet([&] { return m_Failed == 1; }));
    EXPECT_TRUE(LoggedError("Http response state is STATE_BAD_REQUEST : Bad request."));
}

// The payload is read along with the envelope wherever the envelope puts it.
TEST_F(XHttpManagerTest, PayloadReadInAnyKeyOrder) {
    SetUser();
    const std::string url = Url("QueryGeologyPredict");
    m_Http->RegisterProtocalType<QueryGeologyPredictResponse>(url);
    static const std::string bodies[] = {
        R"({"ext": {"total_count":2,"result":[{"gp_id":7},{"gp_id":8,"pre_date":"2024"}]} ,"message":"m","state":0})",
        R"({"state":0,"message":null,"ext":{"result":[{"gp_id":7},{"gp_id":8,"pre_date":"2024"}],"total_count":2}})",
    };
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body);
        FaultRule fault;
        fault.body = body;
        m_Server.Server().SetFault("QueryGeologyPredict", fault);
        m_Payload.Reset();
        const int before = m_Succeeded;
        m_Http->Post(url, QueryGeologyPredictRequest(102), OnOk(), OnFail());
        ASSERT_TRUE(RunUntilNet([&] { return m_Succeeded == before + 1; }));
        auto* r = m_Payload.As<QueryGeologyPredictResponse>();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->total_count, 2);
        ASSERT_EQ(r->result.size(), 2u);
        EXPECT_EQ(r->result[1].gp_id, 8);
        EXPECT_EQ(r->result[1].pre_date, "2024");
    }
    EXPECT_EQ(m_Failed, 0);
}

// Reply headers come with lower-cased names and trimmed values, and the request's completion
// signal is set by the time it is done.
TEST_F(XHttpManagerTest, TransportReplyHeadersAndCompletionSignal) {
    CurlTransport transport;
    WebRequestOptions o;
    o.url = m_Server.ConfigUrl("config_system.json");
    auto web = transport.Send(o);
    for (int i = 0; i < 2000 && !web->IsDone(); ++i) {
        transport.WaitForActivity(5);
        transport.Poll();
    }
    ASSERT_TRUE(web->IsDone());
    EXPECT_TRUE(web->NotifiesDone());
    EXPECT_TRUE(web->DoneSignal().IsSet());
    EXPECT_EQ(web->ResponseCode(), 200);
    bool sawLength = false;
    for (const auto& [name, value] : web->ResponseHeaders()) {
        EXPECT_EQ(name, ToLowerAscii(name));
        EXPECT_EQ(value, TrimAscii(value)) << name;
        if (name == "content-length") {
            sawLength = true;
            EXPECT_EQ(value, std::to_string(web->Text().size()));
        }
    }
    EXPECT_TRUE(sawLength);
}

// What the transport puts on the wire: one loopback connection read raw, answered with an empty
// reply. Returns the request head.
std::string RequestHeadSent(const WebRequestOptions& options, CurlTransport& transport) {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), len) || ::listen(listener, 1) ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len)) {
        ::close(listener);
        return {};
    }
    std::string head;
    std::thread peer([&] {
        int c = ::accept(listener, nullptr, nullptr);
        char buf[4096];
        while (head.find("\r\n\r\n") == std::string::npos) {
            ssize_t n = ::recv(c, buf, sizeof(buf), 0);
            if (n <= 0) break;
            head.append(buf, static_cast<size_t>(n));
        }
        const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        (void)::send(c, reply, sizeof(reply) - 1, 0);
        ::close(c);
    });
    WebRequestOptions o = options;
    o.url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
    auto web = transport.Send(o);
    for (int i = 0; i < 2000 && !web->IsDone(); ++i) {
        transport.WaitForActivity(5);
        transport.Poll();
    }
    peer.join();
    ::close(listener);
    return head;
}

std::string RequestHeadSent(const WebRequestOptions& options, CurlTransportSettings settings) {
    CurlTransport transport(std::move(settings));
    return RequestHeadSent(options, transport);
}

// One transport, requests one after the other: each carries its own header lines, whether
// the request before it had the same ones or others.
TEST(CurlTransportWire, EachRequestSendsItsOwnHeaderLines) {
    CurlTransport transport;
    struct Case {
        const char* token;
        const char* contentType;
    };
    const Case cases[] = {
        {"t1", "text/plain"}, {"t1", "text/plain"}, {"t2", "text/plain"}, {"t2", ""}, {"", ""},
        {"t1", "text/plain"}};
    for (const Case& c : cases) {
        WebRequestOptions o;
        o.method = "POST";
        o.body = "{}";
        o.contentType = c.contentType;
        if (*c.token) o.headers.emplace_back("Token-Tavrel", c.token);
        const std::string head = RequestHeadSent(o, transport);
        const std::string label = std::string(c.token) + " / " + c.contentType;
        for (const char* token : {"t1", "t2"})
            EXPECT_EQ(head.find(std::string("\r\nToken-Tavrel: ") + token + "\r\n") !=
                          std::string::npos,
                      std::string(token) == c.token)
                << label << "\n"
                << head;
        if (*c.contentType)
            EXPECT_NE(head.find("\r\nContent-Type: text/plain\r\n"), std::string::npos) << head;
        else EXPECT_EQ(head.find("text/plain"), std::string::npos) << label << "\n" << head;
        EXPECT_NE(head.find("\r\nUser-Agent: "), std::string::npos) << head;
    }
}

TEST(CurlTransportWire, SendsItsUserAgentUnlessTheRequestHasOne) {
    CurlTransportSettings settings;
    settings.userAgent = "Agent/1";
    std::string head = RequestHeadSent({}, settings);
    EXPECT_NE(head.find("\r\nUser-Agent: Agent/1\r\n"), std::string::npos) << head;
    WebRequestOptions own;
    own.headers.emplace_back("user-agent", "Mine/2");
    head = RequestHeadSent(own, settings);
    EXPECT_NE(head.find("\r\nuser-agent: Mine/2\r\n"), std::string::npos) << head;
    EXPECT_EQ(head.find("Agent/1"), std::string::npos) << head;
    settings.userAgent.clear();
    head = RequestHeadSent({}, settings);
    EXPECT_EQ(ToLowerAscii(head).find("user-agent"), std::string::npos) << head;
}

TEST_F(XHttpManagerTest, EnvelopeWithoutPayloadDeliversNothing) {
    SetUser();
    m_Server.Server().SetFault("QueryGeologyPredict", Fault([](FaultRule& f) {
                                   f.body = std::string(R"({"state":0,"message":"ok"})");
                               }));
    bool called = false;
    m_Http->PostOperation("QueryGeologyPredict", QueryGeologyPredictRequest(1), [&](const Body& b) {
        called = true;
        EXPECT_TRUE(b.IsEmpty());
    });
    ASSERT_TRUE(RunUntilNet([&] { return called; }));
    EXPECT_FALSE(m_Log.Contains("Type not found!"));
}

// Registries and properties (no traffic).
class XHttpRegistryTest : public test::WorldFixture {
protected:
    XHttpRegistryTest() {
        world().SetService<IWebTransport>(std::make_shared<CurlTransport>());
        m_Http = XHttpManager::Initialize();
        m_Log.Clear();
    }
    XHttpManager* m_Http;
};

TEST_F(XHttpRegistryTest, InitializeMakesOnePersistentSingleton) {
    EXPECT_EQ(XHttpManager::Initialize(), m_Http);
    EXPECT_EQ(XHttpManager::Instance(), m_Http);
    EXPECT_EQ(m_Http->GetNode()->Name(), "XHttpManager");
    EXPECT_TRUE(world().IsPersistent(m_Http->GetNode()));
    world().UnloadScene();
    EXPECT_EQ(XHttpManager::Instance(), m_Http);
    EXPECT_EQ(m_Http->MaxRequestingCount(), 1);
    EXPECT_EQ(m_Http->TimeOut(), 0.0f);
}

TEST_F(XHttpRegistryTest, OperationUrls) {
    EXPECT_EQ(m_Http->GetUrlWithOperation("QueryGeologyPredict"), "");
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "UrlPrefix has not been assigned!"));
    EXPECT_EQ(m_Http->PostOperation("QueryGeologyPredict", RecordRef()), nullptr);
    m_Http->SetUrlPrefix("http://127.0.0.1:1/api");
    EXPECT_EQ(m_Http->GetUrlWithOperation(""), "");
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "Operation is null or empty!"));
    EXPECT_EQ(m_Http->GetUrlWithOperation("QueryYsyVideoList"),
              "http://127.0.0.1:1/api?op=QueryYsyVideoList");
}

TEST_F(XHttpRegistryTest, PropertyRules) {
    m_Http->SetTimeOut(-1);
    EXPECT_TRUE(
        m_Log.Contains(LogLevel::Error, "Set failed! Time out seconds can not be less than 0!"));
    EXPECT_EQ(m_Http->TimeOut(), 0.0f);
    m_Http->SetMaxRequestingCount(0);
    EXPECT_TRUE(
        m_Log.Contains(LogLevel::Error, "Set failed! MaxRequestingCount must be 1 or more"));
    EXPECT_EQ(m_Http->MaxRequestingCount(), 1);
    m_Http->SetOnNetworkNotAvailable([] {});
    EXPECT_EQ(m_Log.Count("OnNetworkNotAvailable has been replaced"), 0u);
    m_Http->SetOnNetworkNotAvailable([] {});
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error,
                               "OnNetworkNotAvailable has been replaced but it's not null!"));
    m_Http->SetUrlPrefix("http://a");
    m_Http->SetUrlPrefix("http://b");
    EXPECT_TRUE(m_Log.Contains(LogLevel::Warning, "Url prefix has been replaced : http://b"));
    m_Http->SetRSAPublicKey("-----BEGIN PUBLIC KEY-----\nsecretish\n-----END PUBLIC KEY-----\n");
    m_Http->SetRSAPublicKey(test::SampleKeyPair().publicPem);
    EXPECT_TRUE(m_Log.Contains(LogLevel::Warning, "RSA public key has been replaced : "));
    for (const auto& l : m_Log.Lines()) EXPECT_EQ(l.text.find("secretish"), std::string::npos);
}

TEST_F(XHttpRegistryTest, RegistriesKeepOrderAndRefuseDuplicatesWhereRequired) {
    m_Http->RegisterProtocalType<QueryYsyVideoListResponse>("u");
    m_Http->RegisterProtocalType<QueryGeologyPredictResponse>("u");
    EXPECT_TRUE(
        m_Log.Contains(LogLevel::Error, "Type has been registered! QueryYsyVideoListResponse"));
    EXPECT_EQ(m_Http->ProtocalType("u")->name, "QueryYsyVideoListResponse");
    EXPECT_TRUE(m_Http->UnregisterProtocalType("u"));
    EXPECT_FALSE(m_Http->UnregisterProtocalType("u"));

    m_Http->RegisterHeader("userid", "a");
    m_Http->RegisterHeader("dev", "x");
    m_Http->RegisterHeader("platform", "4");
    m_Http->RegisterHeader("dev", "y");
    ASSERT_EQ(m_Http->Headers().size(), 3u);
    EXPECT_EQ(m_Http->Headers()[1], (std::pair<std::string, std::string>{"dev", "y"}));
    EXPECT_TRUE(
        m_Log.Contains(LogLevel::Warning, "Header has been replaced! dev : *** to dev : ***"));
    EXPECT_FALSE(m_Log.Contains(" : x to dev : y")); // values are user data: not logged
    EXPECT_TRUE(m_Http->UnregisterHeader("dev"));
    EXPECT_FALSE(m_Http->UnregisterHeader("dev"));

    struct Target {
        int hits = 0;
        void OnOk(const Body&) { ++hits; }
        void OnFail() { ++hits; }
    } t;
    EXPECT_FALSE(
        m_Http->UnregisterSucceesCallback("none", XHttpSuccessCallback(&t, &Target::OnOk)));
    EXPECT_TRUE(m_Log.Contains(
        LogLevel::Error, "Unregister succees callback failed! Url has not beed registered.none"));
    EXPECT_FALSE(
        m_Http->UnregisterFailedCallback("none", XHttpFailedCallback(&t, &Target::OnFail)));
    EXPECT_TRUE(m_Log.Contains(
        LogLevel::Error, "Unregister failed callback failed! Url has not beed registered.none"));
    m_Http->RegisterSucceesCallback("u", XHttpSuccessCallback(&t, &Target::OnOk));
    m_Http->RegisterSucceesCallback("u",
                                    XHttpSuccessCallback(&t, &Target::OnOk)); // duplicates allowed
    EXPECT_TRUE(m_Http->UnregisterSucceesCallback("u", XHttpSuccessCallback(&t, &Target::OnOk)));
    EXPECT_TRUE(m_Http->UnregisterSucceesCallback("u", XHttpSuccessCallback(&t, &Target::OnOk)));
    EXPECT_FALSE(m_Http->UnregisterSucceesCallback("u", XHttpSuccessCallback(&t, &Target::OnOk)));
}

struct BoundManager {
    void OnVideos(const Body&) {}
    void OnVideosFailed() {}
    void OnRaw(const Body&) {}
    static std::span<const BindHttpOperation<BoundManager>> HttpOperations() {
        static const BindHttpOperation<BoundManager> table[] = {
            {"QueryYsyVideoList", &RecordClassOf<QueryYsyVideoListResponse>(),
             &BoundManager::OnVideos, nullptr},
            {"QueryYsyVideoList", nullptr, nullptr, &BoundManager::OnVideosFailed},
            {"", nullptr, &BoundManager::OnRaw, nullptr},
        };
        return table;
    }
};
struct DerivedBound : BoundManager {}; // inherits the table: not read for the derived class

TEST_F(XHttpRegistryTest, AutoBindReadsTheClassesOwnTable) {
    BoundManager m;
    m_Http->AutoBindHttpOperation("http://p", &m);
    EXPECT_EQ(m_Http->ProtocalType("http://p?op=QueryYsyVideoList")->name,
              "QueryYsyVideoListResponse");
    EXPECT_TRUE(m_Http->UnregisterSucceesCallback(
        "http://p?op=QueryYsyVideoList", XHttpSuccessCallback(&m, &BoundManager::OnVideos)));
    EXPECT_TRUE(m_Http->UnregisterFailedCallback(
        "http://p?op=QueryYsyVideoList", XHttpFailedCallback(&m, &BoundManager::OnVideosFailed)));
    EXPECT_TRUE(m_Http->UnregisterSucceesCallback("http://p",
                                                  XHttpSuccessCallback(&m, &BoundManager::OnRaw)));

    DerivedBound d;
    m_Http->AutoBindHttpOperation("http://q", &d);
    EXPECT_EQ(m_Http->ProtocalType("http://q?op=QueryYsyVideoList"), nullptr);
    m_Http->AutoBindHttpOperation<BoundManager>("http://q", nullptr);
    EXPECT_TRUE(m_Log.Contains(LogLevel::Error, "Bind instance is null!"));
}

// The transport on its own.
TEST(CurlTransportTest, RefusesUnsafeRequests) {
    CurlTransport transport;
    WebRequestOptions header;
    header.url = "http://127.0.0.1:1/";
    header.headers = {{"X-Test", "a\r\nInjected: yes"}};
    WebRequestOptions protocol;
    protocol.url = "file:///etc/hostname";
    WebRequestOptions method;
    method.url = "http://127.0.0.1:1/";
    method.method = "DELETE";
    std::vector<std::shared_ptr<WebRequest>> requests;
    for (auto* o : {&header, &protocol, &method}) requests.push_back(transport.Send(*o));
    for (int i = 0; i < 200 && transport.InFlight() > 0; ++i) {
        transport.WaitForActivity(5);
        transport.Poll();
    }
    for (auto& r : requests) {
        EXPECT_TRUE(r->IsDone());
        EXPECT_TRUE(r->IsNetworkError());
        EXPECT_EQ(r->ResponseCode(), 0);
    }
    EXPECT_NE(requests[0]->Error().find("Refused header"), std::string::npos);
    EXPECT_TRUE(IsSafeHeader("Token-Tavrel", "abc+/="));
    EXPECT_FALSE(IsSafeHeader("Bad:Name", "v"));
    EXPECT_FALSE(IsSafeHeader("N", std::string("a\0b", 3)));
}

// Runs a transport until every request is done.
void Drain(CurlTransport& transport) {
    for (int i = 0; i < 2000 && transport.InFlight() > 0; ++i) {
        transport.WaitForActivity(5);
        transport.Poll();
    }
}

std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A download is written beside its target and moved there only when the whole reply arrived
// with a success status; a failed one leaves neither file behind.
TEST(CurlTransportTest, DownloadsLandOnlyWhenComplete) {
    test::ProjectServerRunner server;
    CurlTransport transport;
    const auto dir =
        std::filesystem::temp_directory_path() / ("orvex_download_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);

    WebRequestOptions ok;
    ok.url = server.ConfigUrl("config_system.json");
    ok.downloadPath = (dir / "ok.json").string();
    WebRequestOptions missing;
    missing.url = server.ConfigUrl("nope.json");
    missing.downloadPath = (dir / "missing.json").string();
    auto a = transport.Send(ok);
    auto b = transport.Send(missing);
    Drain(transport);
    ASSERT_TRUE(a->IsDone() && b->IsDone());
    EXPECT_EQ(a->ResponseCode(), 200) << a->Error();
    EXPECT_GT(a->DownloadedBytes(), 0u);
    EXPECT_EQ(ReadWhole(ok.downloadPath).size(), a->DownloadedBytes());
    EXPECT_NE(ReadWhole(ok.downloadPath).find(server.BaseUrl()), std::string::npos);
    EXPECT_TRUE(a->Text().empty());
    EXPECT_EQ(b->ResponseCode(), 404);
    EXPECT_FALSE(std::filesystem::exists(missing.downloadPath));
    EXPECT_FALSE(std::filesystem::exists(ok.downloadPath + ".part"));
    EXPECT_FALSE(std::filesystem::exists(missing.downloadPath + ".part"));
    std::filesystem::remove_all(dir);
}

// Easy handles are reused: nothing of one request (method, body, headers, file) may carry
// over to the next one on the same handle.
TEST(CurlTransportTest, ReusedHandlesCarryNothingOver) {
    test::ProjectServerRunner server;
    CurlTransport transport;
    const auto dir =
        std::filesystem::temp_directory_path() / ("orvex_reuse_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    WebRequestOptions post;
    post.method = "POST";
    post.url = server.BaseUrl() + "?op=QueryYsyVideoList";
    post.body = "{}";
    post.contentType = "text/plain; charset=utf-8";
    post.headers = {{"Token-Tavrel", "not-a-token"}};
    post.downloadPath = (dir / "post.json").string();
    auto first = transport.Send(post);
    Drain(transport);
    ASSERT_TRUE(first->IsDone());
    EXPECT_EQ(first->ResponseCode(), 200) << first->Error();
    EXPECT_NE(ReadWhole(post.downloadPath).find("\"state\":5"), std::string::npos); // refused token

    WebRequestOptions get;
    get.url = server.ConfigUrl("config_system.json");
    auto second = transport.Send(get);
    Drain(transport);
    EXPECT_EQ(second->ResponseCode(), 200) << second->Error();
    EXPECT_NE(second->Text().find("urlAssets"), std::string::npos);
    EXPECT_EQ(second->DownloadedBytes(), second->Text().size());

    // The same handle again for a POST without a token: the server sees no token header.
    WebRequestOptions bare = post;
    bare.headers.clear();
    bare.downloadPath.clear();
    auto third = transport.Send(bare);
    Drain(transport);
    EXPECT_EQ(third->ResponseCode(), 200) << third->Error();
    EXPECT_NE(third->Text().find("\"state\":5"), std::string::npos) << third->Text();
    EXPECT_EQ(transport.IdleHandleCount(), 1u);
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace orvex
