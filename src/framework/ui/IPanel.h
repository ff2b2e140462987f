#pragma once

#include <engine/core/Body.h>
#include <framework/ui/UIPanelData.h>

#include <memory>

namespace orvex {

class Component;
class Node;

// What the panel manager needs of a panel.
class IPanel {
public:
    virtual ~IPanel() = default;
    // The panel's node.
    virtual Node* Transform() = 0;
    virtual std::shared_ptr<UIPanelInfo> PanelInfo() = 0;
    virtual void SetPanelInfo(std::shared_ptr<UIPanelInfo> info) = 0;
    virtual void Init(Body uiData) = 0;
    virtual void Open(Body uiData) = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual void Close(bool destroy) = 0;
    // The component that is the panel (its lifetime is the panel's).
    virtual Component* PanelComponent() = 0;
};

} // namespace orvex
