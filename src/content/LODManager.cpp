/*
 * Streams one of several distance-graded versions of a scene at a time. Initialize sorts the
 * levels by maxRange, gives each its own DynamicSceneManager on this node and enters the level for
 * the current distance. From then on Update runs the stay step of the current LODState and lets
 * AutoChangeState look the distance up again. A state points straight into m_ListLODData, so that
 * list must stay unchanged while a state lives; Reset drops the two together.
 */
#include <content/LODManager.h>
#include <engine/core/Log.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>

#include <algorithm>

namespace orvex {

LODState::LODState(LODData* data, DynamicSceneManager* manager, Vector3Function getFocusPosition)
    : m_Data(data), m_DynamicSceneManager(manager), GetFocusPosition(std::move(getFocusPosition)) {
    // The whole part of maxRange is the state's identity, which CheckExitState compares. Levels
    // therefore need ranges that differ in their whole part: 100.2 and 100.8 both become 100 and
    // count as the same state.
    m_State = static_cast<int>(data->maxRange);
}

void LODState::OnEnterState() {
    if (DynamicSceneManager* m = m_DynamicSceneManager.Get())
        m->Initialize(m_Data->arrayConfig, m_Data->OnEnter, nullptr);
}

void LODState::OnStayState() {
    if (Time::frameCount() % 2 == 0 && GetFocusPosition)
        if (DynamicSceneManager* m = m_DynamicSceneManager.Get()) m->Refresh(GetFocusPosition());
    if (m_Data->OnStay) m_Data->OnStay();
}

void LODState::OnExitState() {
    if (DynamicSceneManager* m = m_DynamicSceneManager.Get()) m->Reset(false);
    if (m_Data->OnExit) m_Data->OnExit();
}

void LODManager::Initialize(const std::vector<LODData>* arrayLODData, FloatFunction getDistance,
                            Vector3Function getFocusPosition) {
    if (!arrayLODData) {
        Log::Error(ERROR_NO_DATA);
        return;
    }
    if (!getDistance) {
        Log::Error(ERROR_NO_DISTANCE);
        return;
    }
    if (!getFocusPosition) {
        Log::Error(ERROR_NO_FOCUS);
        return;
    }
    // Comes after the argument checks, so a refused call leaves a running set-up as it was.
    Reset();
    m_ListLODData = *arrayLODData;
    std::stable_sort(m_ListLODData.begin(), m_ListLODData.end(),
                     [](const LODData& a, const LODData& b) { return a.maxRange < b.maxRange; });
    for (size_t i = 0; i < m_ListLODData.size(); ++i) {
        const LODData& level = m_ListLODData[i];
        auto* manager = GetNode()->AddComponent<DynamicSceneManager>();
        manager->SetEachBlockRange(level.eachBlockRange);
        manager->SetInsideOffset(level.insideOffset);
        manager->SetArrayAssetsNamePriority(level.arrayAssetsNamePriority);
        m_DictDynamicSceneManager[static_cast<int>(i)] = manager;
    }
    GetDistance = std::move(getDistance);
    GetFocusPosition = std::move(getFocusPosition);
    m_bInit = true;
    if (!m_ListLODData.empty()) {
        int index = GetLODIndexByDistance(GetDistance());
        m_CurrentIndex = index;
        ChangeState(std::make_unique<LODState>(&m_ListLODData[index], LevelManager(index),
                                               GetFocusPosition));
    }
}

void LODManager::Reset() {
    for (auto& [index, ref] : m_DictDynamicSceneManager)
        if (DynamicSceneManager* m = ref.Get()) GetNode()->DestroyComponent(m);
    m_DictDynamicSceneManager.clear();
    m_CurrentState.reset();
    m_CurrentIndex = -1;
    m_ListLODData.clear();
    m_bInit = false;
}

DynamicSceneManager* LODManager::LevelManager(int index) const {
    auto it = m_DictDynamicSceneManager.find(index);
    return it == m_DictDynamicSceneManager.end() ? nullptr : it->second.Get();
}

int LODManager::GetLODIndexByDistance(float distance) const {
    if (m_ListLODData.empty()) return 0;
    // The first range strictly above the distance wins, which relies on the ascending sort. With
    // ranges 100 and 300, a distance of 99 gives 0, 100 gives 1, and 500 falls through to the last
    // level, 1.
    for (size_t i = 0; i < m_ListLODData.size(); ++i)
        if (m_ListLODData[i].maxRange > distance) return static_cast<int>(i);
    return static_cast<int>(m_ListLODData.size()) - 1;
}

void LODManager::ChangeState(int index) {
    if (index < 0 || index >= static_cast<int>(m_ListLODData.size())) {
        Log::Error(ERROR_INDEX + std::to_string(m_ListLODData.size()));
        return;
    }
    LODData* data = &m_ListLODData[index];
    if (m_CurrentState && !m_CurrentState->CheckExitState(static_cast<int>(data->maxRange))) return;
    m_CurrentIndex = index;
    ChangeState(std::make_unique<LODState>(data, LevelManager(index), GetFocusPosition));
}

void LODManager::ChangeState(std::unique_ptr<LODState> next) {
    // Exit runs before enter, so the old level's manager is reset before the new one is
    // initialised.
    if (m_CurrentState) m_CurrentState->OnExitState();
    m_CurrentState = std::move(next);
    if (m_CurrentState) m_CurrentState->OnEnterState();
}

void LODManager::AutoChangeState() {
    if (!m_bInit || !GetDistance) return;
    double now = Time::realtimeSinceStartup();
    if (now - m_LastSwitchTime < m_SwitchInterValTime) return;
    // Stamped even when the level stays the same, so the interval spaces the distance checks and
    // not just real switches.
    m_LastSwitchTime = now;
    ChangeState(GetLODIndexByDistance(GetDistance()));
}

void LODManager::Update() {
    if (!m_bInit) return;
    // The frame that uses up the delay is skipped too: with 0.05 s left and frames of 0.03 s, two
    // frames pass idle and the third does the work.
    if (m_UpdateDelayTime > 0) {
        m_UpdateDelayTime -= Time::deltaTime();
        return;
    }
    if (m_CurrentState) m_CurrentState->OnStayState();
    if (m_bAutoChangeState) AutoChangeState();
}

void LODManager::OnDestroy() {
    // The streaming managers sit on this node and reset themselves as they go.
    m_CurrentState.reset();
}

} // namespace orvex
