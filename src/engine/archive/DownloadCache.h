#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <sys/stat.h>
#include <time.h>

namespace orvex {

// The bytes of an archive: a download's text as it came, or a file read into a buffer that was
// not zero-filled first (a std::string cannot be sized without writing every byte, one more
// pass over a large archive before the read writes it again).
class ArchiveBytes {
public:
    ArchiveBytes() = default;
    ArchiveBytes(std::string text) : m_Text(std::move(text)), m_Size(m_Text.size()) {}
    ArchiveBytes(std::unique_ptr<char[]> buffer, size_t size)
        : m_Buffer(std::move(buffer)), m_Size(size) {}

    std::string_view View() const {
        return m_Buffer ? std::string_view(m_Buffer.get(), m_Size) : std::string_view(m_Text);
    }
    size_t Size() const { return m_Size; }
    // The bytes as a string: moved out when they are one, else copied.
    std::string TakeString() {
        if (!m_Buffer) return std::move(m_Text);
        return std::string(m_Buffer.get(), m_Size);
    }

private:
    std::string m_Text;
    std::unique_ptr<char[]> m_Buffer;
    size_t m_Size = 0;
};

// Archive files on disk, named by their SHA-256 alone so an archive name can never choose a
// path. A download is checked against its hash first, written to a temporary file in the same
// folder (so the final rename is atomic) and renamed into place; a cached file whose hash no
// longer matches is deleted. Files are opened without following symbolic links.
//
// Hashing a large archive on every read costs more than loading it, so the cache remembers, in
// memory only, the identity of each file it has verified: device, inode, size, modification
// time and status-change time (ctime), all to the nanosecond. A later read of a file whose
// identity is unchanged trusts the content without hashing; any difference, and every file
// after FULL_CHECK_INTERVAL, is hashed again. Rewriting a file in place updates its ctime,
// and ctime cannot be set back by its owner (utimensat sets only the access and modification
// times), so a file changed behind the cache's back with its size and modification time
// restored is still hashed and refused. A verification is trusted only once the clock the
// file system stamps with has moved past the file's ctime, so a change within the same clock
// tick cannot leave the ctime as recorded (second-granular file systems wait two seconds).
// Nothing is persisted: a record on disk could be rewritten along with the file, so after a
// restart each archive is hashed once on its first read.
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
    // The same, into a buffer that is not zero-filled first (for large archives).
    std::optional<ArchiveBytes> ReadBytes(std::string_view hash, uint64_t maxBytes);
    bool Contains(std::string_view hash) const;

    // Stores downloaded bytes under their hash. Returns false (nothing stored) with the reason
    // in error when they do not match the hash or cannot be written.
    bool Store(std::string_view hash, std::string_view bytes, std::string* error);

    // A fresh temporary file name inside the cache folder.
    std::string NewTempPath();

    // Writes bytes to `path` (in the cache folder or beside it) through a temporary file of the
    // cache folder renamed into place: a reader sees the old file or the whole new one. Never
    // writes through a link planted at either name; on failure (reason in error) the temporary
    // is removed and `path` is left as it was.
    bool WriteFile(const std::string& path, std::string_view bytes, std::string* error);

    // Errors to fail the cache's file writes with, for tests of a full disk or a folder that
    // refuses new files (the CI runs as root, which permissions do not stop). 0: none.
    struct WriteFaults {
        int createErrno = 0; // creating a file fails with this errno
        int writeErrno = 0;  // writing to it fails with this errno
    };
    void SetWriteFaults(WriteFaults faults) { m_WriteFaults = faults; }

    std::string PathOf(std::string_view hash) const;

    // How long a verification is trusted before the file is hashed again anyway.
    static constexpr std::chrono::minutes FULL_CHECK_INTERVAL{10};

    // Reads since Open that hashed the whole file (for tests and statistics).
    uint64_t HashedReads() const { return m_HashedReads; }

private:
    // What a file looked like when its content was last found to match its hash.
    struct Verified {
        uint64_t dev = 0, ino = 0, size = 0;
        int64_t mtimeSec = 0, mtimeNsec = 0, ctimeSec = 0, ctimeNsec = 0;
        std::chrono::steady_clock::time_point at;
        bool operator==(const Verified& o) const {
            return dev == o.dev && ino == o.ino && size == o.size && mtimeSec == o.mtimeSec &&
                   mtimeNsec == o.mtimeNsec && ctimeSec == o.ctimeSec && ctimeNsec == o.ctimeNsec;
        }
    };
    static Verified Identity(const struct stat& st);
    // Remembers the file as verified when the file-system clock read before its stat (clockBefore)
    // is already past its ctime; else forgets it so the next read hashes again.
    void Remember(std::string_view hash, const struct stat& st, const struct timespec& clockBefore);
    bool Trusted(std::string_view hash, const struct stat& st) const;
    // Creates a new temporary file exclusively (another name when one is taken); its path in
    // tempPath. -1 with the reason in error.
    int CreateTemp(std::string& tempPath, std::string* error);
    // Writes all bytes; false with the reason in error.
    bool WriteAll(int fd, std::string_view bytes, std::string* error) const;

    std::string m_Folder;
    uint64_t m_TempCounter = 0;
    uint64_t m_HashedReads = 0;
    std::unordered_map<std::string, Verified> m_Verified;
    WriteFaults m_WriteFaults;
};

// Reads a whole regular file without following a symbolic link at its last component and
// without blocking on a FIFO or device of that name. Fails for anything larger than maxBytes.
// When statOut is given it receives the file's status as it was before and after the read; a
// caller comparing identities must see both equal (the file did not change while being read).
std::optional<std::string> ReadFileNoFollow(const std::string& path, uint64_t maxBytes,
                                            std::string* error, struct stat* statBefore = nullptr,
                                            struct stat* statAfter = nullptr);
// The same, into a buffer that is not zero-filled first.
std::optional<ArchiveBytes> ReadFileBytesNoFollow(const std::string& path, uint64_t maxBytes,
                                                  std::string* error,
                                                  struct stat* statBefore = nullptr,
                                                  struct stat* statAfter = nullptr);

} // namespace orvex
