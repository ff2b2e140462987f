#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace orvex {
class RsaKey;
}

namespace orvex::server {

// A misbehaviour the server shows for one operation ("QueryYsyVideoList") or one request path
// ("/OrvexAssets/Config/config_system.json"), for tests of the viewer's failure paths.
struct FaultRule {
    double delaySeconds = 0.0;        // wait before answering (then behave as below)
    int status = 0;                   // answer this HTTP status with a short text body
    std::optional<int> envelopeState; // answer an envelope with this state (and no payload)
    std::optional<std::string> body;  // answer 200 with exactly this body
    bool nonEnvelope = false;         // answer 200 with a body that is not an envelope
    bool truncate = false;            // announce the whole body, send half, close
    bool drop = false;                // close the connection without any answer
    int times = 0;                    // applies to this many requests, then ends (0: to all)
};

// Parses "status=500", "delay=0.5", "state=1", "non-envelope", "truncate", "drop", "empty",
// "times=2",
// several joined by ","; nothing on a malformed text.
std::optional<FaultRule> ParseFaultRule(std::string_view text);

struct ProjectServerOptions {
    std::string dataDir;   // Config/, Records/, users.json
    std::string assetsDir; // packed archives; default dataDir + "/Assets"
    std::string host = "127.0.0.1";
    int port = 0;              // 0 picks a free port
    std::string basePath;      // "" or "/api": operations are POSTed to base + "?op=..."
    std::string privateKeyPem; // the deployment's RSA private key (PEM text)
    size_t threads = 8;
    size_t maxBodyBytes = 1u << 20;
    // Receives one line per answered request ("POST /?op=QueryYsyVideoList 200 812 bytes"),
    // on the server's worker threads. Header values (the token among them) and bodies are
    // never written: a deployment's request log must not hold its users' identities.
    std::function<void(const std::string& line)> requestLog;
};

// The project server: configuration files, asset archives and the operations of the viewer's
// protocol, answered from JSON files of a data folder. Runs its listener on a thread of its own;
// Start returns once the port is bound.
class ProjectServer {
public:
    // The one answer to every token failure (missing, unreadable, unknown user): it says nothing
    // about which check failed.
    static constexpr std::string_view FORBIDDEN_MESSAGE = "Access denied";

    explicit ProjectServer(ProjectServerOptions options);
    ~ProjectServer();
    ProjectServer(const ProjectServer&) = delete;
    ProjectServer& operator=(const ProjectServer&) = delete;

    bool Start(std::string& error);
    void Stop();
    int Port() const { return m_Port; }
    // "http://127.0.0.1:port" + base path: the server address the host hands the viewer.
    std::string BaseUrl() const;
    // Where the assets are served from, as config_system.json's urlAssets names it.
    const std::string& AssetsPath() const { return m_AssetsPath; }

    void SetFault(const std::string& key, FaultRule fault);
    void ClearFaults();

    // Observations for tests.
    size_t OperationCount(std::string_view operation) const;
    size_t TotalOperations() const { return m_TotalOperations.load(); }
    // Requests received for a file path (a configuration file or an archive), answered or not.
    size_t FileRequestCount(std::string_view path) const;
    // The token header of the last operation request, as sent and as decrypted ("" if none).
    std::string LastToken() const;
    std::string LastTokenText() const;
    // Every distinct token header seen, as sent and as decrypted ("" when it did not decrypt).
    std::map<std::string, std::string> SeenTokens() const;

private:
    struct Operation;
    bool LoadData(std::string& error);
    void HandleOperation(const httplib::Request& req, httplib::Response& res);
    void HandleConfig(const httplib::Request& req, httplib::Response& res);
    void HandleAsset(const httplib::Request& req, httplib::Response& res);
    void ServeFile(const std::string& root, const std::string& name, bool textWithPlaceholder,
                   const httplib::Request& req, httplib::Response& res);
    // Applies the fault for a key; returns true when the answer has been given.
    bool ApplyFault(const std::string& key, const httplib::Request& req, httplib::Response& res);
    bool CheckToken(const httplib::Request& req);
    void LogRequest(const httplib::Request& req, const httplib::Response& res) const;
    void Answer(httplib::Response& res, int state, std::string_view message, std::string_view ext);
    template <class Req, class Resp, class Filter>
    void AddOperation(std::string name, Filter filter);

    ProjectServerOptions m_Options;
    std::unique_ptr<httplib::Server> m_Server;
    std::thread m_Thread;
    int m_Port = 0;
    std::string m_AssetsPath;
    std::shared_ptr<RsaKey> m_Key;
    std::vector<std::string> m_Users;
    std::map<std::string, std::shared_ptr<Operation>, std::less<>> m_Operations;

    mutable std::mutex m_Mutex;
    std::map<std::string, FaultRule, std::less<>> m_Faults;
    std::map<std::string, size_t, std::less<>> m_Counts;
    std::map<std::string, size_t, std::less<>> m_FileCounts; // path -> requests
    std::string m_LastToken;
    std::string m_LastTokenText;
    std::map<std::string, std::string> m_SeenTokens;
    std::atomic<size_t> m_TotalOperations{0};
};

} // namespace orvex::server
