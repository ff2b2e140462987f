/*
 * Checks how a manifest is parsed and ordered by dependency, then how the disk cache keeps
 * archives in files named by their SHA-256 hash. The manifest tests need no files: they build
 * entries or JSON text in memory and look at the result, the error text or the log. The cache
 * tests share a fixture with a cache opened on a temporary directory; they store bytes through it,
 * alter the files directly and look at what the next read returns, deletes or hashes again. The
 * limit on cache size works on top of that cache and keeps its record of use in a sibling folder.
 */
#include <archive/ArchiveTestSupport.h>

#include <engine/archive/CacheLimit.h>
#include <engine/archive/DownloadCache.h>
#include <engine/archive/Manifest.h>
#include <engine/archive/Sha256.h>
#include <engine/core/Log.h>

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvex::test {
namespace {

// Well-formed hashes: 64 lower-case hex digits, the length of a SHA-256 in hex. No content here
// has to match them.
const std::string HASH_A(64, 'a');
const std::string HASH_B(64, 'b');

std::string ManifestJson(const std::string& archives) {
    // The two closing braces end the "archives" object and the root, so callers pass just the
    // comma-separated entries.
    return R"({"version":1,"archives":{)" + archives + "}}";
}

TEST(Manifest, RoundTripsAndOrdersDependenciesFirst) {
    Manifest m;
    // Each entry is hash, size, dependencies. The entries are set out of dependency order, so the
    // load order cannot simply repeat the order of insertion.
    m.Set("b.prefab", {HASH_B, 10, {"a.prefab"}});
    m.Set("a.prefab", {HASH_A, 5, {}});
    m.Set("c.prefab", {HASH_A, 5, {"b.prefab", "a.prefab"}});
    std::string error;
    auto back = Manifest::Parse(m.ToJson(), &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->ToJson(), m.ToJson());
    EXPECT_EQ(back->Find("b.prefab")->dependencies, std::vector<std::string>{"a.prefab"});
    // c names b before a, but b itself needs a. The order must therefore be a, b, c, with a listed
    // once although two entries depend on it.
    auto order = back->LoadOrder("c.prefab", &error);
    ASSERT_TRUE(order);
    EXPECT_EQ(*order, (std::vector<std::string>{"a.prefab", "b.prefab", "c.prefab"}));
}

TEST(Manifest, RefusesCyclesAndMissingDependencies) {
    Manifest m;
    m.Set("a", {HASH_A, 0, {"b"}});
    m.Set("b", {HASH_A, 0, {"c"}});
    // Closes the ring a -> b -> c -> a. The expected message spells out that path, starting and
    // ending at the requested name.
    m.Set("c", {HASH_A, 0, {"a"}});
    m.Set("d", {HASH_A, 0, {"missing"}});
    m.Set("self", {HASH_A, 0, {"self"}});
    std::string error;
    EXPECT_FALSE(m.LoadOrder("a", &error));
    EXPECT_NE(error.find("dependency cycle: a -> b -> c -> a"), std::string::npos) << error;
    EXPECT_FALSE(m.LoadOrder("self", &error));
    EXPECT_FALSE(m.LoadOrder("d", &error));
    EXPECT_NE(error.find("missing"), std::string::npos);
}

TEST(Manifest, SkipsEntriesWithBadNamesOrHashes) {
    CaptureLogSink log;
    const std::string upper(64, 'A');
    // One good entry and five bad ones: upper-case digits, 63 digits, 64 characters ending in g, a
    // name that climbs out of the folder and a name with a slash. A bad entry costs one logged
    // error and is dropped, while the rest of the manifest still loads: 1 entry, 5 errors.
    const std::string json = ManifestJson(
        R"("good":{"hash":")" + HASH_A + R"("},)" + R"("upper":{"hash":")" + upper + R"("},)" +
        R"("short":{"hash":")" + HASH_A.substr(1) + R"("},)" + R"("nonhex":{"hash":")" +
        std::string(63, 'a') + R"(g"},)" + R"("../escape":{"hash":")" + HASH_A + R"("},)" +
        R"("a/b":{"hash":")" + HASH_A + R"("})");
    std::string error;
    auto m = Manifest::Parse(json, &error);
    ASSERT_TRUE(m) << error;
    EXPECT_EQ(m->Size(), 1u);
    EXPECT_TRUE(m->Find("good"));
    EXPECT_EQ(log.CountLevel(LogLevel::Error), 5u);
}

TEST(Manifest, RefusesTextThatIsNoManifest) {
    // Here the whole parse fails, unlike with a malformed hash string: a wrong root type, another
    // version, no "archives", or a hash that is a number instead of a string.
    for (const char* text : {"", "not json", "[]", R"({"version":2,"archives":{}})",
                             R"({"version":1})", R"({"version":1,"archives":{"a":{"hash":5}}})"}) {
        std::string error;
        EXPECT_FALSE(Manifest::Parse(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

// The directory is declared before the cache, so it is constructed first and destroyed after it.
class DownloadCacheTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_Cache.Open(m_Dir.Path().string())); }
    // Files the bytes under their own hash and returns that hash, which is also the file name in
    // the directory.
    std::string Store(const std::string& bytes) {
        std::string error;
        EXPECT_TRUE(m_Cache.Store(Sha256Hex(bytes), bytes, &error)) << error;
        return Sha256Hex(bytes);
    }
    TempDir m_Dir;
    DownloadCache m_Cache;
    CaptureLogSink m_Log;
};

// The order of use is kept in memory and written out later, not at every read; it still
// outlives the limit, so the next run removes the least recently used archive first.
TEST_F(DownloadCacheTest, OrderOfUseIsWrittenLaterAndOutlivesTheRun) {
    const std::string a = Store("archive a"), b = Store("archive b"), c = Store("archive c");
    // The state folder sits beside the cache directory, at the same path plus ".state", so the
    // directory itself holds no bookkeeping files.
    const std::filesystem::path usage =
        m_Dir.Path().string() + ".state/" + std::string(CacheLimit::USAGE_FILE);
    {
        CacheLimit limit(m_Cache);
        // After a, b, c, a the least recent use is b's. By order of storing, a would be the first
        // to go, so the test tells the two orders apart.
        for (const std::string& h : {a, b, c, a}) limit.Used(h);
        limit.SaveIfDue(); // within the interval: nothing written yet
        EXPECT_FALSE(std::filesystem::exists(usage));
    }
    // The file is there once the limit's scope has ended, although the save that was not yet due
    // wrote nothing.
    ASSERT_TRUE(std::filesystem::exists(usage));
    CacheLimit next(m_Cache);
    // Each archive is 9 bytes, so the three take 27 and the cap is 18. Removing one is enough, and
    // it has to be b.
    next.SetMaxBytes(2 * std::string("archive a").size());
    next.Enforce();
    EXPECT_FALSE(std::filesystem::exists(m_Dir.Path() / b));
    EXPECT_TRUE(std::filesystem::exists(m_Dir.Path() / a));
    EXPECT_TRUE(std::filesystem::exists(m_Dir.Path() / c));
    std::error_code ec;
    std::filesystem::remove_all(m_Dir.Path().string() + ".state", ec);
}

TEST_F(DownloadCacheTest, StoresUnderTheHashAndReadsBack) {
    const std::string hash = Store("archive bytes");
    EXPECT_TRUE(std::filesystem::exists(m_Dir.Path() / hash));
    // The second argument is the largest size the caller accepts, here 1 MiB.
    EXPECT_EQ(m_Cache.Read(hash, 1 << 20).value_or(""), "archive bytes");
    EXPECT_FALSE(m_Cache.Read(HASH_A, 1 << 20));
    EXPECT_FALSE(m_Cache.Read("../../etc/passwd", 1 << 20)); // only hashes name files
}

TEST_F(DownloadCacheTest, MismatchedDownloadIsNeverKept) {
    std::string error;
    EXPECT_FALSE(m_Cache.Store(Sha256Hex("the full archive"), "truncated", &error));
    EXPECT_EQ(error, "hash mismatch");
    // Neither the archive nor a temporary file may remain after a refused store.
    EXPECT_TRUE(std::filesystem::is_empty(m_Dir.Path()));
}

TEST_F(DownloadCacheTest, DamagedOrLinkedCacheFileIsDeleted) {
    const std::string hash = Store("good bytes");
    WriteFile(m_Dir.Path() / hash, "bad bytes");
    EXPECT_FALSE(m_Cache.Read(hash, 1 << 20));
    EXPECT_FALSE(std::filesystem::exists(m_Dir.Path() / hash));

    // A link planted under a hash name is not followed, even to a file with the right content.
    TempDir other;
    WriteFile(other.Path() / "target", "good bytes");
    // symlink fails if the name exists, so this step relies on the damaged file having been
    // deleted by the read above.
    ASSERT_EQ(::symlink((other.Path() / "target").c_str(), (m_Dir.Path() / hash).c_str()), 0);
    EXPECT_FALSE(m_Cache.Read(hash, 1 << 20));
    EXPECT_TRUE(std::filesystem::exists(other.Path() / "target"));
}

// Changes made to a verified cache file behind the cache's back; each must be caught on the next
// read although the first reads were served without hashing.
TEST_F(DownloadCacheTest, VerifiedFileIsTrustedUntilItChanges) {
    struct Case {
        const char* what;
        // A plain function pointer, so the changes below cannot capture anything and work from the
        // path alone.
        void (*change)(const std::filesystem::path&);
        bool stillGood; // the content still matches its hash
    };
    const Case cases[] = {
        {"rewritten in place, same size, modification time restored to the nanosecond",
         [](const std::filesystem::path& p) {
             struct stat st {};
             ASSERT_EQ(::stat(p.c_str(), &st), 0);
             int fd = ::open(p.c_str(), O_WRONLY);
             ASSERT_GE(fd, 0);
             // Overwrites "good" with "EVIL" and leaves the other 8 of the 12 bytes, so size and
             // inode stay the same.
             ASSERT_EQ(::pwrite(fd, "EVIL", 4, 0), 4);
             ::close(fd);
             const timespec times[2] = {st.st_atim, st.st_mtim};
             // Puts back the access and modification times. The inode's change time cannot be set
             // this way and still moves.
             ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
             struct stat now {};
             ASSERT_EQ(::stat(p.c_str(), &now), 0);
             // Confirms that size, modification time and inode really look untouched, so the cache
             // has to notice the change by something else.
             ASSERT_EQ(now.st_size, st.st_size);
             ASSERT_EQ(now.st_mtim.tv_nsec, st.st_mtim.tv_nsec);
             ASSERT_EQ(now.st_ino, st.st_ino);
         },
         false},
        {"replaced by another file of other content and the same size",
         [](const std::filesystem::path& p) {
             WriteFile(p.string() + ".new", "EVIL archive");
             std::filesystem::rename(p.string() + ".new", p);
         },
         false},
        {"replaced by a copy of itself",
         [](const std::filesystem::path& p) {
             // Same content in a new file: it has to be hashed again, but it is kept.
             std::filesystem::copy_file(p, p.string() + ".new");
             std::filesystem::rename(p.string() + ".new", p);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string hash = Store("good archive");
        // Past the file-system clock tick of the store, a verification is remembered.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ASSERT_TRUE(m_Cache.Read(hash, 1 << 20));
        // Taken after the first read, so the checks below count just the hashing done from here
        // on.
        const uint64_t hashed = m_Cache.HashedReads();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(m_Cache.Read(hash, 1 << 20).value_or(""), "good archive");
        EXPECT_EQ(m_Cache.HashedReads(), hashed); // trusted, not hashed again

        c.change(m_Dir.Path() / hash);
        EXPECT_EQ(m_Cache.Read(hash, 1 << 20).has_value(), c.stillGood);
        // One more hash in all three cases; its result decides whether the file is served and
        // kept, or deleted.
        EXPECT_EQ(m_Cache.HashedReads(), hashed + 1);
        EXPECT_EQ(std::filesystem::exists(m_Dir.Path() / hash), c.stillGood);
        std::filesystem::remove(m_Dir.Path() / hash);
    }
}

TEST_F(DownloadCacheTest, OversizedFileIsRefusedAndOpenRemovesLeftovers) {
    const std::string hash = Store(std::string(100, 'x'));
    // The file has 100 bytes, one more than this read accepts.
    EXPECT_FALSE(m_Cache.Read(hash, 99));
    WriteFile(m_Cache.NewTempPath(), "half a download");
    Store("kept");
    // A second cache on the same directory stands for the next run. Opening it must clear the half
    // download, whose name is not a hash, and keep the stored archives.
    DownloadCache again;
    ASSERT_TRUE(again.Open(m_Dir.Path().string()));
    for (auto& e : std::filesystem::directory_iterator(m_Dir.Path()))
        EXPECT_TRUE(IsValidArchiveHash(e.path().filename().string())) << e.path();
    EXPECT_TRUE(again.Contains(Sha256Hex("kept")));
}

} // namespace
} // namespace orvex::test
