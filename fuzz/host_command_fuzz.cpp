// Feeds arbitrary text to the host bridge as the host would send it: framing, code parsing and
// every command handler with its argument parsing. Checked on every input:
//  - framing round trip: a code and a data string framed by GenerateMessage split back into the
//    same code and data (the code from the first four bytes, the data from the rest);
//  - one dispatch at most: a message turns into no event or exactly one, and that event is the
//    one its code stands for, carrying the data after the first separator unchanged where the
//    command passes its argument on;
//  - every log line the message causes stays one line of valid text (no raw line breaks or
//    control bytes from the host's text reach a log sink).
#include <app/APIManager.h>
#include <engine/core/Log.h>
#include <engine/core/Str.h>
#include <engine/scene/World.h>
#include <framework/QMonoBehaviour.h>
#include <framework/QMsg.h>
#include <framework/XFSMStateData.h>
#include <framework/XFramework.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__);         \
            __builtin_trap();                                                                      \
        }                                                                                          \
    } while (0)

using orvex::Body;
using orvex::EventKey;
using orvex::QEventID;
using orvex::QEventIDCamera;

struct Seen {
    int32_t id;
    Body body;
};

class Recorder : public orvex::QMonoBehaviour {
    ORVEX_COMPONENT_NOCLONE(Recorder)
public:
    std::vector<Seen> events;
    void Listen(EventKey id) { RegisterEvent<&Recorder::OnEvent>(id); }
    void OnEvent(int32_t id, orvex::QMsg& msg) { events.push_back({id, msg.Body}); }
};

// Every line must be valid UTF-8 without control characters or line separators: the log
// escapes whatever the host sent.
class LineCheckSink : public orvex::ILogSink {
public:
    void Write(orvex::LogLevel, std::string_view text) override {
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        const auto* end = p + text.size();
        while (p < end) {
            const unsigned char c = *p;
            size_t n = c < 0x80             ? 1
                       : (c & 0xE0) == 0xC0 ? 2
                       : (c & 0xF0) == 0xE0 ? 3
                       : (c & 0xF8) == 0xF0 ? 4
                                            : 0;
            FUZZ_CHECK(n != 0 && static_cast<size_t>(end - p) >= n);
            uint32_t cp = n == 1 ? c : c & (0x7F >> n);
            for (size_t i = 1; i < n; ++i) {
                FUZZ_CHECK((p[i] & 0xC0) == 0x80);
                cp = (cp << 6) | (p[i] & 0x3F);
            }
            static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
            FUZZ_CHECK(cp >= kMin[n] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF));
            FUZZ_CHECK(cp >= 0x20 && !(cp >= 0x7F && cp <= 0x9F) && cp != 0x2028 && cp != 0x2029);
            p += n;
        }
    }
};

// What a code turns into: the event it sends and whether the event carries the data string.
struct Expected {
    int32_t event;
    bool carriesData;
    std::optional<orvex::XFSMState> state; // for state requests
};

std::optional<Expected> EventOf(int32_t code) {
    using orvex::XFSMState;
    const int32_t fsm = static_cast<int32_t>(QEventID::ChangeFSMState);
    switch (code) {
    case 0: return Expected{static_cast<int32_t>(QEventID::SetServerUrl), true, {}};
    case 2: return Expected{fsm, false, XFSMState::Empty};
    case 3: return Expected{static_cast<int32_t>(QEventID::SetUserData), true, {}};
    case 8: return Expected{static_cast<int32_t>(QEventIDCamera::ResetCamera), false, {}};
    case 1000: return Expected{fsm, false, XFSMState::GIS};
    case 1001: return Expected{static_cast<int32_t>(QEventID::SendPosition2Camera), true, {}};
    case 1002:
        return Expected{static_cast<int32_t>(QEventIDCamera::SetCameraControlEnabled), false, {}};
    case 2000: return Expected{fsm, true, XFSMState::BIMBridge};
    case 2001: return Expected{static_cast<int32_t>(QEventID::APIShowTerrain), false, {}};
    case 2002: return Expected{static_cast<int32_t>(QEventID::APIChangeBridgeLocation), false, {}};
    case 3000: return Expected{fsm, true, XFSMState::BIMTunnel};
    case 4000: return Expected{fsm, true, XFSMState::BIMBeam};
    case 6000: return Expected{fsm, true, XFSMState::TrafficAssurance};
    case 8000: return Expected{fsm, true, XFSMState::TunnelPrediction};
    case 8001: return Expected{static_cast<int32_t>(QEventID::GetGeoglyPredictData), true, {}};
    case 8002: return Expected{static_cast<int32_t>(QEventID::ChangePredcitonPile), false, {}};
    case 8003: return Expected{static_cast<int32_t>(QEventID::OutLinePredict), true, {}};
    case 9000: return Expected{fsm, true, XFSMState::Organization};
    case 9001: return Expected{static_cast<int32_t>(QEventID::RefreshOrganizationData), true, {}};
    case 10100:
        return Expected{static_cast<int32_t>(QEventIDCamera::ChangeScreenResolution), false, {}};
    default: return std::nullopt; // no handler, or a handler that sends nothing
    }
}

struct Harness {
    orvex::World* world = new orvex::World();
    orvex::APIManager* api = nullptr;
    Recorder* recorder = nullptr;
    LineCheckSink sink;

    Harness() {
        api = orvex::XFramework::Create()->CreateManager<orvex::APIManager>();
        recorder = world->CreateNode("Recorder")->AddComponent<Recorder>();
        for (EventKey id :
             {EventKey(QEventID::SetServerUrl), EventKey(QEventID::ChangeFSMState),
              EventKey(QEventID::SetUserData), EventKey(QEventID::SendPosition2Camera),
              EventKey(QEventID::APIShowTerrain), EventKey(QEventID::APIChangeBridgeLocation),
              EventKey(QEventID::RefreshOrganizationData), EventKey(QEventID::OutLinePredict),
              EventKey(QEventID::GetGeoglyPredictData), EventKey(QEventID::ChangePredcitonPile),
              EventKey(QEventIDCamera::ResetCamera),
              EventKey(QEventIDCamera::SetCameraControlEnabled),
              EventKey(QEventIDCamera::ChangeScreenResolution)})
            recorder->Listen(id);
        orvex::Log::AddSink(&sink);
    }
};

void CheckFraming(orvex::APIManager& api, const uint8_t* data, size_t size) {
    int32_t code = 0;
    if (size >= 4) std::memcpy(&code, data, 4);
    const std::string arg(reinterpret_cast<const char*>(data) + (size >= 4 ? 4 : 0),
                          size >= 4 ? size - 4 : 0);
    const auto command = static_cast<orvex::APICommand>(code);

    int32_t splitCode = -1;
    std::string splitData = "unset";
    const std::string withArg = api.GenerateMessage(command, {Body(arg)});
    FUZZ_CHECK(orvex::APIManager::SplitMessage(withArg, splitCode, splitData));
    FUZZ_CHECK(splitCode == code);
    FUZZ_CHECK(splitData == arg);

    const std::string bare = api.GenerateMessage(command, {});
    FUZZ_CHECK(bare == orvex::ToText(code));
    FUZZ_CHECK(orvex::APIManager::SplitMessage(bare, splitCode, splitData));
    FUZZ_CHECK(splitCode == code);
    FUZZ_CHECK(splitData.empty());
}

void CheckDispatch(Harness& h, std::string_view message) {
    h.recorder->events.clear();
    h.api->ExecuteCommand(message);
    const std::vector<Seen>& events = h.recorder->events;
    FUZZ_CHECK(events.size() <= 1);
    if (events.empty()) return;

    // Something was dispatched, so the message named a code: the text before the first
    // separator (or the whole message), and the data after it.
    const size_t pos = message.find("#@");
    const bool split = pos != std::string_view::npos && pos >= 1;
    const std::string_view codeText = split ? message.substr(0, pos) : message;
    const std::string_view data = split ? message.substr(pos + 2) : std::string_view();
    const std::optional<int32_t> code = orvex::ParseInt32(codeText);
    FUZZ_CHECK(code.has_value());
    const std::optional<Expected> expected = EventOf(*code);
    FUZZ_CHECK(expected.has_value());
    FUZZ_CHECK(events[0].id == expected->event);
    const Body* carried = &events[0].body;
    if (expected->state) {
        auto request = carried->Share<orvex::XFSMStateData>();
        FUZZ_CHECK(request != nullptr);
        FUZZ_CHECK(request->state == *expected->state);
        carried = &request->data;
    }
    if (expected->carriesData) {
        const std::string* text = carried->AsString();
        FUZZ_CHECK(text != nullptr);
        FUZZ_CHECK(*text == data);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness* harness = new Harness();
    harness->world->MakeCurrent();
    CheckFraming(*harness->api, data, size);
    CheckDispatch(*harness, std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
