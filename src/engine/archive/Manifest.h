#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

// One archive as the manifest lists it.
struct ManifestEntry {
    std::string hash;  // SHA-256 of the archive file, 64 lower-case hex characters
    uint64_t size = 0; // bytes, 0 when not given
    std::vector<std::string> dependencies; // archive names, loaded before this one
};

// The manifest archive: every archive of one build with its hash and direct dependencies.
// JSON: {"version": 1, "archives": {"name": {"hash": "...", "size": n, "dependencies": [...]}}}
class Manifest {
public:
    static constexpr int VERSION = 1;

    // Reads the manifest text. Entries with a malformed name or hash are skipped with an error
    // line each; a text that is not a manifest at all gives nothing and sets error.
    static std::optional<Manifest> Parse(std::string_view json, std::string* error);
    // Deterministic text: archives sorted by name, keys in a fixed order.
    std::string ToJson() const;

    const ManifestEntry* Find(std::string_view name) const;
    void Set(std::string name, ManifestEntry entry) {
        m_Archives[std::move(name)] = std::move(entry);
    }
    const std::map<std::string, ManifestEntry, std::less<>>& Archives() const { return m_Archives; }
    size_t Size() const { return m_Archives.size(); }

    // Every archive `name` needs, dependencies before the archives that need them, `name`
    // last, each once. Fails (nothing, error set) when an archive is not listed or when the
    // dependencies form a cycle.
    std::optional<std::vector<std::string>> LoadOrder(std::string_view name,
                                                      std::string* error) const;

private:
    std::map<std::string, ManifestEntry, std::less<>> m_Archives;
};

// Whether an archive name is safe to use in a URL path segment and a file name: not empty, at
// most 200 bytes, no path separators, no control characters, not "." or "..".
bool IsValidArchiveName(std::string_view name);

} // namespace orvex
