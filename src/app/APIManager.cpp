/*
 * Turns numbered text commands into engine events and state changes, and numbered commands of the
 * viewer into text for the host. An incoming message is logged, split into code and argument,
 * checked against a queue of required codes and then given to the listeners registered for its
 * code. Commands raised inside the viewer arrive as events and are rebuilt as text, so they take
 * the same path. The argument being dispatched is kept in one shared body, which handlers can
 * forward without another copy. OnAwake must run first, since it fills the listener table and
 * subscribes to the events.
 */
#include <app/APIManager.h>
#include <engine/core/Log.h>
#include <engine/core/Str.h>
#include <engine/platform/HostBridge.h>
#include <engine/scene/World.h>
#include <framework/ClassExtention.h>
#include <framework/QMsg.h>
#include <framework/XFSMStateData.h>

#include <glm/vec2.hpp>

namespace orvex {

namespace {
constexpr const char* LOG_EXECUTE = "Orvex3D ExecuteCommand : ";
constexpr const char* LOG_SEND = "Orvex3D SendCommand : ";
constexpr const char* NULL_MESSAGE = "ExecuteCommand received null message!";
constexpr const char* BAD_FORMAT = "Input string was not in a correct format.";
constexpr const char* OVERFLOW_TEXT = "Value was either too large or too small for an Int32.";
// Format replaces {0} with the name of the code the queue is waiting for.
constexpr const char* CHECK_FAILED =
    "Check received command failed! Next required APICommand is {0}!";
constexpr const char* HANDLER_EXISTS = "OnReceivedCommand is already exists!";
// Logged for an empty argument, since a std::string reference has no null state.
constexpr const char* DATA_NULL = "Data is null!";
constexpr const char* DATASTR_NULL = "dataStr is null!";
constexpr const char* CAMERA_CONTROL_PARSE = "SetCameraControlEnabled can not parse to int. ";
constexpr const char* SHOW_TERRAIN_PARSE = "ShowTerrain can not parse to int. ";
constexpr const char* BRIDGE_LOCATION_PARSE = "ChangeBridgeLocation can not parse to int. ";
constexpr const char* PREDICTION_PILE_PARSE = "ChangePerdictionPile can not parse to int. ";
constexpr const char* FPS_PARSE = "SetTargetFPS can not parse to int. ";
constexpr const char* FPS_NEGATIVE = "FPS must be greater or equal than 0";
constexpr const char* RESOLUTION_LENGTH = "Resolution data length must be greater than 2!";
constexpr const char* REDACTED_FORMAT = "{0}#@({1} bytes)";

// The decimal code the way the host protocol reads it; logs the parser's error on failure.
bool ParseCode(std::string_view text, int32_t& code) {
    if (auto v = ParseInt32(text)) {
        code = *v;
        return true;
    }
    // Reached only when the 32-bit parse failed: 3000000000 fits 64 bits and is reported as an
    // overflow, while "12a" fails both parses and is judged below.
    if (auto wide = ParseInt64(text)) Log::Error(OVERFLOW_TEXT);
    else {
        // Digits too many for 64 bits are an overflow too, anything else a format error.
        std::string_view t = TrimAscii(text);
        // One sign is dropped so that "-99999999999999999999" still counts as digits and is
        // reported as an overflow. A lone "-" leaves nothing and is a format error.
        if (!t.empty() && (t[0] == '-' || t[0] == '+')) t.remove_prefix(1);
        bool digits = !t.empty();
        for (char c : t) digits = digits && c >= '0' && c <= '9';
        Log::Error(digits ? OVERFLOW_TEXT : BAD_FORMAT);
    }
    return false;
}
} // namespace

void APIManager::OnAwake() {
    RegisterEvent<&APIManager::OnSendCommandEvent>(QEventID::SendCommand);
    RegisterEvent<&APIManager::OnExecuteCommandInternal>(QEventID::ExecuteCommandInternal);

    // Binds a member function to this object, so every command below gets one handler with the
    // same signature.
    auto reg = [this](APICommand c, void (APIManager::*m)(const std::string&)) {
        RegisterCommandListener(c, OnReceivedCommand(this, m));
    };
    reg(APICommand::SetServerUrl, &APIManager::SetServerUrl);
    reg(APICommand::SetUserData, &APIManager::SetUserData);
    reg(APICommand::ChangeSceneToEmpty, &APIManager::ChangeSceneToEmpty);
    reg(APICommand::ResetCamera, &APIManager::ResetCamera);
    reg(APICommand::InitializeGIS, &APIManager::InitializeGIS);
    reg(APICommand::FocusToTarget, &APIManager::FocusToTarget);
    reg(APICommand::SetCameraControlEnabled, &APIManager::SetCameraControlEnabled);
    reg(APICommand::InitializeBIMBridge, &APIManager::InitializeBIMBridge);
    reg(APICommand::ShowTerrain, &APIManager::ShowTerrain);
    reg(APICommand::APIChangeBridgeLocation, &APIManager::APIChangeBridgeLocation);
    reg(APICommand::InitializeBIMTunnel, &APIManager::InitializeBIMTunnel);
    reg(APICommand::InitializeBIMBeam, &APIManager::InitializeBIMBeam);
    reg(APICommand::InitTrafficAssurance, &APIManager::InitTrafficAssurance);
    reg(APICommand::InitTunnelPrediction, &APIManager::InitTunnelPrediction);
    reg(APICommand::InitOrganization, &APIManager::InitOrganization);
    reg(APICommand::RefreshOrganizationData, &APIManager::RefreshOrganizationData);
    reg(APICommand::ChangeScreenResolution, &APIManager::ChangeScreenResolution);
    reg(APICommand::SetTargetFPS, &APIManager::SetTargetFPS);
    reg(APICommand::CaptureAllKeyboardInput, &APIManager::CaptureAllKeyboardInput);
    reg(APICommand::ChangePrediction, &APIManager::ChangePredictionStatue);
    reg(APICommand::ChangePerdictionPile, &APIManager::ChangePerdictionPile);
    reg(APICommand::RefreshPredictionData, &APIManager::RefreshPredictionData);
}

// Handlers for one code run in the order they were registered. An equal handler is logged and
// dropped, so none runs twice for one command.
void APIManager::RegisterCommandListener(APICommand command, const OnReceivedCommand& handler) {
    auto& list = m_DictOnReceivedCommand[command];
    for (auto& h : list) {
        if (h == handler) {
            Log::Error(HANDLER_EXISTS);
            return;
        }
    }
    list.push_back(handler);
}

bool APIManager::SplitMessage(std::string_view message, int32_t& command, std::string& dataStr) {
    command = 0;
    dataStr.clear();
    if (message.empty()) {
        Log::Error(NULL_MESSAGE);
        return false;
    }
    size_t pos = message.find(SPLIT_FLAG);
    std::string_view code = message;
    // "12#@a#@b" gives code 12 and data "a#@b": later separators stay in the data for the handler
    // to cut. A message that starts with the separator has no code, so the whole text goes to
    // ParseCode and is refused. The 2 is the length of SPLIT_FLAG.
    if (pos != std::string_view::npos && pos >= 1) {
        code = message.substr(0, pos);
        dataStr = message.substr(pos + 2);
    }
    return ParseCode(code, command);
}

// A match removes the head, so the required codes must arrive in queue order. A mismatch leaves
// the queue as it is, and the same code stays required for the next message.
int APIManager::CheckNextReceivedCommand(int32_t command) {
    if (m_QueueReceivedWaiting.empty()) return -1;
    APICommand head = m_QueueReceivedWaiting.front();
    if (static_cast<int32_t>(head) == command) {
        m_QueueReceivedWaiting.pop_front();
        return -1;
    }
    return static_cast<int>(head);
}

void APIManager::ExecuteCommand(std::string_view message) {
    int32_t code = 0;
    std::string data;
    // The received line is logged before anything else; the user data carries the identity the
    // token is made of, so for that command only its length is logged.
    size_t pos = message.find(SPLIT_FLAG);
    // This first parse only decides how the line is logged; SplitMessage parses again and reports
    // errors. It uses the same separator test, so both see the same code.
    auto early = pos != std::string_view::npos && pos >= 1 ? ParseInt32(message.substr(0, pos))
                                                           : std::optional<int32_t>();
    if (early && *early == static_cast<int32_t>(APICommand::SetUserData))
        Log::Info(LOG_EXECUTE + Format(REDACTED_FORMAT, *early, message.size() - pos - 2));
    else Log::Info(LOG_EXECUTE, message);

    if (!SplitMessage(message, code, data)) return;
    // The queue is checked before the listeners are looked up, so a required code is used up even
    // if nothing listens for it.
    int required = CheckNextReceivedCommand(code);
    if (required != -1) {
        Log::Error(Format(CHECK_FAILED, EnumToString(static_cast<APICommand>(required))));
        return;
    }
    auto it = m_DictOnReceivedCommand.find(static_cast<APICommand>(code));
    // A code without listeners is ignored, with no log entry beyond the received line.
    if (it == m_DictOnReceivedCommand.end() || it->second.empty()) return;
    // The data string lives in a body that handlers forwarding it share (see DataBody); a
    // command run from inside a handler keeps its own and the outer one is restored after.
    Body dataBody(std::move(data));
    // Refers to the string held by the body, not to a copy. DataBody recognises the argument by
    // this address, so handlers must be given this very reference.
    const std::string& dataStr = *dataBody.AsString();
    std::swap(m_CurrentData, dataBody);
    struct Restore {
        Body& current;
        Body& outer;
        // Runs on every way out, including an exception from a handler. As restore is declared
        // after dataBody, it is destroyed first and swaps while dataBody is still alive.
        ~Restore() { std::swap(current, outer); }
    } restore{m_CurrentData, dataBody};
    // The count is taken first; a handler that registers more for this code does not run them now.
    size_t count = it->second.size();
    for (size_t i = 0; i < count; ++i) {
        // Looked up again on each pass because a handler may change the list. The handler is
        // copied out before the call, since a registration can reallocate the vector while it
        // runs.
        auto found = m_DictOnReceivedCommand.find(static_cast<APICommand>(code));
        if (found == m_DictOnReceivedCommand.end() || i >= found->second.size()) break;
        OnReceivedCommand handler = found->second[i];
        if (handler) handler(dataStr);
    }
}

Body APIManager::DataBody(const std::string& data) const {
    // Compares addresses, not text: an equal string stored elsewhere gets a body of its own.
    if (m_CurrentData.AsString() == &data) return m_CurrentData;
    return Body(data);
}

// Code 12 with parameters "a" and "b" gives "12#@a#@b"; without parameters it gives "12". The
// member buffer is cleared and reused between calls, and the caller receives a copy.
std::string APIManager::GenerateMessage(APICommand command, const std::vector<Body>& arrayParams) {
    m_StringBuilder.clear();
    m_StringBuilder += ToText(static_cast<int32_t>(command));
    for (const Body& p : arrayParams) {
        m_StringBuilder += SPLIT_FLAG;
        m_StringBuilder += p.ToString();
    }
    return m_StringBuilder;
}

// A successful lookup is remembered and later calls skip it, while a failed one is tried again
// next time. The bridge itself is fetched on every call, so a missing world or service still gives
// null after an earlier success.
IHostBridge* APIManager::HostActivity() {
    World* world = GetWorld();
    IHostBridge* bridge = world ? world->GetService<IHostBridge>() : nullptr;
    if (m_ActivityFound && bridge) return bridge;
    // Default text for when there is no bridge; LookUpActivity receives it as well and can put its
    // own reason there.
    std::string error = "No host activity is attached to this viewer.";
    if (bridge && bridge->LookUpActivity(error)) {
        m_ActivityFound = true;
        return bridge;
    }
    Log::Error(error);
    return nullptr;
}

// The message is logged before the host is looked up, so the log also shows commands that found no
// host and were dropped.
void APIManager::SendCommand(APICommand command, const std::vector<Body>& arrayObject) {
    std::string message = GenerateMessage(command, arrayObject);
    Log::Info(LOG_SEND, message);
    if (IHostBridge* host = HostActivity())
        host->CallActivity(EXECUTE_COMMAND_FUNCTION_NAME, message);
}

void APIManager::OnSendCommandEvent(int32_t, QMsg& msg) {
    auto data = msg.Body.Share<APICommandData>();
    if (ClassExtention::IsNull(data)) return;
    std::vector<Body> params;
    // Without a value only the code is sent, with no trailing separator.
    if (data->data.HasValue()) params.push_back(data->data);
    SendCommand(data->command, params);
    // Recycled last, because the command and data are read from the record above.
    data->Recycle2Cache();
}

void APIManager::OnExecuteCommandInternal(int32_t, QMsg& msg) {
    auto data = msg.Body.Share<APICommandData>();
    if (ClassExtention::IsNull(data)) return;
    // Rebuilding the text sends an internal command through the same queue check and listeners as
    // one from the host. The string is independent of the record, which can then be recycled
    // before the command runs.
    std::string message = ToText(static_cast<int32_t>(data->command));
    if (data->data.HasValue()) {
        message += SPLIT_FLAG;
        message += data->data.ToString();
    }
    // The record is consumed like any other request record before the command runs, so a
    // handler further down may allocate it again.
    data->Recycle2Cache();
    ExecuteCommand(message);
}

// Packs the target state and its data into one record, as a state change event carries a single
// body.
void APIManager::RequestState(int32_t state, Body data) {
    SendEvent(QEventID::ChangeFSMState,
              Body(XFSMStateData::Allocate(static_cast<XFSMState>(state), std::move(data))));
}

void APIManager::SetServerUrl(const std::string& data) {
    SendEvent(QEventID::SetServerUrl, DataBody(data));
}

// An empty argument stops here, whereas SetServerUrl forwards an empty one.
void APIManager::SetUserData(const std::string& data) {
    if (data.empty()) {
        Log::Error(DATA_NULL);
        return;
    }
    SendEvent(QEventID::SetUserData, DataBody(data));
}

void APIManager::ChangeSceneToEmpty(const std::string&) {
    RequestState(static_cast<int32_t>(XFSMState::Empty), Body());
}

void APIManager::ResetCamera(const std::string&) { SendEvent(QEventIDCamera::ResetCamera); }

// The host's argument is ignored; the state always receives false.
void APIManager::InitializeGIS(const std::string&) {
    RequestState(static_cast<int32_t>(XFSMState::GIS), Body(false));
}

void APIManager::FocusToTarget(const std::string& data) {
    SendEvent(QEventID::SendPosition2Camera, DataBody(data));
}

void APIManager::SetCameraControlEnabled(const std::string& data) {
    auto v = ParseInt32(data);
    if (!v) {
        Log::Error(CAMERA_CONTROL_PARSE, data);
        return;
    }
    // Any non-zero number enables control, so "-1" counts as on and only zero turns it off.
    SendEvent(QEventIDCamera::SetCameraControlEnabled, Body(*v != 0));
}

void APIManager::InitializeBIMBridge(const std::string& data) {
    if (data.empty()) {
        Log::Error(DATASTR_NULL);
        return;
    }
    RequestState(static_cast<int32_t>(XFSMState::BIMBridge), DataBody(data));
}

void APIManager::ShowTerrain(const std::string& data) {
    auto v = ParseInt32(data);
    if (!v) {
        Log::Error(SHOW_TERRAIN_PARSE, data);
        return;
    }
    // The number is forwarded as it is, not reduced to a bool as in SetCameraControlEnabled.
    SendEvent(QEventID::APIShowTerrain, Body(*v));
}

void APIManager::APIChangeBridgeLocation(const std::string& data) {
    auto v = ParseInt32(data);
    if (!v) {
        Log::Error(BRIDGE_LOCATION_PARSE, data);
        return;
    }
    SendEvent(QEventID::APIChangeBridgeLocation, Body(*v));
}

void APIManager::InitializeBIMTunnel(const std::string& data) {
    if (data.empty()) {
        Log::Error(DATA_NULL);
        return;
    }
    RequestState(static_cast<int32_t>(XFSMState::BIMTunnel), DataBody(data));
}

void APIManager::InitializeBIMBeam(const std::string& data) {
    if (data.empty()) {
        Log::Error(DATA_NULL);
        return;
    }
    RequestState(static_cast<int32_t>(XFSMState::BIMBeam), DataBody(data));
}

// Unlike the three BIM commands, this one and the next two accept an empty argument and still
// request the state.
void APIManager::InitTrafficAssurance(const std::string& data) {
    RequestState(static_cast<int32_t>(XFSMState::TrafficAssurance), DataBody(data));
}

void APIManager::InitTunnelPrediction(const std::string& data) {
    RequestState(static_cast<int32_t>(XFSMState::TunnelPrediction), DataBody(data));
}

void APIManager::InitOrganization(const std::string& data) {
    RequestState(static_cast<int32_t>(XFSMState::Organization), DataBody(data));
}

void APIManager::RefreshOrganizationData(const std::string& data) {
    SendEvent(QEventID::RefreshOrganizationData, DataBody(data));
}

void APIManager::ChangePredictionStatue(const std::string& data) {
    SendEvent(QEventID::OutLinePredict, DataBody(data));
}

void APIManager::RefreshPredictionData(const std::string& data) {
    SendEvent(QEventID::GetGeoglyPredictData, DataBody(data));
}

// The host switches the shown prediction by its ID.
void APIManager::ChangePerdictionPile(const std::string& data) {
    auto v = ParseInt32(data);
    if (!v) {
        Log::Error(PREDICTION_PILE_PARSE, data);
        return;
    }
    SendEvent(QEventID::ChangePredcitonPile, Body(*v));
}
void APIManager::CaptureAllKeyboardInput(const std::string&) {}

void APIManager::SetTargetFPS(const std::string& data) {
    auto v = ParseInt32(data);
    if (!v) {
        Log::Error(FPS_PARSE, data);
        return;
    }
    // Zero passes this check and reaches the world unchanged. If there is no world, the value is
    // dropped.
    if (*v < 0) {
        Log::Error(FPS_NEGATIVE);
        return;
    }
    if (World* world = GetWorld()) world->SetTargetFrameRate(*v);
}

void APIManager::ChangeScreenResolution(const std::string& data) {
    if (data.empty()) {
        Log::Error(DATA_NULL);
        return;
    }
    // Only the first two parts are read: they are cut out in place, so an argument of many
    // separators costs nothing per part.
    const std::string_view text = data;
    const std::string_view separator = SPLIT_FLAG;
    const size_t first = text.find(separator);
    if (first == std::string_view::npos) {
        Log::Error(RESOLUTION_LENGTH);
        return;
    }
    const std::string_view rest = text.substr(first + separator.size());
    auto w = ParseInt32(text.substr(0, first));
    // "1920#@1080#@60" leaves "1080#@60" as rest, and the cut gives 1080. With only two parts,
    // find returns npos and substr takes all of rest.
    auto h = ParseInt32(rest.substr(0, rest.find(separator)));
    // If either part is not a number, the command ends without an event or a log entry of its own.
    if (!w || !h) return;
    SendEvent(QEventIDCamera::ChangeScreenResolution,
              Body(glm::vec2(static_cast<float>(*w), static_cast<float>(*h))));
}

} // namespace orvex
