#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace orvex {

class DownloadCache;

// Keeps a download cache folder under a size cap by removing the archives used least recently,
// and keeps the last manifest beside the archives so a viewer can start without a network.
// The order of use and the manifest are kept in a folder beside it (the cache folder's name +
// ".state"), so they last across runs; the archive files themselves are never touched to
// record a use.
class CacheLimit {
public:
    static constexpr std::string_view USAGE_FILE = "usage";
    static constexpr std::string_view MANIFEST_FILE = "manifest";

    explicit CacheLimit(DownloadCache& cache) : m_Cache(cache) {}

    // 0: no cap.
    void SetMaxBytes(uint64_t bytes) { m_MaxBytes = bytes; }
    uint64_t MaxBytes() const { return m_MaxBytes; }

    // Bytes of the archive files in the folder (the kept manifest and bookkeeping excluded).
    uint64_t TotalBytes() const;
    // Records that the archive with that hash was just read or stored, then enforces the cap.
    void Used(std::string_view hash);
    // Removes the least recently used archives until the folder is within the cap.
    void Enforce();
    // Removes every archive, the kept manifest and the usage record.
    void Purge();

    // The manifest text kept from the last successful fetch.
    void KeepManifest(std::string_view text);
    std::optional<std::string> KeptManifest() const;

private:
    std::string StatePath(std::string_view file) const;
    void LoadUsage();
    void SaveUsage() const;

    DownloadCache& m_Cache;
    uint64_t m_MaxBytes = 0;
    bool m_Loaded = false;
    uint64_t m_Clock = 0;
    std::map<std::string, uint64_t, std::less<>> m_LastUse; // hash -> use counter
};

} // namespace orvex
