#pragma once

#include <content/GlobalUtility.h>
#include <content/PileUtility.h>
#include <engine/core/Log.h>
#include <engine/core/Str.h>
#include <engine/core/TypeName.h>
#include <engine/scene/MathTypes.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

class Node;

// Chainage, vector and container helpers shared by the feature views and panels. The
// chainage operations are the same as GlobalUtility's.
struct CommonUtility {
    static float PileStr2Num(const char* pile) { return PileUtility::PileStr2Num(pile); }
    static float PileStr2Num(std::string_view pile) { return PileUtility::PileStr2Num(pile); }
    static Vec3 GetPilePosition(const Node* parent, float pile, float interval, float startPile) {
        return PileUtility::GetPilePosition(parent, pile, interval, startPile);
    }
    static float Round(float value, int precision) { return PileUtility::Round(value, precision); }
    static float Round(std::string_view valueStr, int precision) {
        return PileUtility::Round(valueStr, precision);
    }

    // Component-wise source / target; (1, 1, 1) when source is (about) the zero vector.
    static Vec3 DivisionVec3(const Vec3& source, const Vec3& target);
    // Component-wise source * target; (1, 1, 1) when source is (about) the zero vector.
    static Vec3 MultiplyVec3(const Vec3& source, const Vec3& target);
    // Makes `parent` the parent of `source`, then resets the local placement of `source`.
    static void AttachToNode(Node* source, Node* parent) {
        GlobalUtility::AttachToNode(source, parent);
    }

    // Adds the pair only when the key is absent; a present key keeps its value.
    template <class Map, class K, class V>
    static void DiceElementAdd(Map& dictionary, const K& key, const V& value) {
        if (dictionary.find(key) == dictionary.end()) dictionary.emplace(key, value);
    }

    // Adds the element only when the list does not hold it yet; otherwise logs
    // "<element> is exist" and leaves the list as it is.
    template <class T>
    static void ListElementAdd(std::vector<T>& list, const T& element) {
        if (std::find(list.begin(), list.end(), element) == list.end()) {
            list.push_back(element);
            return;
        }
        Log::Info(ElementText(element) + " is exist");
    }

    // The text of an element: its ordinary text form, else the name of its class.
    template <class T>
    static std::string ElementText(const T& element) {
        if constexpr (requires { ToText(element); }) return ToText(element);
        else return std::string(TypeName<T>());
    }
};

} // namespace orvex
