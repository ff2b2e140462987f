#pragma once

#include <framework/APICommand.h>
#include <framework/QMgrBehaviour.h>
#include <framework/SceneType.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvex {

class XLoadingRequest;

// Switches the whole 3D scene: loads the scene of a SceneType through the asset loader, cancels
// a load still in progress, tells the host which scene is coming, and announces success or
// failure on the bus.
class SceneManager : public QMgrBehaviour {
    ORVEX_COMPONENT_NOCLONE(SceneManager)
public:
    static constexpr int32_t kManagerId = 5000;
    int32_t ManagerId() const override { return kManagerId; }

    void ChangeScene(SceneType sceneType, std::function<void()> onLoaded,
                     std::function<void(SceneType)> onLoadFailed);
    bool IsLoading() const { return m_LoadingSceneRequest != nullptr; }

protected:
    void OnAwake() override;

private:
    void OnChangeSceneToEmpty(int32_t, QMsg& msg);
    void OnChangeSceneTo(int32_t id, QMsg& msg);
    void OnChangeSceneFailed(SceneType sceneType);
    void SendHostCommand(APICommand command, Body data = {});

    std::shared_ptr<XLoadingRequest> m_LoadingSceneRequest;
};

// Keeps the user data the host sends at start-up and checks the user's rights.
class UserManager : public QMgrBehaviour {
    ORVEX_COMPONENT_NOCLONE(UserManager)
public:
    static constexpr int32_t kManagerId = 4000;
    int32_t ManagerId() const override { return kManagerId; }

    // Whether the user holds the right; when not, the host is shown `data`.
    bool CheckRight(UserRights rights, const std::string& data);
    // Name patterns of the UI panel binding.
    void SetUIMatcher(std::vector<std::string> arrayMatchers);

    const std::shared_ptr<struct UserData>& GetUserData() const { return m_UserData; }
    const std::string& Authority() const { return m_Authority; }
    const std::vector<std::string>& Matchers() const { return m_Matchers; }

protected:
    void OnAwake() override;

private:
    void OnSetUserData(int32_t, QMsg& msg);

    std::shared_ptr<struct UserData> m_UserData;
    std::string m_Authority;
    std::vector<std::string> m_Matchers;
};

} // namespace orvex
