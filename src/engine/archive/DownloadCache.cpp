#include <engine/archive/DownloadCache.h>
#include <engine/archive/Sha256.h>
#include <engine/core/Log.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvex {

namespace fs = std::filesystem;

namespace {

// Opens a regular file as ReadFileNoFollow describes; returns its descriptor and status, or -1
// with the reason in error.
int OpenRegularFile(const std::string& path, uint64_t maxBytes, std::string* error,
                    struct stat& st) {
    auto fail = [&](std::string text) {
        if (error) *error = std::move(text);
        return -1;
    };
    // Non-blocking, so a FIFO or a device planted under the name cannot hold the frame in
    // open(); it is refused below like anything else that is not a regular file. On a regular
    // file the flag changes nothing.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(std::string("cannot open file: ") + std::strerror(errno));
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail("not a regular file");
    }
    if (static_cast<uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        return fail("file of " + std::to_string(st.st_size) + " bytes exceeds the size cap");
    }
    return fd;
}

// Reads up to size bytes into out; returns how many arrived.
size_t ReadAll(int fd, char* out, size_t size) {
    size_t got = 0;
    while (got < size) {
        ssize_t n = ::read(fd, out + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    return got;
}

} // namespace

std::optional<ArchiveBytes> ReadFileBytesNoFollow(const std::string& path, uint64_t maxBytes,
                                                  std::string* error, struct stat* statBefore,
                                                  struct stat* statAfter) {
    struct stat st {};
    const int fd = OpenRegularFile(path, maxBytes, error, st);
    if (fd < 0) return std::nullopt;
    if (statBefore) *statBefore = st;
    const size_t size = static_cast<size_t>(st.st_size);
    // new char[] leaves the bytes uninitialised: the read writes each of them once.
    std::unique_ptr<char[]> buffer(new char[size ? size : 1]);
    const size_t got = ReadAll(fd, buffer.get(), size);
    if (statAfter && ::fstat(fd, statAfter) != 0) *statAfter = {};
    ::close(fd);
    if (got != size) {
        if (error) *error = "short read";
        return std::nullopt;
    }
    return ArchiveBytes(std::move(buffer), size);
}

std::optional<std::string> ReadFileNoFollow(const std::string& path, uint64_t maxBytes,
                                            std::string* error, struct stat* statBefore,
                                            struct stat* statAfter) {
    struct stat st {};
    const int fd = OpenRegularFile(path, maxBytes, error, st);
    if (fd < 0) return std::nullopt;
    if (statBefore) *statBefore = st;
    const size_t size = static_cast<size_t>(st.st_size);
    std::string out(size, '\0');
    const size_t got = ReadAll(fd, out.data(), size);
    if (statAfter && ::fstat(fd, statAfter) != 0) *statAfter = {};
    ::close(fd);
    if (got != size) {
        if (error) *error = "short read";
        return std::nullopt;
    }
    return out;
}

namespace {

// The clock file systems stamp times with: a change made after this reading gets a ctime at
// or after it.
timespec FileSystemClockNow() {
    timespec ts{};
#ifdef CLOCK_REALTIME_COARSE
    ::clock_gettime(CLOCK_REALTIME_COARSE, &ts);
#else
    ::clock_gettime(CLOCK_REALTIME, &ts);
#endif
    return ts;
}

bool Before(int64_t sec, int64_t nsec, const timespec& t) {
    return sec < t.tv_sec || (sec == t.tv_sec && nsec < t.tv_nsec);
}

} // namespace

std::string DownloadCache::DefaultFolder() {
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg)
        return std::string(xdg) + "/Orvex3D/archives";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.cache/Orvex3D/archives";
    std::error_code ec;
    return (fs::temp_directory_path(ec) / "Orvex3D-archives").string();
}

bool DownloadCache::Open(std::string folder) {
    m_Folder.clear();
    if (folder.empty()) {
        Log::Error("Archive cache folder is empty");
        return false;
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) {
        Log::Error("Archive cache folder cannot be created: " + folder);
        return false;
    }
    // Downloads interrupted by an earlier run leave temporary files; none of them is complete.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::string name = entry.path().filename().string();
        if (name.rfind(TEMP_PREFIX, 0) == 0) fs::remove(entry.path(), ec);
    }
    m_Folder = std::move(folder);
    m_Verified.clear();
    m_HashedReads = 0;
    return true;
}

DownloadCache::Verified DownloadCache::Identity(const struct stat& st) {
    Verified v;
    v.dev = static_cast<uint64_t>(st.st_dev);
    v.ino = static_cast<uint64_t>(st.st_ino);
    v.size = static_cast<uint64_t>(st.st_size);
    v.mtimeSec = st.st_mtim.tv_sec;
    v.mtimeNsec = st.st_mtim.tv_nsec;
    v.ctimeSec = st.st_ctim.tv_sec;
    v.ctimeNsec = st.st_ctim.tv_nsec;
    return v;
}

void DownloadCache::Remember(std::string_view hash, const struct stat& st,
                             const timespec& clockBefore) {
    Verified v = Identity(st);
    // A file system that keeps whole seconds only (no fraction in either time) stamps every
    // change within the same second alike: wait until that second and the next have passed.
    int64_t ctimeSec = v.ctimeSec;
    if (v.ctimeNsec == 0 && v.mtimeNsec == 0) ctimeSec += 2;
    if (!Before(ctimeSec, v.ctimeNsec, clockBefore)) {
        m_Verified.erase(std::string(hash));
        return;
    }
    v.at = std::chrono::steady_clock::now();
    m_Verified[std::string(hash)] = v;
}

bool DownloadCache::Trusted(std::string_view hash, const struct stat& st) const {
    auto it = m_Verified.find(std::string(hash));
    return it != m_Verified.end() && it->second == Identity(st) &&
           std::chrono::steady_clock::now() - it->second.at < FULL_CHECK_INTERVAL;
}

std::string DownloadCache::PathOf(std::string_view hash) const {
    return m_Folder + "/" + std::string(hash);
}

bool DownloadCache::Contains(std::string_view hash) const {
    if (!IsOpen() || !IsValidArchiveHash(hash)) return false;
    struct stat st {};
    return ::lstat(PathOf(hash).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<ArchiveBytes> DownloadCache::ReadBytes(std::string_view hash, uint64_t maxBytes) {
    if (!IsOpen() || !IsValidArchiveHash(hash)) return std::nullopt;
    const std::string path = PathOf(hash);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    std::string error;
    const timespec clockBefore = FileSystemClockNow();
    struct stat before {
    }, after{};
    std::optional<ArchiveBytes> bytes =
        ReadFileBytesNoFollow(path, maxBytes, &error, &before, &after);
    if (bytes) {
        // Unchanged while it was read, and as it was when last verified: the content is the
        // verified one.
        const bool steady = Identity(before) == Identity(after);
        if (steady && Trusted(hash, before)) return bytes;
        ++m_HashedReads;
        if (Sha256Hex(bytes->View()) == hash) {
            if (steady) Remember(hash, before, clockBefore);
            else m_Verified.erase(std::string(hash));
            return bytes;
        }
    }
    m_Verified.erase(std::string(hash));
    Log::Warning("Cached archive " + std::string(hash) + " is damaged and is fetched again" +
                 (error.empty() ? std::string() : ": " + error));
    // A link or a directory in the cache's place is removed the same way: the name is ours.
    std::error_code ec;
    fs::remove_all(path, ec);
    return std::nullopt;
}

std::optional<std::string> DownloadCache::Read(std::string_view hash, uint64_t maxBytes) {
    std::optional<ArchiveBytes> bytes = ReadBytes(hash, maxBytes);
    if (!bytes) return std::nullopt;
    return bytes->TakeString();
}

std::string DownloadCache::NewTempPath() {
    return m_Folder + "/" + std::string(TEMP_PREFIX) + std::to_string(::getpid()) + "-" +
           std::to_string(++m_TempCounter);
}

int DownloadCache::CreateTemp(std::string& tempPath, std::string* error) {
    // A name can be taken by a file left behind or by another viewer of this process writing to
    // the same folder (same process id, its own counter): take the next one.
    constexpr int TRIES = 8;
    int err = EEXIST;
    for (int i = 0; i < TRIES && err == EEXIST; ++i) {
        tempPath = NewTempPath();
        if (m_WriteFaults.createErrno) {
            err = m_WriteFaults.createErrno;
            break;
        }
        const int fd =
            ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) return fd;
        err = errno;
    }
    if (error) *error = std::string("cannot create cache file: ") + std::strerror(err);
    return -1;
}

bool DownloadCache::WriteAll(int fd, std::string_view bytes, std::string* error) const {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = -1;
        if (m_WriteFaults.writeErrno) errno = m_WriteFaults.writeErrno;
        else n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int err = n < 0 ? errno : EIO;
            if (error) *error = std::string("cannot write cache file: ") + std::strerror(err);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool DownloadCache::WriteFile(const std::string& path, std::string_view bytes, std::string* error) {
    if (!IsOpen()) {
        if (error) *error = "no usable download cache";
        return false;
    }
    std::string temp;
    const int fd = CreateTemp(temp, error);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, bytes, error);
    if (::close(fd) != 0 && ok) {
        if (error) *error = std::string("cannot write cache file: ") + std::strerror(errno);
        ok = false;
    }
    // The rename replaces whatever stands at the name, a link included, without following it.
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        if (error) *error = std::string("cannot write cache file: ") + std::strerror(errno);
        ok = false;
    }
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

bool DownloadCache::Store(std::string_view hash, std::string_view bytes, std::string* error) {
    auto fail = [&](std::string text) {
        if (error) *error = std::move(text);
        return false;
    };
    if (!IsOpen()) return fail("no usable download cache");
    if (!IsValidArchiveHash(hash) || Sha256Hex(bytes) != hash) return fail("hash mismatch");
    std::string temp;
    const int fd = CreateTemp(temp, error);
    if (fd < 0) return false;
    // The descriptor stays open past the rename (which changes the ctime), so the identity
    // remembered is that of the file now under the hash name.
    if (!WriteAll(fd, bytes, error)) {
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), PathOf(hash).c_str()) != 0) {
        const int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return fail(std::string("cannot write cache file: ") + std::strerror(err));
    }
    const timespec clockBefore = FileSystemClockNow();
    struct stat st {};
    if (::fstat(fd, &st) == 0) Remember(hash, st, clockBefore);
    else m_Verified.erase(std::string(hash));
    if (::close(fd) != 0) {
        const int err = errno;
        m_Verified.erase(std::string(hash));
        ::unlink(PathOf(hash).c_str());
        return fail(std::string("cannot write cache file: ") + std::strerror(err));
    }
    return true;
}

} // namespace orvex
