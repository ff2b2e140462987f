/*
 * Turns a bridge's progress summary into a board of tiles standing in the scene. OnInit detaches
 * the panel from its parent and parks two hidden templates, a tile and a text line. Refresh then
 * drops the old tiles, copies the templates for each component kind with a total, and moves the
 * board over the bridge. Refresh and ClearTiles share the tile list, so a tile must either enter
 * that list or be destroyed where it was made.
 */
#include <features/bridge/UI_BIMBridge3D.h>

#include <content/GlobalUtility.h>
#include <engine/core/Log.h>
#include <engine/core/Str.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>
#include <features/bridge/BridgeRecords.h>
#include <ui/BillBoard.h>

namespace orvex {

namespace {
constexpr const char* LOG_NO_FINISH = "Image_Finish is not found!";
constexpr const char* LOG_NO_UNFINISH = "Image_Unfinish is not found!";
constexpr const char* LOG_NO_CONTENT = "LayoutGroup_Content is not found!";
constexpr const char* CHILD_FINISH = "Image_Finish";
constexpr const char* CHILD_UNFINISH = "Image_Unfinish";
constexpr const char* CHILD_CONTENT = "LayoutGroup_Content";

// Keeps a template as an inactive direct child of the root, ready to be copied. A field that was
// not bound is passed over.
void MoveToRootHidden(Component* c, Node* root) {
    if (!c) return;
    c->GetNode()->SetParent(root, false);
    c->GetNode()->SetActive(false);
}
} // namespace

const BindingTable& UI_BIMBridge3D::BindingFields() {
    static const BindingTable t = {
        ORVEX_BIND(UI_BIMBridge3D, LayoutGroup_Progress), ORVEX_BIND(UI_BIMBridge3D, Progress),
        ORVEX_BIND(UI_BIMBridge3D, Text_Content),         ORVEX_BIND(UI_BIMBridge3D, Image_Finish),
        ORVEX_BIND(UI_BIMBridge3D, Image_Unfinish),
    };
    return t;
}

void UI_BIMBridge3D::OnInit(const Body&) {
    // The board stands in the scene, not on the screen canvas.
    Node* root = GetNode();
    root->SetParent(nullptr, true);
    // Set after the detach: without a parent the local scale is also the world scale, so 500
    // layout units span one world unit.
    root->GetTransform().SetLocalScale(Vec3(DEFAULT_SCALE));
    MoveToRootHidden(Progress.Get(), root);
    MoveToRootHidden(Text_Content.Get(), root);
}

void UI_BIMBridge3D::ClearTiles() {
    World* world = GetWorld();
    for (auto& tile : m_ListProgress)
        if (Node* n = tile.Get()) {
            // Detaching first takes the tile out of the layout group before the new tiles are
            // added, whenever Destroy frees it.
            n->SetParent(nullptr, false);
            world->Destroy(n);
        }
    m_ListProgress.clear();
}

void UI_BIMBridge3D::Refresh(const QueryProgressRateSummaryResult& result,
                             const BIMBridgeLocationData& location) {
    ClearTiles();
    // Works on a copy, because the result is const and the unit helper takes each entry by
    // pointer.
    std::vector<QueryProgressRateSummaryData> details = result.details;
    for (auto& d : details) GlobalUtility::AsignBridgeTypeUnit(&d);

    World* world = GetWorld();
    bool complete = Progress && LayoutGroup_Progress;
    for (const auto& d : details) {
        if (!complete) break;
        // A kind with a zero total gets no tile; 0 done of 0 would otherwise pass the test below
        // as finished.
        if (d.total_num == 0) continue;
        Node* tile = world->Instantiate(*Progress->GetNode(), LayoutGroup_Progress->GetNode());
        Node* finish = tile->FindDescendant(CHILD_FINISH);
        Node* unfinish = tile->FindDescendant(CHILD_UNFINISH);
        Node* content = tile->FindDescendant(CHILD_CONTENT);
        const char* missing = !finish     ? LOG_NO_FINISH
                              : !unfinish ? LOG_NO_UNFINISH
                              : !content  ? LOG_NO_CONTENT
                                          : nullptr;
        // This tile is not in the list yet, so ClearTiles could not find it and it is destroyed
        // here. The loop ends because further copies would come from the same template.
        if (missing) {
            Log::Error(missing);
            tile->SetParent(nullptr, false);
            world->Destroy(tile);
            break;
        }
        // With a total of 12, an amount of 12 or 13 shows the finished image and 11 the unfinished
        // one.
        const bool done = d.rate_daily_progress_detail_num >= d.total_num;
        finish->SetActive(done);
        unfinish->SetActive(!done);
        const std::string& unit = d.rate_daily_progress_detail_unit;
        for (const std::string& line :
             {Format("{0}\t：{1}\t{2}", d.bridge_component_type_string, d.total_num, unit),
              Format("实际\t：{0}\t{1}", d.rate_daily_progress_detail_num, unit),
              Format("计划\t：{0}\t{1}", d.rate_month_plan_detail_num, unit),
              Format("剩余\t：{0}\t{1}", d.not_finished, unit)}) {
            if (line.empty() || !Text_Content) continue;
            Node* n = world->Instantiate(*Text_Content->GetNode(), content);
            if (Text* text = n->GetComponent<Text>()) text->SetText(line);
            n->SetActive(true);
        }
        tile->SetActive(true);
        m_ListProgress.push_back(tile);
    }

    Node* root = GetNode();
    // The board stands one unit higher in y: a location at (10, 5, 3) puts it at (10, 6, 3).
    root->GetTransform().SetPosition(Vec3(location.position) + Vec3(0.0f, 1.0f, 0.0f));
    // Refresh can run repeatedly on one board, so the component is added only if it is not there
    // yet.
    if (!root->GetComponent<BillBoard>()) root->AddComponent<BillBoard>();
}

void UI_BIMBridge3D::OnClose() { ClearTiles(); }

} // namespace orvex
