/*
 * Keeps a selected index into a list of options, shows that option in a caption and opens a pop-up
 * list to pick another. Show clones a template into a list with one toggle per option and lays a
 * click-catching blocker under it. A pick runs through OnSelectItem, which stores the value and
 * closes the list; Hide destroys what Show built. The list, blocker and item references are the
 * shared state that tells these methods what is open.
 */
#include <engine/gui/Dropdown.h>

#include <engine/gui/Canvas.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>

#include <algorithm>

namespace orvex {

// With options present the index is clamped, so 7 among 3 options becomes 2; without options it is
// stored as given. Setting the current value again refreshes the caption but raises no event, even
// when send is true.
void Dropdown::Set(int v, bool send) {
    const int count = static_cast<int>(m_Options.size());
    if (count > 0) v = std::clamp(v, 0, count - 1);
    if (v == m_Value && (count == 0 || v < count)) {
        RefreshShownValue();
        return;
    }
    m_Value = v;
    // The value and caption are updated before listeners run, so a listener sees the new state.
    RefreshShownValue();
    if (send) m_OnValueChanged.Invoke(m_Value);
}

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
    for (auto& t : texts) m_Options.push_back({t, nullptr});
    // The index stays as it was but may now point at an option it had no match for, so the caption
    // is refreshed.
    RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<OptionData>& options) {
    m_Options.insert(m_Options.end(), options.begin(), options.end());
    RefreshShownValue();
}

void Dropdown::ClearOptions() {
    m_Options.clear();
    // Resets the index without raising the change event.
    m_Value = 0;
    RefreshShownValue();
}

// An index outside the options clears the caption and its image rather than failing.
void Dropdown::RefreshShownValue() {
    const OptionData* shown = m_Value >= 0 && m_Value < static_cast<int>(m_Options.size())
                                  ? &m_Options[m_Value]
                                  : nullptr;
    if (Text* t = m_CaptionText.Get(GetNode())) t->SetText(shown ? shown->text : std::string());
    if (Image* img = m_CaptionImage.Get(GetNode())) {
        img->m_Sprite = shown ? shown->image : nullptr;
        // An image without a sprite is disabled so that it does not draw an empty box.
        img->SetEnabled(img->m_Sprite != nullptr);
    }
}

void Dropdown::OnPointerClick(PointerEventData&) {
    if (IsExpanded()) Hide();
    else Show();
}

std::vector<Toggle*> Dropdown::ListItems() const {
    std::vector<Toggle*> out;
    for (auto& r : m_Items)
        if (Toggle* t = r.Get()) out.push_back(t);
    return out;
}

void Dropdown::Show() {
    if (!IsActiveAndEnabled() || !IsInteractable() || IsExpanded()) return;
    RectTransform* tmpl = m_Template.Get(GetNode());
    Text* itemText = m_ItemText.Get(GetNode());
    if (!tmpl || !itemText) return;
    // The item is the toggle the item text belongs to, inside the template.
    Node* itemNode = nullptr;
    // There is no break, so with nested toggles the outermost one below the template wins.
    for (Node* n = itemText->GetNode(); n && n != tmpl->GetNode(); n = n->Parent())
        if (n->GetComponent<Toggle>()) itemNode = n;
    if (!itemNode) return;
    // Paths are recorded on the template because cloning creates new nodes; the same paths then
    // find the matching nodes in the list and in each item.
    const std::string itemPath = RelativePath(tmpl->GetNode(), itemNode);
    const std::string textPath = RelativePath(itemNode, itemText->GetNode());
    Image* itemImage = m_ItemImage.Get(GetNode());
    const std::string imagePath =
        itemImage ? RelativePath(itemNode, itemImage->GetNode()) : std::string();

    Canvas* canvas = GetNode()->GetComponentInParent<Canvas>();
    // The root canvas hosts the blocker so that it spans the whole canvas and not just the
    // drop-down.
    Node* host = canvas ? canvas->RootCanvas()->GetNode() : GetNode();

    // A transparent full-screen blocker under the list closes it on a click beside it.
    Node* blocker = GetWorld()->CreateNode("Blocker", host);
    auto* brt = blocker->AddComponent<RectTransform>();
    brt->StretchToParent();
    auto* bimg = blocker->AddComponent<Image>();
    // Zero alpha keeps the blocker invisible while its image still gives the button an area to
    // hit.
    bimg->m_Color = Vec4(0.0f);
    auto* bbtn = blocker->AddComponent<Button>();
    bbtn->m_OnClick.AddListener([this] { Hide(); });
    m_Blocker = Ref<Node>(blocker);

    // The list is built where the template sits (below the drop-down, sized by its anchors
    // against the drop-down), then moved above the blocker.
    Node* list = tmpl->GetNode()->CloneTree(tmpl->GetNode()->Parent());
    list->SetName("Dropdown List");
    list->SetActive(true);
    // Remembered so that Hide can destroy the list.
    m_List = Ref<Node>(list);

    Node* listItem = ResolveRelativePath(list, itemPath);
    if (!listItem) return;
    Node* itemParent = listItem->Parent();
    RectTransform* itemRt = RectTransform::Of(listItem);
    // Measured on the cloned template item and used as the height of every row.
    const float itemHeight = itemRt ? itemRt->Rect().height : 0.0f;
    const int count = static_cast<int>(m_Options.size());

    // The content holds exactly the items; a list taller than that shrinks to fit.
    if (RectTransform* contentRt = RectTransform::Of(itemParent)) {
        const float contentHeight = itemHeight * static_cast<float>(count);
        contentRt->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, contentHeight);
        RectTransform* viewportRt =
            itemParent->Parent() ? RectTransform::Of(itemParent->Parent()) : nullptr;
        RectTransform* listRt = RectTransform::Of(list);
        // Takes the unused viewport height off the list and keeps its margins: with a list of 160,
        // a viewport of 150 and content of 60, the list becomes 160 - 90 = 70. Longer content
        // leaves the list at its template height.
        if (viewportRt && listRt && contentHeight < viewportRt->Rect().height)
            listRt->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical,
                                              listRt->Rect().height -
                                                  (viewportRt->Rect().height - contentHeight));
    }

    m_Items.clear();
    for (int i = 0; i < count; ++i) {
        // Rows are cloned from the item inside the new list, so the template itself stays
        // untouched.
        Node* item = listItem->CloneTree(itemParent);
        item->SetName("Item " + std::to_string(i) + ": " + m_Options[i].text);
        item->SetActive(true);
        // One under another from the content's top edge, each the template item's height.
        if (RectTransform* rt = RectTransform::Of(item)) {
            // Both vertical anchors go to the top edge, which makes the offset below count from
            // there; the horizontal anchors keep the template's values.
            rt->SetAnchors({rt->AnchorMin().x, 1.0f}, {rt->AnchorMax().x, 1.0f});
            rt->SetSizeDelta({rt->SizeDelta().x, itemHeight});
            // The pivot term places the row's top edge at -i * itemHeight. With height 20 and
            // pivot 0.5, row 0 sits at -10 and row 1 at -30, covering -20 to -40.
            rt->SetAnchoredPosition({rt->AnchoredPosition().x,
                                     -itemHeight * (static_cast<float>(i) + 1.0f - rt->Pivot().y)});
        }
        if (Node* tn = ResolveRelativePath(item, textPath))
            if (auto* t = tn->GetComponent<Text>()) t->SetText(m_Options[i].text);
        if (!imagePath.empty())
            if (Node* in = ResolveRelativePath(item, imagePath))
                if (auto* img = in->GetComponent<Image>()) {
                    img->m_Sprite = m_Options[i].image;
                    img->SetEnabled(img->m_Sprite != nullptr);
                }
        auto* toggle = item->GetComponent<Toggle>();
        // Marks the current option silently and before the listener is attached, so building the
        // list does not count as a pick.
        toggle->SetIsOnWithoutNotify(i == m_Value);
        // The new toggle state is ignored: clicking the option already chosen switches its toggle
        // off, yet still counts as picking it.
        toggle->m_OnValueChanged.AddListener([this, i](bool) { OnSelectItem(i); });
        m_Items.emplace_back(toggle);
    }
    // The source item has served its purpose and is hidden; it is not part of m_Items.
    listItem->SetActive(false);

    // Above the blocker the list keeps the place and size it has under the drop-down: its
    // anchors referred to the drop-down, so under the canvas it gets a fixed rectangle.
    if (RectTransform* listRt = RectTransform::Of(list); listRt && host != GetNode()) {
        // Read before reparenting, while the anchors still refer to the drop-down.
        const UIRect placed = listRt->WorldRect();
        list->SetParent(host, true);
        if (RectTransform* hostRt = RectTransform::Of(host)) {
            const Vec2 mn = hostRt->WorldToLocal(placed.Min());
            const Vec2 size = hostRt->WorldToLocal(placed.Max()) - mn;
            listRt->SetAnchors(Vec2(0.0f), Vec2(0.0f));
            listRt->SetSizeDelta(size);
            // Anchored at the host's lower-left corner, the position is the distance from there to
            // the list's pivot. With a host minimum of (-960, -540), mn (-860, -440), size (200,
            // 100) and pivot (0.5, 1), it is (100, 100) + (100, 100) = (200, 200).
            listRt->SetAnchoredPosition(mn - hostRt->Rect().Min() + listRt->Pivot() * size);
        }
    }
}

void Dropdown::OnSelectItem(int index) {
    if (index < static_cast<int>(m_Items.size()))
        if (Toggle* t = m_Items[index].Get(); t && !t->IsOn()) t->SetIsOnWithoutNotify(true);
    SetValue(index);
    // Closes the list even when the picked value equals the current one.
    Hide();
}

// Can be called with nothing open, since missing nodes are skipped. During world shutdown it
// leaves the nodes alone.
void Dropdown::Hide() {
    World* w = GetWorld();
    if (!w || w->IsShuttingDown()) return;
    if (Node* list = m_List.Get()) w->Destroy(list);
    if (Node* blocker = m_Blocker.Get()) w->Destroy(blocker);
    m_List.Reset();
    m_Blocker.Reset();
    m_Items.clear();
}

void Dropdown::OnDisable() {
    // The list and blocker usually hang under the root canvas, so disabling this node would not
    // take them away.
    Hide();
    Selectable::OnDisable();
}

void Dropdown::OnCloned(const CloneMap& map) {
    Selectable::OnCloned(map);
    m_CaptionText.Remap(map);
    m_CaptionImage.Remap(map);
    m_Template.Remap(map);
    m_ItemText.Remap(map);
    m_ItemImage.Remap(map);
    // A copy starts closed: keeping these references would let its Hide destroy the list opened by
    // the original.
    m_List.Reset();
    m_Blocker.Reset();
    m_Items.clear();
}

} // namespace orvex
