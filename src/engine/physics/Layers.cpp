/*
 * Keeps one process-wide table of layer names and translates between names, numbers and bit masks.
 * Each access to the names goes through Table() and holds its mutex.
 */
#include <engine/physics/Layers.h>

#include <array>
#include <mutex>

namespace orvex {
namespace {

struct LayerTable {
    std::mutex mutex;
    std::array<std::string, Layers::COUNT> names;
    LayerTable() { Reset(); }
    // Takes no lock itself: the constructor runs before the table is shared, and ResetToDefaults
    // already holds the mutex.
    void Reset() {
        names.fill("");
        names[Layers::DEFAULT] = "Default";
        names[Layers::TRANSPARENT_FX] = "TransparentFX";
        names[Layers::IGNORE_RAYCAST] = "Ignore Raycast";
        names[Layers::WATER] = "Water";
        names[Layers::UI] = "UI";
    }
};

LayerTable& Table() {
    static LayerTable table;
    return table;
}

} // namespace

int Layers::NameToLayer(std::string_view name) {
    if (name.empty()) return -1;
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    // Names are not forced to be unique; the lowest number wins.
    for (int i = 0; i < COUNT; ++i)
        if (t.names[static_cast<size_t>(i)] == name) return i;
    return -1;
}

std::string Layers::LayerToName(int layer) {
    if (layer < 0 || layer >= COUNT) return {};
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    // Returns a copy made under the lock, so a later rename cannot change it.
    return t.names[static_cast<size_t>(layer)];
}

bool Layers::SetLayerName(int layer, std::string name) {
    if (layer < 0 || layer >= COUNT) return false;
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    t.names[static_cast<size_t>(layer)] = std::move(name);
    return true;
}

uint32_t Layers::GetMask(std::initializer_list<std::string_view> names) {
    uint32_t mask = 0;
    for (auto n : names) {
        // NameToLayer locks for each name, so the mutex, which is not recursive, must not be held
        // here. "Default" and "Water" give 1 | 16 = 17.
        int layer = NameToLayer(n);
        if (layer >= 0) mask |= 1u << layer;
    }
    return mask;
}

void Layers::ResetToDefaults() {
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    t.Reset();
}

} // namespace orvex
