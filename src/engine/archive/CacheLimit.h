#pragma once

#include <chrono>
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
//
// A use is recorded in memory at once and written out at most every SAVE_INTERVAL (by
// SaveIfDue, polled each frame), after removing archives, and when the limit is destroyed.
// Writing the record on every read cost more than reading a cached 20 MB archive: the
// replacing rename makes the file system flush the new file, which blocked the frame for
// several milliseconds. A crash loses at most the last interval's order of use, which only
// decides which archive goes first when the cap is reached.
class CacheLimit {
public:
    static constexpr std::string_view USAGE_FILE = "usage";
    static constexpr std::string_view MANIFEST_FILE = "manifest";
    static constexpr std::chrono::seconds SAVE_INTERVAL{5};

    explicit CacheLimit(DownloadCache& cache)
        : m_Cache(cache), m_LastSave(std::chrono::steady_clock::now()) {}
    ~CacheLimit() { SaveIfDirty(); }
    CacheLimit(const CacheLimit&) = delete;
    CacheLimit& operator=(const CacheLimit&) = delete;

    // 0: no cap.
    void SetMaxBytes(uint64_t bytes) { m_MaxBytes = bytes; }
    uint64_t MaxBytes() const { return m_MaxBytes; }

    // Bytes of the archive files in the folder (the kept manifest and bookkeeping excluded).
    uint64_t TotalBytes() const;
    // Records that the archive with that hash was just read or stored, then enforces the cap.
    void Used(std::string_view hash);
    // Writes the order of use when it changed and SAVE_INTERVAL has passed since the last write.
    void SaveIfDue();
    // Writes the order of use when it changed since the last write.
    void SaveIfDirty();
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
    void SaveUsage();

    DownloadCache& m_Cache;
    uint64_t m_MaxBytes = 0;
    bool m_Loaded = false;
    bool m_Dirty = false;
    std::chrono::steady_clock::time_point m_LastSave;
    uint64_t m_Clock = 0;
    std::map<std::string, uint64_t, std::less<>> m_LastUse; // hash -> use counter
};

} // namespace orvex
