#include <engine/archive/DownloadCache.h>
#include <engine/archive/Sha256.h>
#include <engine/core/Log.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvex {

namespace fs = std::filesystem;

std::optional<std::string> ReadFileNoFollow(const std::string& path, uint64_t maxBytes,
                                            std::string* error) {
    auto fail = [&](std::string text) -> std::optional<std::string> {
        if (error) *error = std::move(text);
        return std::nullopt;
    };
    // Non-blocking, so a FIFO or a device planted under the name cannot hold the frame in
    // open(); it is refused below like anything else that is not a regular file. On a regular
    // file the flag changes nothing.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(std::string("cannot open file: ") + std::strerror(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail("not a regular file");
    }
    if (static_cast<uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        return fail("file of " + std::to_string(st.st_size) + " bytes exceeds the size cap");
    }
    std::string out;
    out.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < out.size()) {
        ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    if (got != out.size()) return fail("short read");
    return out;
}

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
    return true;
}

std::string DownloadCache::PathOf(std::string_view hash) const {
    return m_Folder + "/" + std::string(hash);
}

bool DownloadCache::Contains(std::string_view hash) const {
    if (!IsOpen() || !IsValidArchiveHash(hash)) return false;
    struct stat st {};
    return ::lstat(PathOf(hash).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::string> DownloadCache::Read(std::string_view hash, uint64_t maxBytes) {
    if (!IsOpen() || !IsValidArchiveHash(hash)) return std::nullopt;
    const std::string path = PathOf(hash);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    std::string error;
    std::optional<std::string> bytes = ReadFileNoFollow(path, maxBytes, &error);
    if (bytes && Sha256Hex(*bytes) == hash) return bytes;
    Log::Warning("Cached archive " + std::string(hash) + " is damaged and is fetched again" +
                 (error.empty() ? std::string() : ": " + error));
    // A link or a directory in the cache's place is removed the same way: the name is ours.
    std::error_code ec;
    fs::remove_all(path, ec);
    return std::nullopt;
}

std::string DownloadCache::NewTempPath() {
    return m_Folder + "/" + std::string(TEMP_PREFIX) + std::to_string(::getpid()) + "-" +
           std::to_string(++m_TempCounter);
}

bool DownloadCache::Store(std::string_view hash, std::string_view bytes, std::string* error) {
    auto fail = [&](std::string text) {
        if (error) *error = std::move(text);
        return false;
    };
    if (!IsOpen()) return fail("no usable download cache");
    if (!IsValidArchiveHash(hash) || Sha256Hex(bytes) != hash) return fail("hash mismatch");
    const std::string temp = NewTempPath();
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return fail(std::string("cannot create cache file: ") + std::strerror(errno));
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    const bool written = done == bytes.size() && ::close(fd) == 0;
    if (!written || ::rename(temp.c_str(), PathOf(hash).c_str()) != 0) {
        if (done != bytes.size()) ::close(fd);
        ::unlink(temp.c_str());
        return fail(std::string("cannot write cache file: ") + std::strerror(errno));
    }
    return true;
}

} // namespace orvex
