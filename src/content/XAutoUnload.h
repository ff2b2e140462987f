#pragma once

#include <engine/scene/Component.h>

#include <string>

namespace orvex {

// Ties a node made from a loaded template to its archive: the archive reference the load took
// is released when the node is destroyed. A copy of such a node takes a reference of its own,
// so every copy releases exactly once.
class XAutoUnload : public Component {
    ORVEX_COMPONENT_NOCLONE(XAutoUnload)
public:
    static constexpr const char* ERROR_ALREADY_INITIALIZED =
        "XAutoDispose on {0} has been initialized.";

    XAutoUnload() = default;
    XAutoUnload(const XAutoUnload& other);

    const std::string& AssetName() const { return m_AssetName; }
    bool IsInitialized() const { return m_bInit; }
    void Initialize(const std::string& assetName);

    std::unique_ptr<Component> Clone() const override;

protected:
    // Also for a copy that never became active: its copying took a reference (Clone).
    void OnDestroyed() override;

private:
    std::string m_AssetName;
    bool m_bInit = false;
};

} // namespace orvex
