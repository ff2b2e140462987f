// Feeds arbitrary text to the manifest reader. Oracle on an accepted manifest:
//  - every entry kept has a safe archive name and a hash of 64 lower-case hex characters;
//  - writing it out and reading that back gives the same entries and the same text;
//  - for every archive, LoadOrder either gives a valid order (each archive needed exactly once,
//    dependencies before the archives that need them, the archive itself last) or fails with a
//    reason; it succeeds whenever the archive's dependencies are all listed and form no cycle
//    (checked here independently), and fails on every cycle or missing dependency.
// A cycle that makes the order hang shows as a libFuzzer time-out.
#include <engine/archive/Manifest.h>
#include <engine/core/Log.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "manifest oracle failed: %s\n", what);
    std::abort();
}

bool IsHashForm(const std::string& hash) {
    if (hash.size() != 64) return false;
    for (char c : hash)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Whether everything `name` needs is listed and free of cycles, by an iterative colouring walk
// (independent of the recursive one under test).
bool Orderable(const orvex::Manifest& m, const std::string& name) {
    enum Colour { Grey = 1, Black = 2 };
    std::map<std::string, int> colour;
    struct Frame {
        std::string name;
        size_t next;
    };
    if (!m.Find(name)) return false;
    std::vector<Frame> stack{{name, 0}};
    colour[name] = Grey;
    while (!stack.empty()) {
        Frame& top = stack.back();
        const auto& deps = m.Find(top.name)->dependencies;
        if (top.next == deps.size()) {
            colour[top.name] = Black;
            stack.pop_back();
            continue;
        }
        const std::string& dep = deps[top.next++];
        if (!m.Find(dep)) return false;
        int& c = colour[dep];
        if (c == Grey) return false;
        if (c == Black) continue;
        c = Grey;
        stack.push_back({dep, 0});
    }
    return true;
}

void CheckOrder(const orvex::Manifest& m, const std::string& name) {
    std::string error;
    auto order = m.LoadOrder(name, &error);
    const bool orderable = Orderable(m, name);
    if (!order) {
        Require(!error.empty(), "LoadOrder failed without a reason");
        // The one refusal of an orderable closure: a chain deeper than the walk allows.
        Require(!orderable || error.find("too deep") != std::string::npos,
                "LoadOrder refused an orderable archive");
        return;
    }
    Require(orderable, "LoadOrder ordered a cycle or a missing dependency");
    Require(!order->empty() && order->back() == name, "the archive is not last");
    std::map<std::string, size_t> position;
    for (size_t i = 0; i < order->size(); ++i)
        Require(position.emplace((*order)[i], i).second, "an archive appears twice");
    for (const std::string& archive : *order) {
        const orvex::ManifestEntry* entry = m.Find(archive);
        Require(entry != nullptr, "order names an unlisted archive");
        for (const std::string& dep : entry->dependencies) {
            auto it = position.find(dep);
            Require(it != position.end(), "a dependency is missing from the order");
            Require(it->second < position[archive], "a dependency comes after its user");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static orvex::CaptureLogSink* quiet = new orvex::CaptureLogSink();
    quiet->Clear();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto manifest = orvex::Manifest::Parse(text, &error);
    if (!manifest) {
        Require(!error.empty(), "refused manifest without a reason");
        return 0;
    }
    for (const auto& [name, entry] : manifest->Archives()) {
        Require(orvex::IsValidArchiveName(name), "kept an unsafe archive name");
        Require(IsHashForm(entry.hash), "kept a hash not of 64 lower-case hex characters");
    }

    const std::string written = manifest->ToJson();
    auto back = orvex::Manifest::Parse(written, &error);
    Require(back.has_value(), "its own text does not read back");
    Require(back->Size() == manifest->Size(), "read back with another number of archives");
    for (const auto& [name, entry] : manifest->Archives()) {
        const orvex::ManifestEntry* again = back->Find(name);
        Require(again != nullptr, "an archive is lost in the round trip");
        Require(again->hash == entry.hash && again->size == entry.size &&
                    again->dependencies == entry.dependencies,
                "an entry changed in the round trip");
    }
    Require(back->ToJson() == written, "the text is not stable");

    for (const auto& [name, entry] : manifest->Archives()) CheckOrder(*manifest, name);
    return 0;
}
