#pragma once

#include <engine/json/JsonRecord.h>
#include <engine/scene/Node.h>
#include <features/common/BIMRecords.h>
#include <features/common/TagRecords.h>
#include <net/records/TunnelRecords.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvex {

// Opening data of the prediction scene's main panel. Neither field comes from the
// configuration file: the manager fills the tag dictionary, the tunnel progress fills the rest.
struct UI_TunnelPredictionData {
    ORVEX_RECORD_EMPTY(UI_TunnelPredictionData)
    std::shared_ptr<TunnelBuildSummaryResponse> progressData;
    std::map<int32_t, std::shared_ptr<TagData>> tagConfigDict;
};

// The prediction configuration file: the BIM scene settings and the main panel's data.
struct TunnelPredictionConfig : BIMConfig {
    using BodyBase = BIMConfig;
    UI_TunnelPredictionData uiData;
    ORVEX_RECORD(TunnelPredictionConfig, uiData)
};

// A dictionary that keeps its entries in the order they were added: predictions and situations
// are shown in the order the host listed them, not by their IDs.
template <class K, class V>
struct OrderedDict {
    std::vector<std::pair<K, V>> entries;

    bool Contains(const K& key) const { return Find(key) != nullptr; }
    const V* Find(const K& key) const {
        for (const auto& e : entries)
            if (e.first == key) return &e.second;
        return nullptr;
    }
    V* Find(const K& key) {
        for (auto& e : entries)
            if (e.first == key) return &e.second;
        return nullptr;
    }
    // Adds the pair only when the key is absent; a present key keeps its value.
    bool Add(const K& key, V value) {
        if (Contains(key)) return false;
        entries.emplace_back(key, std::move(value));
        return true;
    }
    bool empty() const { return entries.empty(); }
    size_t size() const { return entries.size(); }
    void clear() { entries.clear(); }
    auto begin() const { return entries.begin(); }
    auto end() const { return entries.end(); }
};

// One prediction as the view keeps it: the predicted stretch and its situations by ID.
struct GeologyPredictData {
    static constexpr std::string_view kTypeName = "GeologyPredictData";
    std::string Start_Time;
    std::string Pre_Date;
    std::string Start_Pile;
    std::string End_Plie;
    std::string TunnelStart_Pile;
    std::string TunnelEnd_Pile;
    OrderedDict<int32_t, QueryGeologyPredictList> situationDic;
};

// One drawn situation: its sleeves (over the upper and the lower heading) and its record.
struct PredictOutLineData {
    std::vector<Ref<Node>> OutLineList;
    QueryGeologyPredictList data;
};

// Opening data of the 3D display of one prediction: the prediction, the display range in
// metres of chainage and the display nodes of the model template.
struct UI_TunnelPredict3DUIata {
    static constexpr std::string_view kTypeName = "UI_TunnelPredict3DUIata";
    std::shared_ptr<GeologyPredictData> Data;
    float TunnelStartPile = 0;
    float TunnelEndPile = 0;
    Ref<Node> PredictRockUpPviot;
    Ref<Node> PredictRockDownPviot;
    Ref<Node> PredictRockLevelUpPviot;
    Ref<Node> PredictRockLevelDownPviot;
    Ref<Node> PredictDisasaterPviot;
    Ref<Node> StartPileTxt;
    Ref<Node> EndPileTxt;
};

} // namespace orvex
