#pragma once

#include <functional>

namespace orvex {

class QMonoBehaviour;
struct RaycastHit;

// Binds the camera controller's tap callbacks to a view: `onHit` for a tap that picks a piece,
// `onMiss` (when given) for a tap that picks nothing. They run only while `view` lives.
void BindScenePicking(QMonoBehaviour& view, std::function<void(const RaycastHit&)> onHit,
                      std::function<void()> onMiss = {});

} // namespace orvex
