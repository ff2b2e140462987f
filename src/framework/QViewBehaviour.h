#pragma once

#include <framework/QMonoBehaviour.h>

namespace orvex {

// Base of every view: owns scene content and panels of one feature; reports its feature
// manager's ID. The view ID is handed out once by the framework.
class QViewBehaviour : public QMonoBehaviour {
public:
    virtual int32_t ManagerId() const = 0;
    QMgrBehaviour* Manager() override;
    int32_t SenderManagerId() override { return ManagerId(); }

    int32_t Id() const { return m_Id; }
    void SetId(int32_t id);

protected:
    int32_t m_Id = 0;
    bool m_bSetID = false;
};

} // namespace orvex
