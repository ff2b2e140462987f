#pragma once

#include <engine/core/Delegate.h>
#include <framework/APICommand.h>
#include <framework/QMgrBehaviour.h>

#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

class IHostBridge;

// The host bridge: receives command texts from the host ("code" or "code#@argument"), turns
// them into events, and sends the viewer's own commands to the host activity's method
// "_ExecuteCommand". Also carries out the device commands: screen resolution, frame rate and
// keyboard capture.
class APIManager : public QMgrBehaviour {
    ORVEX_COMPONENT_NOCLONE(APIManager)
public:
    static constexpr int32_t kManagerId = 3000;
    int32_t ManagerId() const override { return kManagerId; }

    static constexpr const char* SPLIT_FLAG = "#@";
    static constexpr const char* EXECUTE_COMMAND_FUNCTION_NAME = "_ExecuteCommand";

    using OnReceivedCommand = Delegate<void(const std::string&)>;

    // The host's entry point: one command message.
    void ExecuteCommand(std::string_view message);

    void RegisterCommandListener(APICommand command, const OnReceivedCommand& handler);
    void SendCommand(APICommand command, const std::vector<Body>& arrayObject);

    std::string GenerateMessage(APICommand command, const std::vector<Body>& arrayParams);
    // Splits "code#@data" at the first separator. False (with the error logged) when the
    // message is empty or its code part is not a decimal integer.
    static bool SplitMessage(std::string_view message, int32_t& command, std::string& dataStr);
    // -1 when the queue of required codes is empty or its head matches, else the head's code.
    int CheckNextReceivedCommand(int32_t command);

    std::deque<APICommand> m_QueueReceivedWaiting;

protected:
    void OnAwake() override;

private:
    void OnSendCommandEvent(int32_t, QMsg& msg);
    void OnExecuteCommandInternal(int32_t, QMsg& msg);

    void SetServerUrl(const std::string& data);
    void SetUserData(const std::string& data);
    void ChangeSceneToEmpty(const std::string& data);
    void ResetCamera(const std::string& data);
    void InitializeGIS(const std::string& data);
    void FocusToTarget(const std::string& data);
    void SetCameraControlEnabled(const std::string& data);
    void InitializeBIMBridge(const std::string& data);
    void ShowTerrain(const std::string& data);
    void APIChangeBridgeLocation(const std::string& data);
    void InitializeBIMTunnel(const std::string& data);
    void InitializeBIMBeam(const std::string& data);
    void InitTrafficAssurance(const std::string& data);
    void InitTunnelPrediction(const std::string& data);
    void InitOrganization(const std::string& data);
    void RefreshOrganizationData(const std::string& data);
    void ChangeScreenResolution(const std::string& data);
    void SetTargetFPS(const std::string& data);
    void CaptureAllKeyboardInput(const std::string& data);
    void ChangePredictionStatue(const std::string& data);
    void ChangePerdictionPile(const std::string& data);
    void RefreshPredictionData(const std::string& data);

    void RequestState(int32_t state, Body data);
    // The data string as an event body: the command's own body when `data` is the data string
    // being dispatched, so forwarding a large argument does not copy it again.
    Body DataBody(const std::string& data) const;
    IHostBridge* HostActivity();

    std::map<APICommand, std::vector<OnReceivedCommand>> m_DictOnReceivedCommand;
    std::string m_StringBuilder;
    Body m_CurrentData; // the data string of the command being dispatched
    bool m_ActivityFound = false;
};

} // namespace orvex
