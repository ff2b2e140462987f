/*
 * Wraps the view's tap handlers in action records and sends them as events through the view
 * itself, one event per kind of tap.
 */
#include <features/common/ScenePicking.h>

#include <content/CameraRecords.h>
#include <framework/QEventID.h>
#include <framework/QMonoBehaviour.h>

#include <memory>
#include <utility>

namespace orvex {

void BindScenePicking(QMonoBehaviour& view, std::function<void(const RaycastHit&)> onHit,
                      std::function<void()> onMiss) {
    Ref<QMonoBehaviour> self(&view);
    auto hit = std::make_shared<RaycastSucceesAction>();
    hit->action = [self, onHit = std::move(onHit)](const RaycastHit& h) {
        if (self) onHit(h);
    };
    view.SendEvent(QEventIDCamera::BindRaycastSucceesAction, Body(hit));
    // Without a miss handler no miss event is sent, so this call leaves the miss binding as it
    // was.
    if (!onMiss) return;
    auto miss = std::make_shared<RaycastFailedAction>();
    miss->action = [self, onMiss = std::move(onMiss)] {
        if (self) onMiss();
    };
    view.SendEvent(QEventIDCamera::BindRaycastFailedAction, Body(miss));
}

} // namespace orvex
