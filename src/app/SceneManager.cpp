/*
 * Switches 3D scenes on bus events and, separately, keeps the user's data and rights. A scene
 * event is translated through SCENE_EVENTS into a SceneType; ChangeScene then cancels a load still
 * pending, tells the host the new type and starts an asynchronous load whose callbacks announce
 * the outcome. m_LoadingSceneRequest is the state these steps share: it is set while a load is
 * pending and cleared when that load finishes or is superseded. The user half reports itself to
 * the start-up wait when usable user data arrives.
 */
#include <app/SceneManager.h>
#include <content/XLoadingRequest.h>
#include <content/XResourceManager.h>
#include <engine/core/Log.h>
#include <framework/APICommand.h>
#include <framework/ClassExtention.h>
#include <framework/QMsg.h>
#include <framework/ui/UIMgr.h>
#include <net/records/UserRecords.h>

namespace orvex {

namespace {
constexpr const char* CANCEL_LOADING = "Cancel loading scene : ";
constexpr const char* LOAD_FAILED = "Load scene failed! ";
constexpr const char* INSIDE_USER_MANAGER = "UserManager";

struct SceneEvent {
    QEventID id;
    SceneType type;
};
// OnAwake registers the same handler for each row and OnChangeSceneTo finds the row again by event
// ID, so the two cannot drift apart. ChangeSceneToEmpty is not listed, since its own handler also
// takes a callback from the message body.
constexpr SceneEvent SCENE_EVENTS[] = {
    {QEventID::ChangeSceneToGIS, SceneType::GIS},
    {QEventID::ChangeSceneToBIMBridge, SceneType::BIMBridge},
    {QEventID::ChangeSceneToBIMTunnel, SceneType::BIMTunnel},
    {QEventID::ChangeSceneToBIMBeam, SceneType::BIMBeam},
    {QEventID::ChangeSceneToTrafficAssurance, SceneType::TrafficAssurance},
    {QEventID::ChangeSceneToOrganization, SceneType::Organization},
    {QEventID::ChangeSceneToTunnelPrediction, SceneType::TunnelPrediction},
};
} // namespace

void SceneManager::OnAwake() {
    RegisterEvent<&SceneManager::OnChangeSceneToEmpty>(QEventID::ChangeSceneToEmpty);
    for (const SceneEvent& e : SCENE_EVENTS) RegisterEvent<&SceneManager::OnChangeSceneTo>(e.id);
}

void SceneManager::SendHostCommand(APICommand command, Body data) {
    SendEvent(QEventID::SendCommand, Body(APICommandData::Allocate(command, std::move(data))));
}

void SceneManager::ChangeScene(SceneType sceneType, std::function<void()> onLoaded,
                               std::function<void(SceneType)> onLoadFailed) {
    XResourceManager* loader = XResourceManager::Instance();
    if (m_LoadingSceneRequest) {
        // The scene's own name ("GIS"), not its archive's.
        auto* scene = dynamic_cast<XLoadingSceneRequest*>(m_LoadingSceneRequest.get());
        Log::Error(CANCEL_LOADING +
                   (scene ? scene->sceneName : m_LoadingSceneRequest->AssetName()));
        if (loader) loader->CancelLoadingRequest(m_LoadingSceneRequest);
        m_LoadingSceneRequest.reset();
    }
    // Sent before the loader is tested, so the host hears of the change even without a loader; in
    // that case neither callback runs.
    SendHostCommand(APICommand::ChangeSceneType, Body(static_cast<int32_t>(sceneType)));
    if (!loader) return;
    Ref<SceneManager> self(this);
    // Each load remembers its own request, so a callback of a superseded load (which the loader
    // never runs) could not clear the newer one either.
    auto holder = std::make_shared<std::weak_ptr<XLoadingRequest>>();
    // The holder is weak so that the callbacks do not keep their own request alive. It is still
    // empty when a load completes inside LoadSceneAsync; the comparison is then null against null
    // and the reset changes nothing. A false result means the manager is gone, and the caller's
    // callbacks are skipped as well.
    auto finished = [self, holder]() {
        if (!self) return false;
        if (self->m_LoadingSceneRequest == holder->lock()) self->m_LoadingSceneRequest.reset();
        return true;
    };
    auto request = loader->LoadSceneAsync(
        EnumToString(sceneType),
        [self, finished, sceneType, onLoaded] {
            if (!finished()) return;
            // The request is already cleared here, so a listener that starts another scene change
            // finds nothing to cancel.
            self->SendEvent(QEventID::OnChangeSceneSuccees, Body(sceneType));
            if (onLoaded) onLoaded();
        },
        [self, finished, sceneType, onLoadFailed] {
            if (!finished()) return;
            self->SendEvent(QEventID::OnChangeSceneFailed, Body(sceneType));
            if (onLoadFailed) onLoadFailed(sceneType);
        },
        false);
    // A load that completed inside the call has already run its callbacks.
    if (request && request->State() != XLoadingRequestState::Dirty) {
        *holder = request;
        m_LoadingSceneRequest = request;
    }
}

void SceneManager::OnChangeSceneToEmpty(int32_t, QMsg& msg) {
    std::function<void()> callback;
    if (auto* action = msg.Body.As<BodyAction>()) callback = action->action;
    Ref<SceneManager> self(this);
    ChangeScene(
        SceneType::Empty,
        [self, callback] {
            // The sender's callback runs before the host command; at start-up this puts
            // OrvexAllReady ahead of ChangeSceneToEmpty.
            if (callback) callback();
            if (self) self->SendHostCommand(APICommand::ChangeSceneToEmpty);
        },
        [self](SceneType t) {
            if (self) self->OnChangeSceneFailed(t);
        });
}

void SceneManager::OnChangeSceneTo(int32_t id, QMsg&) {
    for (const SceneEvent& e : SCENE_EVENTS) {
        if (static_cast<int32_t>(e.id) != id) continue;
        Ref<SceneManager> self(this);
        ChangeScene(e.type, nullptr, [self](SceneType t) {
            if (self) self->OnChangeSceneFailed(t);
        });
        return;
    }
}

void SceneManager::OnChangeSceneFailed(SceneType sceneType) {
    std::string message = LOAD_FAILED + EnumToString(sceneType);
    Log::Error(message);
    SendHostCommand(APICommand::ShowMessageBox, Body(message));
}

// ---------------------------------------------------------------------------------------------

void UserManager::OnAwake() {
    AddWaitingEventsInside(INSIDE_USER_MANAGER);
    RegisterEvent<&UserManager::OnSetUserData>(QEventID::SetUserData);
}

void UserManager::OnSetUserData(int32_t, QMsg& msg) {
    std::shared_ptr<UserData> data = ReadUserData(msg.Body);
    if (ClassExtention::IsNull(data)) return;
    m_UserData = data;
    m_Authority = data->authority;
    // The start-up report goes out only while inside events are still waited for; otherwise a new
    // message just replaces the data and the authority.
    bool first = !m_bInitEventsInside && !m_ListWaitingEventsInside.empty();
    if (first) {
        OnFinishEventsInside(INSIDE_USER_MANAGER, true);
        SendEvent(QEventID::OnInitAnotherManager,
                  Body(WaitingManagerData::Allocate(kManagerId, true, -1)));
    }
}

bool UserManager::CheckRight(UserRights rights, const std::string& data) {
    // The authority is a string of binary digits; anything else (or nothing) grants no right.
    uint64_t value = 0;
    // At most 63 digits fit without overflowing the 64-bit value. A longer string is still read,
    // but its wrapped value is never used because `valid` is already false.
    bool valid = !m_Authority.empty() && m_Authority.size() <= 63;
    for (char c : m_Authority) {
        if (c != '0' && c != '1') {
            valid = false;
            break;
        }
        value = value * 2 + static_cast<uint64_t>(c - '0');
    }
    constexpr int kRightCount = 4;
    // The last digit belongs to right 3 and the fourth from the end to right 0. For "0101" the
    // value is 5, so rights 1 and 3 are granted and 0 and 2 are not. A right above 3 gives a
    // negative bit, which the next test must stop before the shift.
    int bit = kRightCount - 1 - static_cast<int>(rights);
    if (valid && bit >= 0 && ((value >> bit) & 1u)) return true;
    SendEvent(QEventID::SendCommand,
              Body(APICommandData::Allocate(APICommand::ShowMessageBox, Body(data))));
    return false;
}

void UserManager::SetUIMatcher(std::vector<std::string> arrayMatchers) {
    // The copy has to come first: after the move below, the parameter no longer holds the
    // patterns.
    m_Matchers = arrayMatchers;
    UIMgr::SetArrayMatchers(std::move(arrayMatchers));
}

} // namespace orvex
