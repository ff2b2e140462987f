#pragma once

#include <content/DynamicSceneManager.h>
#include <engine/scene/Component.h>
#include <engine/scene/MathTypes.h>
#include <engine/scene/Object.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orvex {

using FloatFunction = std::function<float()>;
using Vector3Function = std::function<Vec3()>;

// One level of detail: a set of streaming configurations with their own block size and reach,
// valid while the distance is below maxRange.
struct LODData {
    std::vector<std::string> arrayConfig;
    int eachBlockRange = DynamicSceneManager::DEFAULT_EACH_BLOCK_RANGE;
    int insideOffset = DynamicSceneManager::DEFAULT_INSIDE_OFFSET;
    std::vector<std::string> arrayAssetsNamePriority;
    float maxRange = 0;
    DynamicSceneManager::LoadedCallback OnEnter;
    std::function<void()> OnStay;
    std::function<void()> OnExit;
};

// A state with an integer identity and enter / stay / exit steps.
class StateBase {
public:
    virtual ~StateBase() = default;
    virtual void OnEnterState() {}
    virtual void OnStayState() {}
    virtual bool CheckExitState(int /*nextState*/) { return true; }
    virtual void OnExitState() {}

    int m_State = 0;
};

// The active level: streams its configurations while it is current.
class LODState : public StateBase {
public:
    LODState(LODData* data, DynamicSceneManager* manager, Vector3Function getFocusPosition);

    void OnEnterState() override;
    // Refreshes the streaming scene on even frames (the camera refreshes on odd ones).
    void OnStayState() override;
    bool CheckExitState(int nextState) override { return nextState != m_State; }
    void OnExitState() override;

    LODData* m_Data;
    Ref<DynamicSceneManager> m_DynamicSceneManager;
    Vector3Function GetFocusPosition;
};

// Switches a scene between streamed versions of itself by distance: exactly one level is
// active, and at most once per switching interval the level the distance selects takes over.
class LODManager : public Component {
    ORVEX_COMPONENT_NOCLONE(LODManager)
public:
    static constexpr const char* ERROR_NO_DATA = "arrayLODData is null";
    static constexpr const char* ERROR_NO_DISTANCE = "GetDistance delegate is null";
    static constexpr const char* ERROR_NO_FOCUS = "GetFocusPosition delegate is null";
    static constexpr const char* ERROR_INDEX = "Index out of range. Length of LODData is ";

    void SetSwitchInterValTime(float seconds) { m_SwitchInterValTime = seconds; }
    void SetUpdateDelayTime(float seconds) { m_UpdateDelayTime = seconds; }
    void SetbAutoChangeState(bool on) { m_bAutoChangeState = on; }

    void Initialize(const std::vector<LODData>* arrayLODData, FloatFunction getDistance,
                    Vector3Function getFocusPosition);
    void Reset();
    void ChangeState(int index);
    void ChangeState(std::unique_ptr<LODState> next);
    int GetLODIndexByDistance(float distance) const;
    void AutoChangeState();

    bool IsInitialized() const { return m_bInit; }
    LODState* CurrentState() const { return m_CurrentState.get(); }
    // Index of the active level in the sorted list, -1 when none.
    int CurrentIndex() const { return m_CurrentIndex; }
    const std::vector<LODData>& Levels() const { return m_ListLODData; }
    DynamicSceneManager* LevelManager(int index) const;

protected:
    void Update() override;
    void OnDestroy() override;

private:
    float m_SwitchInterValTime = 0;
    float m_UpdateDelayTime = 0;
    bool m_bAutoChangeState = true;
    FloatFunction GetDistance;
    Vector3Function GetFocusPosition;
    std::unique_ptr<LODState> m_CurrentState;
    int m_CurrentIndex = -1;
    std::vector<LODData> m_ListLODData;
    std::map<int, Ref<DynamicSceneManager>> m_DictDynamicSceneManager;
    bool m_bInit = false;
    double m_LastSwitchTime = 0;
};

} // namespace orvex
