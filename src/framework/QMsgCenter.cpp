#include <engine/core/Log.h>
#include <engine/core/Str.h>
#include <engine/scene/World.h>
#include <framework/QMsg.h>
#include <framework/QMsgCenter.h>

namespace orvex {

static constexpr const char* MSG_CENTER_NODE_NAME = "QMsgCenter";
static constexpr const char* SEND_FAILED = "Send event {0} failed!";

QMsgCenter* QMsgCenter::Existing() {
    World* world = World::Current();
    return world ? world->GetSingleton<QMsgCenter>() : nullptr;
}

QMsgCenter* QMsgCenter::Instance() {
    World* world = World::Current();
    if (!world) return nullptr;
    if (auto* c = world->GetSingleton<QMsgCenter>()) return c;
    Node* node = world->CreateNode(MSG_CENTER_NODE_NAME);
    world->DontDestroyOnLoad(node);
    auto* centre = node->AddComponent<QMsgCenter>();
    world->SetSingleton(centre);
    return centre;
}

bool QMsgCenter::RegisterEvent(EventKey id, const OnEvent& process) {
    return mEventSystem.Register(id, process);
}

void QMsgCenter::UnRegisterEvent(int32_t id, const OnEvent& process) {
    mEventSystem.UnRegister(id, process);
}

void QMsgCenter::SendMsg(const std::shared_ptr<QMsg>& msg) {
    if (!msg) return;
    // Hold the message for the whole dispatch: a handler may drop every other reference.
    std::shared_ptr<QMsg> keep = msg;
    if (!mEventSystem.Send(keep->EventID, *keep)) Log::Warning(Format(SEND_FAILED, keep->EventID));
    keep->Processed = true;
    if (keep->ReuseAble) SafeObjectPool<QMsg>::Instance().Recycle(keep);
}

} // namespace orvex
