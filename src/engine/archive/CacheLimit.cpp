/*
 * Ranks cached archives by a use counter and deletes the lowest ranked until the folder fits the
 * cap. Used stamps a hash with the next counter value and calls Enforce, which lists the folder,
 * sums the sizes and removes files in ascending order of stamp. The folder listing decides which
 * archives exist and what they weigh; the record only supplies their order. LoadUsage reads that
 * record once, on the first Used or Enforce that needs it, and SaveUsage writes it back. While the
 * cache is not open, nothing here touches the disk.
 */
#include <engine/archive/CacheLimit.h>
#include <engine/archive/DownloadCache.h>
#include <engine/archive/Sha256.h>
#include <engine/core/Log.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <system_error>
#include <vector>

namespace orvex {

namespace fs = std::filesystem;

namespace {

struct CachedFile {
    std::string hash;
    uint64_t size = 0;
};

// The archive files of the folder: regular files named by a hash.
std::vector<CachedFile> ListArchives(const std::string& folder) {
    std::vector<CachedFile> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::string name = entry.path().filename().string();
        if (!IsValidArchiveHash(name) || !entry.is_regular_file(ec)) continue;
        const auto size = entry.file_size(ec);
        // A file whose size cannot be read is left out, since the error value of file_size is the
        // largest integer and would swamp the total.
        if (!ec) out.push_back({std::move(name), static_cast<uint64_t>(size)});
    }
    return out;
}

} // namespace

std::string CacheLimit::StatePath(std::string_view file) const {
    // Beside the cache folder, so the folder itself holds nothing but archives named by hash.
    const std::string dir = m_Cache.Folder() + ".state";
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir + "/" + std::string(file);
}

uint64_t CacheLimit::TotalBytes() const {
    if (!m_Cache.IsOpen()) return 0;
    uint64_t total = 0;
    for (const CachedFile& f : ListArchives(m_Cache.Folder())) total += f.size;
    return total;
}

void CacheLimit::LoadUsage() {
    if (m_Loaded || !m_Cache.IsOpen()) return;
    // Set before the read, so a missing or unreadable record is tried once and then counts as
    // empty.
    m_Loaded = true;
    std::string error;
    auto text = ReadFileNoFollow(StatePath(USAGE_FILE), 16u << 20, &error);
    if (!text) return;
    std::istringstream in(*text);
    std::string hash;
    uint64_t use = 0;
    // Stops at the first pair that does not parse; the pairs before it are kept.
    while (in >> hash >> use) {
        if (!IsValidArchiveHash(hash)) continue;
        m_LastUse[hash] = use;
        // The counter resumes from the highest stamp: with 3 and 7 on record, the next use gets 8.
        m_Clock = std::max(m_Clock, use);
    }
}

void CacheLimit::SaveIfDue() {
    if (m_Dirty && std::chrono::steady_clock::now() - m_LastSave >= SAVE_INTERVAL) SaveUsage();
}

void CacheLimit::SaveIfDirty() {
    if (m_Dirty) SaveUsage();
}

void CacheLimit::SaveUsage() {
    // Cleared before the write, so a failed write is not repeated on every poll; the next use sets
    // it again.
    m_Dirty = false;
    m_LastSave = std::chrono::steady_clock::now();
    if (!m_Cache.IsOpen()) return;
    // Replaced whole, so a crash leaves the old record or the new; a failed write (a full disk)
    // keeps the old one and costs only the order of use.
    std::string text;
    for (auto& [hash, use] : m_LastUse)
        text.append(hash).append(" ").append(std::to_string(use)).append("\n");
    m_Cache.WriteFile(StatePath(USAGE_FILE), text, nullptr);
}

void CacheLimit::Used(std::string_view hash) {
    if (!m_Cache.IsOpen()) return;
    LoadUsage();
    // Incremented first, so stamps start at 1 and rank above the 0 given to files without a
    // record.
    m_LastUse[std::string(hash)] = ++m_Clock;
    m_Dirty = true;
    Enforce();
}

void CacheLimit::Enforce() {
    if (!m_Cache.IsOpen() || m_MaxBytes == 0) return;
    LoadUsage();
    std::vector<CachedFile> files = ListArchives(m_Cache.Folder());
    uint64_t total = 0;
    for (const CachedFile& f : files) total += f.size;
    if (total <= m_MaxBytes) return;
    // Oldest use first; files with no recorded use (left by a run without a record) go first.
    auto lastUse = [&](const CachedFile& f) {
        auto it = m_LastUse.find(f.hash);
        return it == m_LastUse.end() ? 0 : it->second;
    };
    std::sort(files.begin(), files.end(),
              [&](const CachedFile& a, const CachedFile& b) { return lastUse(a) < lastUse(b); });
    for (const CachedFile& f : files) {
        // With a cap of 100 and files of 50, 40 and 30 in order of use, removing the first brings
        // 120 down to 70 and the loop ends.
        if (total <= m_MaxBytes) break;
        std::error_code ec;
        // A file that could not be removed still counts in the total, so the loop goes on to the
        // next oldest.
        if (fs::remove(m_Cache.PathOf(f.hash), ec)) {
            total -= f.size;
            m_LastUse.erase(f.hash);
        }
    }
    SaveUsage();
}

void CacheLimit::Purge() {
    if (!m_Cache.IsOpen()) return;
    std::error_code ec;
    for (const CachedFile& f : ListArchives(m_Cache.Folder()))
        fs::remove(m_Cache.PathOf(f.hash), ec);
    fs::remove_all(m_Cache.Folder() + ".state", ec);
    m_LastUse.clear();
    // The empty map is now the record, so a later use must not load an old one over it.
    m_Loaded = true;
    m_Dirty = false;
    m_Clock = 0;
}

void CacheLimit::KeepManifest(std::string_view text) {
    if (!m_Cache.IsOpen()) return;
    std::string error;
    if (!m_Cache.WriteFile(StatePath(MANIFEST_FILE), text, &error))
        Log::Warning("The manifest could not be kept in the archive cache: " + error);
}

std::optional<std::string> CacheLimit::KeptManifest() const {
    if (!m_Cache.IsOpen()) return std::nullopt;
    std::string error;
    return ReadFileNoFollow(StatePath(MANIFEST_FILE), 16u << 20, &error);
}

} // namespace orvex
