/*
 * Prepares the check panel hidden, lets its opener bind the back button, and empties the line list
 * on hiding.
 */
#include <features/bridge/UI_CheckMode.h>

#include <engine/scene/Node.h>
#include <engine/scene/World.h>

namespace orvex {

const BindingTable& UI_CheckMode::BindingFields() {
    static const BindingTable t = {
        ORVEX_BIND(UI_CheckMode, Button_Back),
        ORVEX_BIND(UI_CheckMode, LayoutGroup_Content),
        ORVEX_BIND(UI_CheckMode, Text_Content),
    };
    return t;
}

void UI_CheckMode::OnInit(const Body&) {
    if (Text_Content) {
        // The template is moved out to the panel itself before Hide is called, because OnHide
        // destroys whatever is a child of the content group.
        Text_Content->GetNode()->SetParent(GetNode(), false);
        Text_Content->GetNode()->SetActive(false);
    }
    if (LayoutGroup_Content) LayoutGroup_Content->GetNode()->SetActive(false);
    Hide();
}

void UI_CheckMode::BindBackAction(std::function<void()> action) {
    if (!Button_Back) return;
    // Clears listeners from every source, so an empty action leaves the button doing nothing.
    Button_Back->m_OnClick.RemoveAllListeners();
    if (action) Button_Back->m_OnClick.AddListener(std::move(action));
}

void UI_CheckMode::OnHide() {
    if (!LayoutGroup_Content) return;
    Node* content = LayoutGroup_Content->GetNode();
    World* world = GetWorld();
    while (content->ChildCount() > 0) {
        Node* child = content->Child(content->ChildCount() - 1);
        // The loop ends because detaching lowers the child count at once; it does not rely on when
        // Destroy takes effect.
        child->SetParent(nullptr, false);
        world->Destroy(child);
    }
}

} // namespace orvex
