/*
 * Drives start-up from the server address to the empty scene, and afterwards passes state changes
 * to the state machine. Control runs through events: Start asks the host for the address,
 * OnSetServerUrl installs it and sends InitManagerConfig, and this manager handles that event too,
 * to download the system configuration. Two inside events are waited for, the configuration file
 * and the asset loader, before OnFinishAllEventsInside reports this manager. The handlers are
 * registered in OnAwake, ahead of the request in Start, so the host's answer finds them in place.
 */
#include <app/ManagerTable.h>
#include <app/SystemManager.h>
#include <content/XResourceManager.h>
#include <engine/core/Log.h>
#include <engine/platform/Settings.h>
#include <engine/scene/World.h>
#include <framework/APICommand.h>
#include <framework/ClassExtention.h>
#include <framework/QMsg.h>
#include <framework/XFramework.h>
#include <net/XHttpManager.h>

namespace orvex {

namespace {
constexpr const char* INSIDE_RESOURCE_MANAGER = "XResourceManager";
constexpr const char* SERVER_URL_EMPTY = "Receive server url is null or empty!";
// A server address is kept by the scheduler, the configuration prefix and every feature manager,
// and goes into every request: one far beyond any real address would be copied a dozen times.
constexpr size_t MAX_SERVER_URL_BYTES = 4096;
constexpr const char* SERVER_URL_TOO_LONG =
    "Receive server url is too long: {0} bytes (at most {1})! It is ignored.";
constexpr const char* LOG_SET_SERVER_URL = "Set server url : ";
constexpr const char* CONFIG_PREFIX_EMPTY = "urlConfigPrefix is null or empty";
constexpr const char* ASSETS_URL_EMPTY = "AssetsUrl is null or empty!";
constexpr const char* LOG_RESOURCES_READY = "Initialize XResourceManager succees.";
constexpr const char* LOG_CONFIG_LOADED = "System config is loaded!";
constexpr const char* CONFIG_LOAD_FAILED = "System config load failed";
constexpr const char* CONFIG_READ_FAILED = "Read {0} failed: {1}";
constexpr const char* LOG_ALL_LOADED = "All other managers have been loaded!";
constexpr const char* PUBLIC_KEY_MISSING =
    "No server public key is set: operation requests will carry no token.";
} // namespace

namespace {
// A type of its own keeps the prefix apart from other state in the world's services, which is
// asked for by type. Each World thus has its own prefix.
struct ConfigPrefix {
    std::string text;
};
} // namespace

std::string& SystemManager::URL_CONFIG_PREFIX(World& world) {
    return world.GetServices().State<ConfigPrefix>().text;
}

void SystemManager::OnAwake() {
    URL_CONFIG_PREFIX(*GetWorld()).clear();
    m_FSMSystem->ChangeState(XFSMState::Initialize);
    // Exactly the managers this build creates that start-up waits for, itself first.
    for (int32_t id : WaitedManagerIds()) AddWaitingManagerID(id);
    // Both waits are opened before any request starts, and OnFinishEventsInside must later be
    // given exactly these names.
    AddWaitingEventsInside(FILE_NAME_CONFIG_SYSTEM);
    AddWaitingEventsInside(INSIDE_RESOURCE_MANAGER);
    RegisterEvent<&SystemManager::OnSetServerUrl>(QEventID::SetServerUrl);
    RegisterEvent<&SystemManager::OnChangeFSMState>(QEventID::ChangeFSMState);
    RegisterEvent<&SystemManager::OnChangeToLastState>(QEventID::ChangeToLastState);
    RegisterEvent<&SystemManager::OnInitManagerConfig>(QEventID::InitManagerConfig);
    RegisterEvent<&SystemManager::OnInitAnotherManagerMsg>(QEventID::OnInitAnotherManager);
}

void SystemManager::Start() { SendHostCommand(APICommand::SetServerUrl); }

void SystemManager::Update() { m_FSMSystem->Update(); }

void SystemManager::SendHostCommand(APICommand command) {
    SendEvent(QEventID::SendCommand, Body(APICommandData::Allocate(command)));
}

void SystemManager::OnSetServerUrl(int32_t, QMsg& msg) {
    const std::string* url = msg.Body.AsString();
    if (!url || url->empty()) {
        Log::Error(SERVER_URL_EMPTY);
        return;
    }
    // The limit is inclusive: 4096 bytes pass, 4097 do not. A rejected address returns before
    // anything is stored, so one received earlier stays in force.
    if (url->size() > MAX_SERVER_URL_BYTES) {
        Log::Error(Format(SERVER_URL_TOO_LONG, url->size(), MAX_SERVER_URL_BYTES));
        return;
    }
    std::string& prefix = URL_CONFIG_PREFIX(*GetWorld());
    // The postfix brings its own leading slash, so the address is expected without a trailing one.
    prefix = *url + URL_POSTFIX_CONFIG;
    if (XHttpManager* http = XHttpManager::Instance()) {
        http->SetUrlPrefix(*url);
        Log::Info(LOG_SET_SERVER_URL + http->UrlPrefix());
    }
    // The key is a deployment setting of the viewer; it never appears in the log.
    Settings* settings = GetWorld()->GetService<Settings>();
    std::string key = settings ? settings->Get(SETTING_PUBLIC_KEY) : std::string();
    if (key.empty()) Log::Warning(PUBLIC_KEY_MISSING);
    if (XHttpManager* http = XHttpManager::Instance()) http->SetRSAPublicKey(key);
    // This goes out last because handlers may start requests at once, and those need the address
    // and the key already installed in the HTTP layer.
    SendEvent(QEventID::InitManagerConfig, Body(prefix));
}

void SystemManager::OnInitManagerConfig(int32_t, QMsg& msg) {
    const std::string* prefix = msg.Body.AsString();
    if (!prefix || prefix->empty()) {
        Log::Error(CONFIG_PREFIX_EMPTY);
        return;
    }
    XHttpManager* http = XHttpManager::Instance();
    if (!http) return;
    auto request = http->GetText(
        *prefix + FILE_NAME_CONFIG_SYSTEM,
        XHttpSuccessCallback([this](const Body& text) { OnSystemConfigLoaded(text); }),
        XHttpFailedCallback([this] { OnSystemConfigLoadFailed(); }));
    // The callbacks hold a plain `this`, so they must not run once this manager is gone.
    if (request) m_ListXHttpRequest.push_back(request);
}

void SystemManager::OnSystemConfigLoaded(const Body& text) {
    std::shared_ptr<SystemConfig> config =
        ReadJsonBody<SystemConfig>(text, [](const std::string& error) {
            Log::Error(Format(CONFIG_READ_FAILED, FILE_NAME_CONFIG_SYSTEM,
                              error)); // the reader names the field
        });
    // An unreadable file ends here: an earlier configuration is kept and neither inside event is
    // finished.
    if (ClassExtention::IsNull(config)) return;
    m_Config = config;
    if (m_Config->urlAssets.empty()) {
        Log::Error(ASSETS_URL_EMPTY);
    } else {
        // The asset loader may finish long after this call, so its callback holds a Ref and does
        // nothing if the manager has been destroyed meanwhile.
        Ref<SystemManager> self(this);
        XResourceManager::Initialize(
            m_Config->urlAssets,
            [self] {
                if (!self) return;
                Log::Info(LOG_RESOURCES_READY);
                self->OnFinishEventsInside(INSIDE_RESOURCE_MANAGER, true);
            },
            nullptr, false);
    }
    // The file counts as loaded even when urlAssets is empty; the asset loader's event is finished
    // only by the callback above.
    OnFinishEventsInside(FILE_NAME_CONFIG_SYSTEM, true);
    Log::Info(LOG_CONFIG_LOADED);
}

void SystemManager::OnSystemConfigLoadFailed() {
    OnFinishEventsInside(FILE_NAME_CONFIG_SYSTEM, false);
    Log::Error(CONFIG_LOAD_FAILED);
}

void SystemManager::OnFinishAllEventsInside() {
    // This manager reports through the bus like the others, so its own entry in the waiting list
    // is dealt with by OnInitAnotherManagerMsg and needs no special case.
    SendEvent(QEventID::OnInitAnotherManager,
              Body(WaitingManagerData::Allocate(kManagerId, m_bInitEventsInside, kManagerId)));
    SendHostCommand(APICommand::InitializeSystemSuccees);
}

void SystemManager::OnInitAnotherManagerMsg(int32_t, QMsg& msg) {
    OnInitAnotherManager(msg.Body.Share<WaitingManagerData>());
}

void SystemManager::OnInitAllOtherManagers() {
    // Start-up completes once. Managers that reload later (the GIS manager, when the host sends
    // new user data) report again; that must not send the viewer back to the empty scene.
    if (m_StartUpCompleted) return;
    // Set before the events below go out, so a report that arrives while they are handled cannot
    // start the sequence again.
    m_StartUpCompleted = true;
    Log::Info(LOG_ALL_LOADED);
    Ref<SystemManager> self(this);
    auto ready = std::make_shared<BodyAction>();
    // The action travels as the parameter of the change to Empty. That state's enter action sends
    // it on with ChangeSceneToEmpty, and SceneManager calls it once the empty scene has loaded, so
    // a failed load sends no OrvexAllReady.
    ready->action = [self] {
        if (self) self->SendHostCommand(APICommand::OrvexAllReady);
    };
    SendEvent(QEventID::ChangeFSMState,
              Body(XFSMStateData::Allocate(XFSMState::Empty, Body(ready))));
}

void SystemManager::OnChangeFSMState(int32_t, QMsg& msg) {
    auto data = msg.Body.Share<XFSMStateData>();
    if (ClassExtention::IsNull(data)) return;
    // Take what the change needs first: an action may allocate (and so reuse) this record.
    XFSMState state = data->state;
    Body param = data->data;
    m_FSMSystem->ChangeState(state, param);
    // The handler gives the record back to its cache, so a sender must not touch an XFSMStateData
    // after sending it.
    data->Recycle2Cache();
}

void SystemManager::OnChangeToLastState(int32_t, QMsg& msg) {
    // Unlike OnChangeFSMState, the body is itself the parameter here, so there is no record to
    // unpack or recycle.
    m_FSMSystem->ChangeToLastState(msg.Body);
}

} // namespace orvex
