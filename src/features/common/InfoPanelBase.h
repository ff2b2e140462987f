#pragma once

#include <engine/core/Body.h>
#include <engine/gui/Graphic.h>
#include <engine/gui/RectTransform.h>
#include <engine/gui/Selectable.h>
#include <engine/scene/MathTypes.h>
#include <framework/QEventID.h>
#include <framework/QMsg.h>
#include <framework/ui/ComponentBinding.h>
#include <framework/ui/UIPanel.h>

#include <memory>
#include <string>
#include <vector>

namespace orvex {

// The lines and the screen tracking of the info panels that follow a picked piece: a column of
// text lines made from one hidden template line, and a check button below them; the panel
// stands where the piece's anchor point is on screen, frame after frame.
class InfoPanelBase : public UIPanel {
public:
    Ref<RectTransform> LayoutGroup_Content;
    Ref<Text> Text_Content;
    Ref<Button> Button_Check;

    static const BindingTable& BindingFields();

    // The texts of the lines shown, in order.
    std::vector<std::string> Lines() const;

protected:
    // Takes the template line out of the column and hides the panel; the check button runs
    // OnButtonCheck.
    void OnInit(const Body& uiData) override;
    void LateUpdate() override;
    void OnClose() override {}

    virtual void OnButtonCheck() {}

    void AddLine(const std::string& text);
    void ClearLines();
    // Follows `unit` from now on, at `anchor` in its own space.
    void FollowUnit(Node* unit, const Vec3& anchor);
    void Follow();
    void OnHideInfoPanel(int32_t, QMsg& msg);

private:
    std::vector<Ref<Node>> m_TextContentList;
    Ref<Node> m_Unit;
    Ref<RectTransform> m_RectTransform;
    Vec3 m_AnchorPosition{0.0f};
};

// An info panel for one kind of record: it shows on ShowInfoPanel with a record of that kind and
// hides on HideInfoPanel; a record of another kind is another panel's, and this one hides.
template <class Record>
class RecordInfoPanel : public InfoPanelBase {
public:
    const std::shared_ptr<Record>& Data() const { return m_Data; }

protected:
    void RegisterUIEvent() override {
        RegisterEvent<&RecordInfoPanel::OnShowInfoPanel>(QEventID::ShowInfoPanel);
        RegisterEvent<&RecordInfoPanel::OnHideInfoPanel>(QEventID::HideInfoPanel);
    }
    // Adds the lines of `data` (the lines of the record shown before are gone).
    virtual void FillLines(const Record& data) = 0;
    // Where on the piece the panel stands, in the piece's own space.
    virtual Vec3 Anchor(Node* /*unit*/) const { return Vec3(0.0f); }

    std::shared_ptr<Record> m_Data;

private:
    void OnShowInfoPanel(int32_t, QMsg& msg) {
        auto data = msg.Body.Share<Record>();
        if (!data) {
            Hide();
            return;
        }
        m_Data = data;
        Show();
        ClearLines();
        FillLines(*data);
        Node* unit = data->unitTransform.Get();
        FollowUnit(unit, unit ? Anchor(unit) : Vec3(0.0f));
    }
};

} // namespace orvex
