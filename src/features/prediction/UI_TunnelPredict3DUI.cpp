/*
 * Turns one prediction into labels and boundary lines that stand in the 3D scene instead of on the
 * panel. StartToCreate converts the records into distances from the tunnel's start, and Place
 * copies the panel's hidden templates under pivots of the loaded model at those distances. Reset
 * empties the pivots and puts the two end labels back. It has to run before StartToCreate is
 * called again, since placing adds copies and moves labels from where they are.
 */
#include <features/prediction/UI_TunnelPredict3DUI.h>

#include <content/PileUtility.h>
#include <content/XAutoUnload.h>
#include <engine/core/Log.h>
#include <engine/core/Str.h>
#include <engine/gui/Graphic.h>
#include <engine/gui/Selectable.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>
#include <features/prediction/PredictionRecords.h>
#include <framework/ClassExtention.h>

#include <cmath>

namespace orvex {

namespace {
constexpr const char* LOG_NO_DATA = "围岩等级数据为空";
constexpr const char* LOG_NO_LINE_UP = "Do not find the PredictRockUpPviot in scene";
constexpr const char* LOG_NO_LINE_DOWN = "Do not find the PredictRockDownPviot in scene";
constexpr const char* LOG_NO_LINE = "Do not find the RockLevelLine UI in scene";
constexpr const char* LOG_NO_LEVEL_UP = "Do not find the PredictRockLevelUpPviot in scene";
constexpr const char* LOG_NO_LEVEL_DOWN = "Do not find the PredictRockLevelDownPviot in scene";
constexpr const char* LOG_NO_LEVEL = "Do not find the RockLevelClasstxt UI in scene";
// The pieces are joined around the values: grade "IV" and length "40" give "围岩等级：IV级", a line
// break, then "长度：40米".
constexpr const char* GRADE = "围岩等级：";
constexpr const char* GRADE_LENGTH = "级\n长度：";
constexpr const char* METRES = "米";

// The text is expected on the node's first child. A node without children or without a text there
// is left as it is.
void SetFirstChildText(Node* node, const std::string& text) {
    if (!node || node->ChildCount() == 0) return;
    if (auto* t = node->Child(0)->GetComponent<Text>()) t->SetText(text);
}

// A copy of a panel template living in the 3D scene under `parent`, shown and moved `distance`
// along its own forward axis from where the copy was placed.
Node* PlaceCopy(const RectTransform* templ, Node* parent, float distance) {
    World* world = parent->GetWorld();
    // Making the copy a child of the pivot is what lets Reset find it again, as no other list of
    // the copies is kept.
    Node* copy = world->Instantiate(*templ->GetNode(), parent);
    // The copy belongs to the scene, not to the panel template's archive.
    if (auto* unload = copy->GetComponent<XAutoUnload>()) copy->DestroyComponent(unload);
    copy->SetActive(true);
    copy->GetTransform().Translate(Vec3(0.0f, 0.0f, distance));
    return copy;
}

// An unreadable number counts as 0, so one bad length does not stop the other situations from
// being shown.
float NumberOr0(const std::string& text) {
    float value = 0;
    return PileUtility::TryParseFloat(text, value) ? value : 0.0f;
}
} // namespace

const BindingTable& UI_TunnelPredict3DUI::BindingFields() {
    static const BindingTable t = {
        ORVEX_BIND(UI_TunnelPredict3DUI, RockLevelClasstxt),
        ORVEX_BIND(UI_TunnelPredict3DUI, RockLevelLine),
        ORVEX_BIND(UI_TunnelPredict3DUI, RockDisasterTip),
    };
    return t;
}

void UI_TunnelPredict3DUI::OnInit(const Body& uiData) {
    // The templates only serve to be copied into the scene.
    for (RectTransform* t : {RockLevelClasstxt.Get(), RockLevelLine.Get(), RockDisasterTip.Get()})
        if (t) t->GetNode()->SetActive(false);
    StartToCreate(uiData.Share<UI_TunnelPredict3DUIata>());
}

void UI_TunnelPredict3DUI::StartToCreate(const std::shared_ptr<UI_TunnelPredict3DUIata>& data) {
    // The data is kept even if it holds no prediction, since Reset reaches the pivots through it.
    // In that case the model stays empty and nothing is placed.
    m_Data = data;
    m_Model = Predict3DUI();
    if (!data || ClassExtention::IsNull(data->Data)) {
        Log::Error(LOG_NO_DATA);
        return;
    }
    const GeologyPredictData& prediction = *data->Data;
    const float Sp = data->TunnelStartPile;
    m_Model.TotalPileStart = prediction.Start_Pile;
    m_Model.TotalPileEnd = prediction.End_Plie;
    m_Model.TunnelStartPile = Sp;
    m_Model.TunnelEndPile = data->TunnelEndPile;
    for (const auto& [id, s] : prediction.situationDic) {
        // With a tunnel start of 100000 and a situation from 100200 to 100240, `len` is 40 and
        // `pos` is 20 + 200 = 220, the middle of the stretch. Grade and hazard labels both use
        // this point, while the boundary lines use the two ends.
        const float a = PileUtility::PileStr2Num(s.situation_start);
        const float b = PileUtility::PileStr2Num(s.situation_end);
        m_Model.RockLevelList.push_back({a, b, NumberOr0(s.situation_length)});
        const float len = std::fabs(a - b);
        const float pos = len * 0.5f + (a - Sp);
        m_Model.RockLevelTipsList.push_back(
            {pos, s.situation_rock_dst, s.situation_rock_src, ToText(len)});
        if (s.disasters) m_Model.RockDisasterTipsList.push_back({pos, *s.disasters});
    }
    Place();
}

// Needs m_Data to be set, which StartToCreate checks before calling. Each group is placed on its
// own, so a missing pivot or template leaves the others unaffected.
void UI_TunnelPredict3DUI::Place() {
    const UI_TunnelPredict3DUIata& d = *m_Data;
    const float Sp = m_Model.TunnelStartPile;
    Node* lineUp = d.PredictRockUpPviot.Get();
    Node* lineDown = d.PredictRockDownPviot.Get();
    for (const RockLevel& level : m_Model.RockLevelList) {
        if (!RockLevelLine) {
            Log::Info(LOG_NO_LINE);
            continue;
        }
        // With both pivots present a situation gets four lines: its start and its end, each on the
        // upper and the lower side.
        for (Node* pivot : {lineUp, lineDown}) {
            if (!pivot) {
                Log::Info(pivot == lineUp && !lineUp ? LOG_NO_LINE_UP : LOG_NO_LINE_DOWN);
                continue;
            }
            PlaceCopy(RockLevelLine.Get(), pivot, std::fabs(level.PileStart - Sp));
            PlaceCopy(RockLevelLine.Get(), pivot, std::fabs(level.PileEnd - Sp));
        }
    }

    Node* levelUp = d.PredictRockLevelUpPviot.Get();
    Node* levelDown = d.PredictRockLevelDownPviot.Get();
    for (const RockLevelTxt& txt : m_Model.RockLevelTipsList) {
        if (!RockLevelClasstxt) {
            Log::Info(LOG_NO_LEVEL);
            continue;
        }
        // The two sides differ in their grade: the upper label shows RockLevelDst and the lower
        // one RockLevelSrc, at the same distance and with the same length.
        if (levelUp)
            SetFirstChildText(PlaceCopy(RockLevelClasstxt.Get(), levelUp, txt.Pos),
                              GRADE + txt.RockLevelDst + GRADE_LENGTH + txt.Lenght + METRES);
        else Log::Info(LOG_NO_LEVEL_UP);
        if (levelDown)
            SetFirstChildText(PlaceCopy(RockLevelClasstxt.Get(), levelDown, txt.Pos),
                              GRADE + txt.RockLevelSrc + GRADE_LENGTH + txt.Lenght + METRES);
        else Log::Info(LOG_NO_LEVEL_DOWN);
    }

    if (Node* hazards = d.PredictDisasaterPviot.Get(); hazards && RockDisasterTip)
        for (const RockDisasterTips& tip : m_Model.RockDisasterTipsList) {
            Node* copy = PlaceCopy(RockDisasterTip.Get(), hazards, tip.Pos);
            Node* words = copy->FindPath(PATH_TIP_TEXT);
            if (auto* text = words ? words->GetComponent<Text>() : nullptr)
                text->SetText(tip.DisaterContent);
            Node* icon = copy->FindPath(PATH_TIP_BUTTON);
            auto* button = icon ? icon->GetComponent<Button>() : nullptr;
            if (!button || !words || !words->Parent()) continue;
            // The click toggles the parent of the words, so anything else under that parent hides
            // with them. The listener holds a Ref and not a plain pointer, so a click after the
            // copy is destroyed does nothing.
            Ref<Node> tipWords(words->Parent());
            button->m_OnClick.AddListener([tipWords] {
                if (Node* n = tipWords.Get()) n->SetActive(!n->ActiveSelf());
            });
        }

    // The labels belong to the model and are moved, not copied. The start label is shifted back by
    // PILE_LABEL_OFFSET and the end label forward: for a start of 100200 and a tunnel start of
    // 100000 the move is 200 minus the offset.
    if (Node* start = d.StartPileTxt.Get()) {
        start->GetTransform().Translate(Vec3(
            0.0f, 0.0f,
            std::fabs(PileUtility::PileStr2Num(m_Model.TotalPileStart) - Sp) - PILE_LABEL_OFFSET));
        SetFirstChildText(start, m_Model.TotalPileStart);
    }
    if (Node* end = d.EndPileTxt.Get()) {
        end->GetTransform().Translate(Vec3(
            0.0f, 0.0f,
            std::fabs(PileUtility::PileStr2Num(m_Model.TotalPileEnd) - Sp) + PILE_LABEL_OFFSET));
        SetFirstChildText(end, m_Model.TotalPileEnd);
    }
}

// Removes everything under the five pivots, so nothing permanent may be kept there. The loop ends
// because Destroy takes the last child away at once. The labels return to local zero, which makes
// that their rest position and stops moves from adding up. m_Data is kept.
void UI_TunnelPredict3DUI::Reset() {
    if (!m_Data) return;
    World* world = GetWorld();
    for (const Ref<Node>& pivot : {m_Data->PredictDisasaterPviot, m_Data->PredictRockDownPviot,
                                   m_Data->PredictRockLevelDownPviot,
                                   m_Data->PredictRockLevelUpPviot, m_Data->PredictRockUpPviot}) {
        Node* node = pivot.Get();
        if (!node) continue;
        while (node->ChildCount() > 0) world->Destroy(node->Child(node->ChildCount() - 1));
    }
    for (const Ref<Node>& label : {m_Data->StartPileTxt, m_Data->EndPileTxt})
        if (Node* node = label.Get()) node->GetTransform().SetLocalPosition(Vec3(0.0f));
}

// Lets go of the data without touching the scene. The copies hang under the model's pivots and go
// when that model is destroyed.
void UI_TunnelPredict3DUI::OnClose() {
    m_Data.reset();
    m_Model = Predict3DUI();
}

} // namespace orvex
