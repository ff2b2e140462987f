#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvex {

// Archive files on disk, named by their SHA-256 alone so an archive name can never choose a
// path. A download is checked against its hash first, written to a temporary file in the same
// folder (so the final rename is atomic) and renamed into place; a cached file whose hash no
// longer matches is deleted. Files are opened without following symbolic links.
class DownloadCache {
public:
    static constexpr std::string_view TEMP_PREFIX = ".part-";

    // The user's cache folder for archives: $XDG_CACHE_HOME/Orvex3D/archives, else
    // $HOME/.cache/Orvex3D/archives, else a folder under the system temporary folder.
    static std::string DefaultFolder();

    // Creates the folder when needed and removes temporary files left by an earlier run.
    // Returns false (and logs) when the folder cannot be used.
    bool Open(std::string folder);
    bool IsOpen() const { return !m_Folder.empty(); }
    const std::string& Folder() const { return m_Folder; }

    // The verified content of the archive with that hash, or nothing when it is not cached. A
    // file whose content does not match is deleted.
    std::optional<std::string> Read(std::string_view hash, uint64_t maxBytes);
    bool Contains(std::string_view hash) const;

    // Stores downloaded bytes under their hash. Returns false (nothing stored) with the reason
    // in error when they do not match the hash or cannot be written.
    bool Store(std::string_view hash, std::string_view bytes, std::string* error);

    // A fresh temporary file name inside the cache folder.
    std::string NewTempPath();

    std::string PathOf(std::string_view hash) const;

private:
    std::string m_Folder;
    uint64_t m_TempCounter = 0;
};

// Reads a whole regular file without following a symbolic link at its last component and
// without blocking on a FIFO or device of that name. Fails for anything larger than maxBytes.
std::optional<std::string> ReadFileNoFollow(const std::string& path, uint64_t maxBytes,
                                            std::string* error);

} // namespace orvex
