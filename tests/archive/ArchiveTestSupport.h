/*
 * Support for tests of the archive layer: scratch folders, a web transport that answers from
 * memory, and a sample folder packed once per process. PackedFixture gives the packed folder and
 * ServeFolder loads its files into the transport's routes. Send then only queues a request; its
 * outcome is decided when Poll or the test completes it, so routes, failures and the offline
 * switch can still be changed in between. Completed requests carry their result in the WebRequest
 * fields, and every URL sent stays recorded for counting.
 */
#pragma once

#include <engine/archive/ArchiveManager.h>
#include <engine/core/Log.h>
#include <engine/web/WebRequest.h>
#include <tools/pack/Packer.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orvex::test {

// A file that cannot be opened reads as an empty string, with no error reported.
inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream's state is not checked, so a missing parent folder means nothing is written and
// nothing is reported.
inline void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A fresh folder under the system temporary folder, removed with the object.
class TempDir {
public:
    TempDir() {
        // The process id separates test processes running side by side, the counter separates
        // objects within one process.
        static int counter = 0;
        m_Path =
            std::filesystem::temp_directory_path() /
            ("orvex-archive-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        // Process ids get reused, so a folder left by an earlier run may already have this name.
        std::filesystem::remove_all(m_Path);
        std::filesystem::create_directories(m_Path);
    }
    ~TempDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(m_Path, ec);
    }
    const std::filesystem::path& Path() const { return m_Path; }
    std::string operator/(const std::string& rel) const { return (m_Path / rel).string(); }

private:
    std::filesystem::path m_Path;
};

// Serves files from memory by URL. Replies complete at the first Poll after Send unless held;
// a held transport completes only what the test releases.
class FakeTransport : public IWebTransport {
public:
    struct Reply {
        long status = 200;
        std::string body;
    };

    // Finish recognises a size refusal by comparing with this text, so Complete has to pass this
    // same constant.
    static constexpr const char* SIZE_REFUSED = "Reply exceeds the size cap";

    class Request : public WebRequest {
    public:
        explicit Request(WebRequestOptions o) { m_Options = std::move(o); }
        // The request stays in the pending queue and still counts as in flight until it is
        // completed; that later Finish does nothing.
        void Abort() override { Finish(true, 0, "Request aborted", {}); }
        void Finish(bool networkError, long status, std::string error, const std::string& body) {
            // The first outcome wins, so a reply completed after an abort cannot overwrite it.
            if (m_Done) return;
            m_Done = true;
            m_NetworkError = networkError;
            m_Aborted = networkError && error == "Request aborted";
            m_SizeRefused = networkError && error == SIZE_REFUSED;
            m_ResponseCode = status;
            m_Error = std::move(error);
            // A network error leaves no text, no byte count and no file. An HTTP error such as the
            // 404 below is not one, so its body is delivered like any other.
            if (networkError) return;
            m_DownloadedBytes = body.size();
            if (!m_Options.downloadPath.empty()) WriteFile(m_Options.downloadPath, body);
            else m_Text = body;
        }
    };

    std::shared_ptr<WebRequest> Send(WebRequestOptions options) override {
        // The URL has to be copied here, before the options are moved into the request.
        sentUrls.push_back(options.url);
        auto r = std::make_shared<Request>(std::move(options));
        m_Pending.push_back(r);
        return r;
    }
    void Poll() override {
        if (!hold) CompleteAll();
    }
    size_t InFlight() const override { return m_Pending.size(); }
    // There is no socket to wait on, so this returns at once.
    bool WaitForActivity(int) override { return false; }

    // Completes the oldest pending request; false when none.
    bool CompleteOne() {
        if (m_Pending.empty()) return false;
        auto r = m_Pending.front();
        m_Pending.pop_front();
        Complete(*r);
        return true;
    }
    void CompleteAll() {
        while (CompleteOne()) {}
    }

    size_t SendCount(const std::string& urlSuffix) const {
        size_t n = 0;
        // The length check comes first because the subtraction would wrap around for a URL shorter
        // than the suffix.
        for (auto& u : sentUrls)
            if (u.size() >= urlSuffix.size() &&
                u.compare(u.size() - urlSuffix.size(), urlSuffix.size(), urlSuffix) == 0)
                ++n;
        return n;
    }

    std::map<std::string, Reply> routes;
    std::map<std::string, int> networkFailures; // url -> how many sends fail first
    std::vector<std::string> sentUrls;
    bool hold = false;
    bool offline = false;

private:
    // The checks run from the connection inwards: offline, planned failures, unknown URL, size
    // cap, reply. Being offline therefore uses up none of the planned failures.
    void Complete(Request& r) {
        const std::string& url = r.Options().url;
        if (offline) return r.Finish(true, 0, "Could not connect", {});
        // With a count of 2, the first two completions for the URL fail and the third goes on to
        // the routes.
        if (auto it = networkFailures.find(url); it != networkFailures.end() && it->second > 0) {
            --it->second;
            return r.Finish(true, 0, "Connection reset", {});
        }
        auto it = routes.find(url);
        if (it == routes.end()) return r.Finish(false, 404, {}, "not found");
        // A cap of 0 means no cap, and a body of exactly the cap still passes.
        if (r.Options().maxBytes && it->second.body.size() > r.Options().maxBytes)
            return r.Finish(true, 0, SIZE_REFUSED, {});
        r.Finish(false, it->second.status, {}, it->second.body);
    }
    std::deque<std::shared_ptr<Request>> m_Pending;
};

// Whether a line of that level contains the fragment (for texts with variable parts).
inline bool HasLine(const CaptureLogSink& log, LogLevel level, std::string_view fragment) {
    for (const auto& l : log.Lines())
        if (l.level == level && l.text.find(fragment) != std::string::npos) return true;
    return false;
}

inline std::string TestDataDir() { return ORVEX_TEST_DATA_DIR; }

// The sample sources of tests/data/archive/src packed once per process.
inline const std::string& PackedFixture() {
    // Declared before the packed path because the lambda below uses it; being static, it keeps the
    // folder until the process ends.
    static TempDir dir;
    static std::string out = [] {
        std::string folder = dir / "Android";
        tools::PackResult r = tools::PackFolder(TestDataDir() + "/archive/src", folder);
        EXPECT_TRUE(r.ok) << r.error;
        return folder;
    }();
    return out;
}

// Serves every file of the packed fixture under base (".../AssetBundles/Android/").
inline void ServeFolder(FakeTransport& t, const std::string& folder, const std::string& base) {
    // File names are appended to base as they are, so base must end with a slash.
    for (auto& e : std::filesystem::directory_iterator(folder))
        t.routes[base + e.path().filename().string()] = {200, ReadFile(e.path())};
}

} // namespace orvex::test
