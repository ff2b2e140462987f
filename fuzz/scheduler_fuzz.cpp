// Drives the HTTP scheduler with a scripted transport: the input bytes choose which requests
// start (text, image, operation), what the transport answers each one (reply, error status,
// network error, size refusal, reply after some polls, never), and what happens meanwhile
// (frames, stops, stop-all, reset, reachability lost, the running limit changed, callbacks that
// stop or start requests from inside a callback). Oracle:
//  - a request's callbacks run at most once in all, and never after it was stopped;
//  - at the end, once the network is back and every reply is given, every request that was not
//    stopped has had exactly one callback, the running and waiting lists are empty, the
//    transport holds nothing in flight, and no request or platform request is alive any more.
#include <engine/core/Clock.h>
#include <engine/core/Log.h>
#include <engine/scene/World.h>
#include <engine/web/WebRequest.h>
#include <net/XHttpManager.h>
#include <net/records/TunnelRecords.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

void Require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "scheduler oracle failed: %s\n", what);
    std::abort();
}

// The input read as a script; reads past its end give zeros.
class Script {
public:
    Script(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    bool More() const { return m_At < m_Size; }
    uint8_t Byte() { return m_At < m_Size ? m_Data[m_At++] : 0; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_At = 0;
};

// A 2x2 PNG (the sample checker image), the body of image replies.
const std::string& TinyPng() {
    static const unsigned char bytes[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
        0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72,
        0xb6, 0x0d, 0x24, 0x00, 0x00, 0x00, 0x12, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0xf8,
        0xcf, 0xc0, 0xf0, 0x1f, 0x0c, 0x81, 0x34, 0x18, 0x00, 0x00, 0x49, 0xc8, 0x09, 0xf7, 0x03,
        0xd9, 0x64, 0xf1, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    static const std::string png(reinterpret_cast<const char*>(bytes), sizeof bytes);
    return png;
}

enum class Outcome { Ok, Status500, NetworkError, SizeRefused, Garbage, Never };

class ScriptedTransport : public orvex::IWebTransport {
public:
    class Request : public orvex::WebRequest {
    public:
        Request(orvex::WebRequestOptions o, bool notifies) {
            m_Options = std::move(o);
            m_NotifiesDone = notifies;
        }
        void Abort() override {
            if (m_Done) return;
            m_NetworkError = true;
            m_Aborted = true;
            m_Error = "Request aborted";
            MarkDone();
        }
        void Finish(Outcome outcome) {
            if (m_Done) return;
            switch (outcome) {
            case Outcome::Ok:
                m_ResponseCode = 200;
                m_Text = Body();
                break;
            case Outcome::Garbage:
                m_ResponseCode = 200;
                m_Text = "\x01not a reply";
                break;
            case Outcome::Status500:
                m_ResponseCode = 500;
                m_Text = "server error";
                break;
            case Outcome::SizeRefused: m_SizeRefused = true; [[fallthrough]];
            case Outcome::NetworkError:
            case Outcome::Never:
                m_NetworkError = true;
                m_Error = "Connection reset";
                break;
            }
            m_DownloadedBytes = m_Text.size();
            MarkDone();
        }

        Outcome outcome = Outcome::Ok;
        int polls = 0; // polls before the reply

    private:
        std::string Body() const {
            const std::string& url = m_Options.url;
            if (url.find("image") != std::string::npos) return TinyPng();
            if (url.find("?op=") != std::string::npos)
                return R"({"state":0,"message":"ok","ext":{"result":[]}})";
            return "text reply";
        }
    };

    explicit ScriptedTransport(Script& script) : m_Script(script) {}

    std::shared_ptr<orvex::WebRequest> Send(orvex::WebRequestOptions options) override {
        const uint8_t how = m_Script.Byte();
        auto r = std::make_shared<Request>(std::move(options), how & 0x80);
        r->outcome = static_cast<Outcome>((how & 0x7F) % 6);
        r->polls = (how >> 3) & 3;
        m_Pending.push_back(r);
        m_All.push_back(r);
        return r;
    }
    void Poll() override {
        std::vector<std::shared_ptr<Request>> due;
        for (auto it = m_Pending.begin(); it != m_Pending.end();) {
            if ((*it)->IsDone()) { // aborted by the scheduler
                it = m_Pending.erase(it);
                continue;
            }
            if ((*it)->outcome != Outcome::Never && (*it)->polls-- <= 0) {
                due.push_back(*it);
                it = m_Pending.erase(it);
                continue;
            }
            ++it;
        }
        for (auto& r : due) r->Finish(r->outcome);
    }
    size_t InFlight() const override {
        size_t n = 0;
        for (const auto& r : m_Pending)
            if (!r->IsDone()) ++n;
        return n;
    }

    // Replies now to the pending request at `index` (mod the count), with the outcome given.
    void ReplyNow(size_t index, Outcome outcome) {
        if (m_Pending.empty()) return;
        auto it = m_Pending.begin() + static_cast<std::ptrdiff_t>(index % m_Pending.size());
        auto r = *it;
        m_Pending.erase(it);
        r->Finish(outcome);
    }
    // The end of the script: everything still pending gets a good reply from now on.
    void AnswerEverything() {
        for (auto& r : m_Pending) {
            r->outcome = Outcome::Ok;
            r->polls = 0;
        }
    }
    bool AnyAlive() const {
        for (const auto& w : m_All)
            if (!w.expired()) return true;
        return false;
    }

private:
    Script& m_Script;
    std::deque<std::shared_ptr<Request>> m_Pending;
    std::vector<std::weak_ptr<Request>> m_All;
};

struct Tracked {
    std::weak_ptr<orvex::XHttpRequest> request;
    int callbacks = 0;
    bool stopped = false;
};

class Run {
public:
    explicit Run(Script& script) : m_Script(script), m_World(&m_Clock) {
        m_World.MakeCurrent();
        auto transport = std::make_shared<ScriptedTransport>(script);
        m_Transport = transport.get();
        m_World.SetService<orvex::IWebTransport>(transport);
        m_World.AddHook(orvex::FramePhase::Poll, [t = m_Transport] { t->Poll(); });
        m_Reach = std::make_shared<orvex::FixedReachability>(true);
        m_World.SetService<orvex::IReachability>(m_Reach);
        m_Http = orvex::XHttpManager::Initialize([this] { StopEverything(); });
        m_Http->SetUrlPrefix("http://server/api");
        m_Http->SetEnableLogError(false);
        RegisterTypes();
    }

    void Play() {
        int steps = 0;
        while (m_Script.More() && ++steps < 400) Step(m_Script.Byte());
        Drain();
    }

private:
    void RegisterTypes() {
        m_Http->RegisterProtocalType<orvex::QueryGeologyPredictResponse>(
            m_Http->GetUrlWithOperation("QueryGeologyPredict"));
    }

    // The scheduler stops every request when the network is gone, and on a reset.
    void StopEverything() {
        for (auto& t : m_Tracked)
            if (t.callbacks == 0) t.stopped = true;
    }

    void Start(uint8_t kind) {
        const size_t id = m_Tracked.size();
        m_Tracked.push_back({});
        // What the request's own callbacks do besides counting, so that stops and starts also
        // happen from inside a callback.
        const uint8_t reaction = m_Script.Byte() % 4;
        auto onDone = [this, id, reaction] {
            Tracked& t = m_Tracked[id];
            Require(!t.stopped, "a callback ran after the request was stopped");
            Require(++t.callbacks == 1, "a request's callbacks ran twice");
            if (reaction == 1) StopSome(id + 1);
            if (reaction == 2 && m_Tracked.size() < 64) Start(m_Script.Byte());
        };
        orvex::XHttpSuccessCallback ok([onDone](const orvex::Body&) { onDone(); });
        orvex::XHttpFailedCallback failed([onDone] { onDone(); });
        std::shared_ptr<orvex::XHttpRequest> r;
        switch (kind % 3) {
        case 0:
            r = m_Http->GetText("http://server/text" + std::to_string(kind % 4), ok, failed);
            break;
        case 1: r = m_Http->GetTexture("http://server/image", ok, failed); break;
        default:
            r = m_Http->PostOperation("QueryGeologyPredict", orvex::QueryGeologyPredictRequest(7),
                                      ok, failed);
            break;
        }
        Require(r != nullptr, "a request did not start");
        m_Tracked[id].request = r;
    }

    // Stops the tracked request `index` (mod the count) through the scheduler.
    void StopSome(size_t index) {
        if (m_Tracked.empty()) return;
        Tracked& t = m_Tracked[index % m_Tracked.size()];
        std::shared_ptr<orvex::XHttpRequest> r = t.request.lock();
        if (!r) return;
        if (t.callbacks == 0) t.stopped = true;
        if (index & 1) m_Http->StopRequest(r);
        else r->Cancel();
    }

    void Frame() {
        m_Clock.Advance(1.0 / 60.0);
        m_World.Frame(1.0 / 60.0);
    }

    void Step(uint8_t op) {
        switch (op % 12) {
        case 0:
        case 1:
        case 2:
            if (m_Tracked.size() < 64) Start(m_Script.Byte());
            break;
        case 3:
        case 4: Frame(); break;
        case 5: {
            const uint8_t b = m_Script.Byte();
            m_Transport->ReplyNow(b >> 3, static_cast<Outcome>(b % 5));
            break;
        }
        case 6: StopSome(m_Script.Byte()); break;
        case 7:
            StopEverything();
            m_Http->StopAllRequest();
            break;
        case 8: m_Reach->Set(!m_Reach->IsReachable()); break;
        case 9: m_Http->SetMaxRequestingCount(1 + m_Script.Byte() % 4); break;
        case 10:
            if ((m_Script.Byte() & 7) == 0) {
                StopEverything();
                m_Http->Reset();
                m_Http->SetOnNetworkNotAvailable([this] { StopEverything(); });
                RegisterTypes();
            }
            break;
        default:
            for (int i = 0; i < 4; ++i) Frame();
            break;
        }
    }

    void Drain() {
        m_Reach->Set(true);
        for (int i = 0; i < 2000 && (m_Http->WaitingCount() + m_Http->RequestingCount() > 0 ||
                                     m_Transport->InFlight() > 0);
             ++i) {
            m_Transport->AnswerEverything();
            Frame();
        }
        Frame();
        Require(m_Http->WaitingCount() == 0, "the waiting list did not drain");
        Require(m_Http->RequestingCount() == 0, "the running list did not drain");
        Require(m_Transport->InFlight() == 0, "the transport still has requests in flight");
        for (const Tracked& t : m_Tracked) {
            Require(t.request.expired(), "a finished request is still alive");
            if (!t.stopped) Require(t.callbacks == 1, "a request ended without its callback");
        }
        Require(!m_Transport->AnyAlive(), "a platform request is still alive");
    }

    Script& m_Script;
    orvex::VirtualClock m_Clock;
    orvex::World m_World;
    ScriptedTransport* m_Transport = nullptr;
    std::shared_ptr<orvex::FixedReachability> m_Reach;
    orvex::XHttpManager* m_Http = nullptr;
    std::vector<Tracked> m_Tracked;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static orvex::CaptureLogSink* quiet = new orvex::CaptureLogSink();
    quiet->Clear();
    Script script(data, size);
    Run run(script);
    run.Play();
    return 0;
}
