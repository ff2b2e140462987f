#pragma once

#include <app/XFSMSystem.h>
#include <framework/APICommand.h>
#include <framework/QMgrBehaviour.h>
#include <net/records/SystemRecords.h>

#include <memory>
#include <string>
#include <vector>

namespace orvex {

// Runs the start-up of the whole viewer and owns the top-level state machine: asks the host for
// the server address, installs it and the server's public key in the HTTP layer, tells every
// manager where the configuration lies, loads "config_system.json", initialises the asset
// loader, waits for every manager and then enters the empty scene.
class SystemManager : public QMgrBehaviour {
    ORVEX_COMPONENT_NOCLONE(SystemManager)
public:
    static constexpr int32_t kManagerId = 2000;
    int32_t ManagerId() const override { return kManagerId; }

    static constexpr const char* FILE_NAME_CONFIG_SYSTEM = "config_system.json";
    static constexpr const char* URL_POSTFIX_CONFIG = "/OrvexAssets/Config/";
    // The viewer's configuration address prefix; empty until the server address arrives.
    static std::string& URL_CONFIG_PREFIX(World& world);
    // The viewer setting that holds the server's RSA public key (PEM text).
    static constexpr const char* SETTING_PUBLIC_KEY = "server_public_key";

    const std::shared_ptr<SystemConfig>& Config() const { return m_Config; }
    XFSMSystem& FSM() { return *m_FSMSystem; }

protected:
    void OnAwake() override;
    void Start() override;
    void Update() override;
    void OnFinishAllEventsInside() override;
    void OnInitAllOtherManagers() override;

private:
    void OnSetServerUrl(int32_t, QMsg& msg);
    void OnChangeFSMState(int32_t, QMsg& msg);
    void OnChangeToLastState(int32_t, QMsg& msg);
    void OnInitManagerConfig(int32_t, QMsg& msg);
    void OnInitAnotherManagerMsg(int32_t, QMsg& msg);
    void OnSystemConfigLoaded(const Body& text);
    void OnSystemConfigLoadFailed();
    void SendHostCommand(APICommand command);

    std::shared_ptr<SystemConfig> m_Config;
    bool m_StartUpCompleted = false;
    std::unique_ptr<XFSMSystem> m_FSMSystem = std::make_unique<XFSMSystem>();
};

} // namespace orvex
