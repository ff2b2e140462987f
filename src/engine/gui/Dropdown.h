#pragma once

#include <engine/gui/Selectable.h>

#include <string>
#include <vector>

namespace orvex {

// A selector showing the chosen option in a caption; a click opens a list built from the
// template (one copy of the template's item per option), choosing an item sets the value
// and closes the list, and a click beside the list closes it too.
class Dropdown : public Selectable, public IPointerClickHandler {
    ORVEX_COMPONENT(Dropdown)
public:
    struct OptionData {
        std::string text;
        std::shared_ptr<Sprite> image;
    };

    std::vector<OptionData> m_Options;
    UIRef<Text> m_CaptionText;
    UIRef<Image> m_CaptionImage;
    UIRef<RectTransform> m_Template; // inactive list template below the drop-down
    UIRef<Text> m_ItemText;          // inside the template's item
    UIRef<Image> m_ItemImage;
    UIEvent<int> m_OnValueChanged;

    int Value() const { return m_Value; }
    void SetValue(int v) { Set(v, true); }
    void SetValueWithoutNotify(int v) { Set(v, false); }
    // The value read from an archive.
    void SetInitialValue(int v) { m_Value = v; }

    void AddOptions(const std::vector<std::string>& texts);
    void AddOptions(const std::vector<OptionData>& options);
    void ClearOptions();
    void RefreshShownValue();

    void Show();
    void Hide();
    bool IsExpanded() const { return static_cast<bool>(m_List); }
    // The open list's items, in option order (empty when closed).
    std::vector<Toggle*> ListItems() const;

    void OnPointerClick(PointerEventData& e) override;
    void OnCloned(const CloneMap& map) override;

protected:
    void Start() override { RefreshShownValue(); }
    void OnDisable() override;

private:
    void Set(int v, bool send);
    void OnSelectItem(int index);

    int m_Value = 0;
    Ref<Node> m_List;
    Ref<Node> m_Blocker;
    std::vector<Ref<Toggle>> m_Items;
};

} // namespace orvex
