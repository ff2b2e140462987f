/*
 * Switches a component on and off and owns its main-loop tasks. Under an inactive node SetEnabled
 * just stores the flag, which Node::RunActivation reads when the node wakes. Once Node has marked
 * the component as being destroyed, SetEnabled and StartTask do nothing.
 */
#include <engine/scene/Component.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>

#include <algorithm>

namespace orvex {

Component::~Component() = default;

Transform& Component::GetTransform() const { return m_Node->GetTransform(); }
World* Component::GetWorld() const { return m_Node ? m_Node->GetWorld() : nullptr; }

bool Component::IsActiveAndEnabled() const {
    return m_Enabled && !m_Destroying && m_Node && m_Node->ActiveInHierarchy();
}

void Component::SetEnabled(bool enabled) {
    if (m_Enabled == enabled || m_Destroying) return;
    m_Enabled = enabled;
    if (!m_Node || !m_Node->ActiveInHierarchy()) return;
    // The state is recorded before the callback, so a nested SetEnabled inside it sees the new
    // value and OnEnable and OnDisable stay paired.
    if (enabled && !m_EnableState) {
        m_EnableState = true;
        OnEnable();
    } else if (!enabled && m_EnableState) {
        m_EnableState = false;
        OnDisable();
    }
}

void Component::StartTask(Task task) {
    if (task.IsDone()) return;
    if (m_Destroying) return; // dropping it cancels it
    // Forget finished tasks so the list stays short for long-lived components.
    m_Tasks.erase(
        std::remove_if(m_Tasks.begin(), m_Tasks.end(), [](const Task& t) { return t.IsDone(); }),
        m_Tasks.end());
    m_Tasks.push_back(std::move(task));
}

void Component::StopAllTasks() {
    // Moved out first, so code that changes m_Tasks during a cancel cannot disturb this loop.
    std::vector<Task> tasks;
    tasks.swap(m_Tasks);
    for (auto& t : tasks) t.Cancel();
}

size_t Component::RunningTaskCount() const {
    return static_cast<size_t>(
        std::count_if(m_Tasks.begin(), m_Tasks.end(), [](const Task& t) { return !t.IsDone(); }));
}

} // namespace orvex
