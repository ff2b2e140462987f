/*
 * Turns a tunnel's excavation records into floating windows along it, using the panel's own node
 * as a hidden template. OnInit measures the template, then BuildWindows derives the window
 * records, sorts them by distance from the tunnel start and groups close ones. CreateWindow copies
 * the template for the leader of a group and ShowEntry fills in its texts and rows. Tab listeners
 * hold only indices, which OnTab looks up in m_Windows to refill the same copy. OnClose has to
 * destroy the copies before ReleaseWindows empties m_Windows, since that list is the way to find
 * them.
 */
#include <features/tunnel/UI_BIMTunnel3D.h>

#include <content/PileUtility.h>
#include <content/XAutoUnload.h>
#include <engine/core/Log.h>
#include <engine/core/Str.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>
#include <features/tunnel/TunnelPanelRecords.h>

#include <algorithm>
#include <cmath>

namespace orvex {

namespace {
constexpr const char* WARNING_PILES = "Piles is not correct!";
constexpr const char* WARNING_PILES1 = "Piles1 is not correct!";
constexpr const char* WARNING_PILES2 = "Piles2 is not correct!";
constexpr const char* SPLIT = "+";

// "12+345" gives "12" and "345"; a text without "+" gives itself as the single piece, so the
// result is never empty and pieces[0] is valid for callers. The pieces are views into the caller's
// text and must not outlive it.
std::vector<std::string_view> SplitPile(std::string_view pile) {
    std::vector<std::string_view> pieces;
    size_t from = 0;
    while (true) {
        const size_t at = pile.find(SPLIT, from);
        pieces.push_back(pile.substr(from, at == std::string_view::npos ? at : at - from));
        if (at == std::string_view::npos) break;
        from = at + 1;
    }
    return pieces;
}

// The rows of a window from the text of a part's finished stretch.
std::string RowText(const TunnelProgressData& d) {
    // Cuts the fraction off without rounding: "120.9" shows as 120. Without a point, find returns
    // npos and substr keeps the whole text.
    const std::string length = d.pile_length.substr(0, d.pile_length.find('.'));
    return d.location_start + "--" + d.location_end + " " + length + "米";
}

// Looks at direct children only. A node it returns has a Text, which is why ShowEntry uses the
// component without another check.
Node* TextChild(Node* node) {
    for (size_t i = 0; i < node->ChildCount(); ++i)
        if (node->Child(i)->GetComponent<Text>()) return node->Child(i);
    return nullptr;
}

void DestroyVisibleChildren(Node* parent) {
    World* world = parent->GetWorld();
    // Runs from the last child down because detaching one shortens the list; counting up would
    // skip the child that moves into the freed place.
    for (size_t i = parent->ChildCount(); i-- > 0;) {
        Node* child = parent->Child(i);
        // Inactive children stay, so a hidden row template inside the group survives a change of
        // tab.
        if (!child->ActiveSelf()) continue;
        child->SetParent(nullptr, false);
        world->Destroy(child);
    }
}
} // namespace

const BindingTable& UI_BIMTunnel3D::BindingFields() {
    static const BindingTable t = {
        ORVEX_BIND(UI_BIMTunnel3D, Text_Time),
        ORVEX_BIND(UI_BIMTunnel3D, Text_Dig),
        ORVEX_BIND(UI_BIMTunnel3D, LayoutGroup_Progress),
        ORVEX_BIND(UI_BIMTunnel3D, ScrollRect_Progress),
        ORVEX_BIND(UI_BIMTunnel3D, LayoutGroup_Tab),
        ORVEX_BIND(UI_BIMTunnel3D, Text_Type),
        ORVEX_BIND(UI_BIMTunnel3D, Toggle_Tab),
    };
    return t;
}

// Both texts become metres first: "12+345" is 12 * 1000 + 345 = 12345, so against "12+300" the
// result is 45, whichever comes first. Exactly two pieces are required. A result of 0 can thus
// mean equal positions or a text that failed to parse.
float UI_BIMTunnel3D::CalculatePileToLength(std::string_view a, std::string_view b) {
    auto value = [](std::string_view pile, float& out) {
        const auto pieces = SplitPile(pile);
        if (pieces.size() != 2) {
            Log::Warning(WARNING_PILES + std::string(pile));
            return false;
        }
        float first = 0, second = 0;
        if (!PileUtility::TryParseFloat(pieces[0], first)) {
            Log::Warning(WARNING_PILES1 + std::string(pieces[0]));
            return false;
        }
        if (!PileUtility::TryParseFloat(pieces[1], second)) {
            Log::Warning(WARNING_PILES2 + std::string(pieces[1]));
            return false;
        }
        out = first * 1000.0f + second;
        return true;
    };
    float va = 0, vb = 0;
    if (!value(a, va) || !value(b, vb)) return 0;
    return std::fabs(va - vb);
}

// More lenient than CalculatePileToLength: a failed piece adds nothing and the rest still counts,
// so "12" yields 12000, and anything after a second "+" is ignored.
float UI_BIMTunnel3D::GetNum(std::string_view pile) {
    const auto pieces = SplitPile(pile);
    float result = 0;
    float first = 0, second = 0;
    if (PileUtility::TryParseFloat(pieces[0], first)) result = first * 1000.0f;
    else Log::Warning(WARNING_PILES1 + std::string(pieces[0]));
    // Without a "+" there is no metre piece: it counts as 0 like any piece that is not a number.
    const std::string_view secondText = pieces.size() > 1 ? pieces[1] : std::string_view();
    if (PileUtility::TryParseFloat(secondText, second)) result += second;
    else Log::Warning(WARNING_PILES2 + std::string(secondText));
    return result;
}

// Equal values pass in both directions, so stretches that share a border count as covered.
bool UI_BIMTunnel3D::CompareNumPlie(std::string_view f, std::string_view s, bool IsForward) {
    return IsForward ? GetNum(f) <= GetNum(s) : GetNum(f) >= GetNum(s);
}

std::vector<std::shared_ptr<UI_BIMTunnel3D::DigUIStruct>>
UI_BIMTunnel3D::BuildWindows(const TunnelBuildSummaryResult& r, float W) {
    std::vector<std::shared_ptr<DigUIStruct>> windows;
    if (r.extra.empty()) return windows;
    const float a = PileUtility::PileStr2Num(r.pile_start);
    const float b = PileUtility::PileStr2Num(r.pile_end);
    // True for a decreasing tunnel: the containment test below compares the other way.
    const bool IsForward = a > b;
    // Only full-face and upper-bench records open a window; records of other parts can still
    // appear as rows in the next loop.
    for (const TunnelProgressData& d : r.extra) {
        const bool full = d.part_proj == FULL_FACE;
        if (!full && d.part_proj != UPPER_BENCH) continue;
        auto w = std::make_shared<DigUIStruct>();
        w->Start_Plie = d.location_start;
        w->End_Plie = d.location_end;
        w->Start_Date = d.part_date;
        w->End_Date = d.end_date;
        w->Method = full ? DigMethod::QDM : DigMethod::STJ;
        // The centre lies half a width past the stretch's start, so the window begins there. With
        // W = 10 and a start 45 from the tunnel start, Postion is 50.
        w->Postion = W * 0.5f + CalculatePileToLength(r.pile_start, d.location_start);
        windows.push_back(std::move(w));
    }
    // A record becomes a row when its stretch covers the window's. In an increasing tunnel, window
    // 100 to 200 and record 50 to 300 pass as 100 >= 50 and 300 >= 200. In a decreasing one, 900
    // to 800 and 950 to 700 pass as 900 <= 950 and 700 <= 800. The window's own record matches as
    // well.
    for (auto& w : windows)
        for (const TunnelProgressData& d : r.extra)
            if (CompareNumPlie(w->Start_Plie, d.location_start, IsForward) &&
                CompareNumPlie(d.location_end, w->End_Plie, IsForward))
                w->ItemDataList.push_back({d.part_proj, RowText(d)});
    // The grouping below relies on this order: the leader of a group is the window nearest to the
    // tunnel start. Ties keep the order of the records.
    std::stable_sort(windows.begin(), windows.end(), [&r](const auto& x, const auto& y) {
        return CalculatePileToLength(r.pile_start, x->Start_Plie) <
               CalculatePileToLength(r.pile_start, y->Start_Plie);
    });
    // Distances are measured from the leader, not from the last member. With W = 10 and starts at
    // 0, 6 and 12, the first takes the second, and the third leads its own group although it is
    // only 6 from the second. A gap of exactly W does not join. Collected windows stay in the
    // returned list, so the caller has to skip them.
    for (size_t i = 0; i < windows.size(); ++i) {
        if (windows[i]->collected) continue;
        for (size_t j = i + 1; j < windows.size(); ++j)
            if (!windows[j]->collected &&
                std::fabs(windows[j]->Postion - windows[i]->Postion) < W) {
                windows[j]->collected = true;
                windows[i]->SubWindowsList.push_back(windows[j]);
            }
    }
    return windows;
}

void UI_BIMTunnel3D::OnInit(const Body& uiData) {
    m_Data = uiData.Share<UI_BIMTunnel3DData>();
    Node* root = GetNode();
    // Without a RectTransform the width stays 0, and then no windows are grouped.
    if (auto* rect = RectTransform::Of(root))
        m_Width = rect->SizeDelta().x * root->GetTransform().LocalScale().x;
    // The template and its nested row and tab templates are switched off before any copy is made,
    // so the copies carry them hidden and each use switches its own instance on.
    root->SetActive(false);
    if (Text_Type) Text_Type->GetNode()->SetActive(false);
    if (Toggle_Tab) Toggle_Tab->GetNode()->SetActive(false);
    Node* pivot = m_Data ? m_Data->PivotPoint.Get() : nullptr;
    if (m_Data && m_Data->Data && pivot)
        for (const TunnelBuildSummaryResult& r : m_Data->Data->result)
            for (const auto& window : BuildWindows(r, m_Width))
                if (!window->collected) CreateWindow(pivot, window);
    m_bSetupFinished = true;
}

// The bound fields point into the template, so the parts of a copy are found by name. Rows are
// appended, never replaced: a caller that refills a copy has to clear the old ones first, as OnTab
// does.
void UI_BIMTunnel3D::ShowEntry(Node* copy, const DigUIStruct& entry) const {
    if (Node* time = copy->FindDescendant("Text_Time"))
        if (Text* t = time->GetComponent<Text>())
            t->SetText(entry.Start_Date + "至" + entry.End_Date);
    if (Node* dig = copy->FindDescendant("Text_Dig"))
        if (Text* t = dig->GetComponent<Text>())
            t->SetText(entry.Method == DigMethod::STJ ? TEXT_BENCH_DIG : TEXT_FULL_DIG);
    Node* rows = copy->FindDescendant("LayoutGroup_Progress");
    if (!rows || !Text_Type) return;
    World* world = copy->GetWorld();
    for (const ItemData& item : entry.ItemDataList) {
        Node* row = world->Instantiate(*Text_Type->GetNode(), rows);
        row->SetActive(true);
        if (Text* t = row->GetComponent<Text>()) t->SetText(item.moduleType);
        if (Node* child = TextChild(row)) child->GetComponent<Text>()->SetText(item.modulePlie);
    }
}

void UI_BIMTunnel3D::CreateWindow(Node* pivot, const std::shared_ptr<DigUIStruct>& window) {
    World* world = GetWorld();
    Node* copy = world->Instantiate(*GetNode(), pivot);
    copy->SetActive(true);
    if (auto* unload = copy->GetComponent<XAutoUnload>()) copy->DestroyComponent(unload);
    orvex::Transform& t = copy->GetTransform();
    t.SetLocalPosition(Vec3(0.0f));
    t.SetLocalRotation(Quat(1, 0, 0, 0));
    ShowEntry(copy, *window);

    WindowCopy entry{copy, window, {}};
    // The index this entry will get from the push_back at the end; nothing may be added to
    // m_Windows in between, or the tab listeners would address the wrong window.
    const size_t windowIndex = m_Windows.size();
    if (!window->SubWindowsList.empty()) {
        // The leader needs a tab for its own data too: with two collected neighbours there are
        // three tabs, and index 2 is the leader itself.
        window->SubWindowsList.push_back(window);
        Node* tabs = copy->FindDescendant("LayoutGroup_Tab");
        ToggleGroup* group = tabs ? tabs->GetComponent<ToggleGroup>() : nullptr;
        for (size_t i = 0; tabs && Toggle_Tab && i < window->SubWindowsList.size(); ++i) {
            Node* tab = world->Instantiate(*Toggle_Tab->GetNode(), tabs);
            tab->SetActive(true);
            if (Node* label = tab->FindDescendant(CHILD_TAB_TEXT))
                if (Text* text = label->GetComponent<Text>())
                    text->SetText(window->SubWindowsList[i]->Start_Date);
            Toggle* toggle = tab->GetComponent<Toggle>();
            if (!toggle) continue;
            if (group) toggle->SetGroup(group);
            toggle->SetIsOnWithoutNotify(i == 0);
            Ref<UI_BIMTunnel3D> self(this);
            // The index i refers to SubWindowsList, not to entry.tabs, which can be shorter when a
            // tab has no Toggle. The Ref lets a late event find out that the panel is gone.
            toggle->m_OnValueChanged.AddListener([self, windowIndex, i](bool isOn) {
                if (self) self->OnTab(windowIndex, i, isOn);
            });
            entry.tabs.push_back(toggle);
        }
    }
    if (Node* scroll = copy->FindDescendant("ScrollRect_Progress"))
        if (auto* rect = scroll->GetComponent<ScrollRect>()) StartTask(ScrollToTop(rect));
    // The shift is added to Position once the local reset above has put the copy on the pivot.
    t.SetPosition(t.Position() + Vec3(0.0f, 0.0f, 1.0f) * window->Postion);
    m_Windows.push_back(std::move(entry));
}

// A switch between tabs also reports the one turned off, which is ignored here. The range checks
// drop events that arrive after ReleaseWindows has emptied the lists.
void UI_BIMTunnel3D::OnTab(size_t windowIndex, size_t entryIndex, bool isOn) {
    if (!m_bSetupFinished || !isOn || windowIndex >= m_Windows.size()) return;
    WindowCopy& w = m_Windows[windowIndex];
    Node* copy = w.node.Get();
    if (!copy || entryIndex >= w.window->SubWindowsList.size()) return;
    if (Node* rows = copy->FindDescendant("LayoutGroup_Progress")) DestroyVisibleChildren(rows);
    ShowEntry(copy, *w.window->SubWindowsList[entryIndex]);
}

// Takes a Ref because the window may be destroyed while the task waits for the end of the frame;
// it is resolved again only afterwards.
Task UI_BIMTunnel3D::ScrollToTop(Ref<ScrollRect> scroll) {
    co_await EndOfFrame{};
    if (ScrollRect* s = scroll.Get()) s->SetVerticalNormalizedPosition(1.0f);
}

UI_BIMTunnel3D::~UI_BIMTunnel3D() { ReleaseWindows(); }

void UI_BIMTunnel3D::ReleaseWindows() {
    // A window with tabs lists itself as its last tab: its list is emptied when the copies go,
    // or the window would keep itself (and its rows) alive for good.
    for (WindowCopy& w : m_Windows)
        if (w.window) w.window->SubWindowsList.clear();
    m_Windows.clear();
}

void UI_BIMTunnel3D::OnClose() {
    World* world = GetWorld();
    for (const WindowCopy& w : m_Windows)
        if (Node* node = w.node.Get()) world->Destroy(node);
    ReleaseWindows();
}

} // namespace orvex
