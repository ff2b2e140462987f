/*
 * Runs an HTTP server over a data folder, answering POSTed operations, configuration files and
 * asset archives. Start checks the options, reads the key and loads users and operation records
 * into memory before it adds the routes and starts the listener thread, so handlers read that
 * loaded data without a lock. An operation request is counted, may meet an injected fault, passes
 * the token check, and is answered with a filtered copy of its record inside an envelope. Both
 * file routes meet in ServeFile, which reads from disk for each request it serves. Faults, request
 * counts and recorded tokens change while workers run, so m_Mutex guards them.
 */
#include "ProjectServer.h"

#include <engine/core/Log.h>
#include <engine/core/Str.h>
#include <engine/json/JsonRecord.h>
#include <net/RSAEncryptor.h>
#include <net/XHttpRequest.h>
#include <net/XHttpResponse.h>
#include <net/records/NetRecords.h>

#include <httplib.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace orvex::server {

namespace fs = std::filesystem;

namespace {

// Used in two directions: LoadData strips it from urlAssets to find the route for assets, and
// ServeFile replaces it in configuration files with BaseUrl(), so clients get the real host, port
// and base path.
constexpr std::string_view PLACEHOLDER_SERVER = "{{server}}";
// This path and the default assets path begin and end with '/', because Start puts the base path
// directly before them and the "(.+)" capture directly after.
constexpr std::string_view CONFIG_PATH = "/OrvexAssets/Config/";
constexpr std::string_view DEFAULT_ASSETS_PATH = "/OrvexAssets/Assets/";
constexpr std::string_view TOKEN_HEADER = "Token-Tavrel";
constexpr std::string_view MESSAGE_OK = "Succees";
constexpr std::string_view MESSAGE_BAD_REQUEST = "Bad request";
constexpr std::string_view MESSAGE_UNKNOWN_OPERATION = "Unknown operation";
constexpr std::string_view MESSAGE_NO_DATA = "No data for this operation";
constexpr std::string_view NON_ENVELOPE_BODY = "<html><body>Service unavailable</body></html>";
constexpr const char* CONTENT_JSON = "application/json; charset=utf-8";
constexpr const char* CONTENT_TEXT = "text/plain; charset=utf-8";
constexpr const char* CONTENT_BINARY = "application/octet-stream";

// Known users of the deployment: users.json, {"users":[{"userid":"...","name":"..."}]}.
struct ServerUser {
    std::string userid;
    std::string name;
    ORVEX_RECORD(ServerUser, userid, name)
};
struct ServerUserList {
    std::vector<ServerUser> users;
    ORVEX_RECORD(ServerUserList, users)
};
// Carries the one value LoadData needs from config_system.json. Clients receive the file's own
// text through HandleConfig, not this record.
struct SystemConfigFile {
    std::string urlAssets;
    ORVEX_RECORD(SystemConfigFile, urlAssets)
};

// Reads in binary mode so that archive bytes arrive unchanged. `out` is assigned only once the
// file has opened, so a failed open leaves it as it was.
bool ReadFile(const fs::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

// A file name below a served folder: no "..", no backslash, no NUL, no absolute path.
bool IsSafeRelative(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    if (name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        return false;
    // Whole parts are compared, not substrings: "a/../b" is refused, while "a..b/c" passes.
    for (const auto& part : Split(name, "/"))
        if (part.empty() || part == "." || part == "..") return false;
    return true;
}

// Shuts down the server's connections found among the process's descriptors: the one a request
// came on (peerPort, for the "dropped connection" fault) or every one (peerPort 0). The server
// then fails its reads and writes on them and cleans up as for any broken connection.
void ShutdownConnections(int serverPort, int peerPort, const std::string& peerAddr) {
    // Linux lists the process's open descriptors here, one entry per number. This finds the
    // connections without the HTTP library having to expose its sockets.
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return;
    while (dirent* e = readdir(dir)) {
        // Entries that are not numbers, such as "." and "..", are skipped.
        auto fd = ParseInt32(e->d_name);
        if (!fd || *fd < 0) continue;
        sockaddr_storage peer{}, local{};
        socklen_t peerLen = sizeof(peer), localLen = sizeof(local);
        // Fails for files, pipes and the listening socket, which have no peer, so only connected
        // sockets get past this point.
        if (getpeername(*fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0) continue;
        if (getsockname(*fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0) continue;
        if (peer.ss_family != AF_INET || local.ss_family != AF_INET) continue;
        auto* p = reinterpret_cast<sockaddr_in*>(&peer);
        auto* l = reinterpret_cast<sockaddr_in*>(&local);
        // Tells the server's end of a connection from the client's. When a client runs in the same
        // process, its socket has the server port as peer port, not as local port, and is left
        // alone.
        if (ntohs(l->sin_port) != serverPort) continue;
        if (peerPort == 0) {
            // shutdown rather than close: the descriptor still belongs to the HTTP library, and
            // closing it here would let its number be reused before the library closes it itself.
            shutdown(*fd, SHUT_RDWR);
            continue;
        }
        if (ntohs(p->sin_port) != peerPort) continue;
        char addr[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &p->sin_addr, addr, sizeof(addr));
        if (peerAddr != addr) continue;
        shutdown(*fd, SHUT_RDWR);
        break;
    }
    closedir(dir);
}

// Closes the connection a request came on without answering.
void ShutdownConnection(const httplib::Request& req, int serverPort) {
    ShutdownConnections(serverPort, req.remote_port, req.remote_addr);
}

// Keeps two failures apart for the callers: a file that cannot be read returns false and leaves
// `error` untouched, while malformed JSON returns false with the path and reason in `error`.
// AddOperation uses this to warn only about malformed files, and LoadData to choose its message.
template <class T>
bool LoadRecord(const fs::path& path, T& out, std::string& error) {
    std::string text;
    if (!ReadFile(path, text)) return false;
    if (!ReadJson(text, out, error)) {
        error = path.string() + ": " + error;
        return false;
    }
    return true;
}

// Erases in place what `pred` rejects; the remaining items keep their order.
template <class V, class P>
void KeepIf(std::vector<V>& items, P pred) {
    std::erase_if(items, [&](const V& v) { return !pred(v); });
}

} // namespace

// Builds one rule from all the parts, so "delay=0.5, status=500, times=2" gives delaySeconds 0.5,
// status 500 and times 2. Blanks around a part are trimmed and empty parts skipped. An unknown key
// or a number out of range rejects the whole text instead of dropping that part. When a key is
// repeated, the later value wins.
std::optional<FaultRule> ParseFaultRule(std::string_view text) {
    FaultRule f;
    bool any = false;
    for (const auto& raw : Split(text, ",")) {
        std::string_view part = TrimAscii(raw);
        if (part.empty()) continue;
        auto eq = part.find('=');
        // Without '=', eq is npos and substr(0, npos) yields the whole part, so flags such as
        // "drop" arrive as a key with an empty value.
        std::string_view key = part.substr(0, eq);
        std::string_view value =
            eq == std::string_view::npos ? std::string_view() : part.substr(eq + 1);
        if (key == "status") {
            auto v = ParseInt32(value);
            if (!v || *v < 100 || *v > 599) return std::nullopt;
            f.status = *v;
        } else if (key == "delay") {
            auto v = ParseDouble(value);
            if (!v || *v < 0 || *v > 600) return std::nullopt;
            f.delaySeconds = *v;
        } else if (key == "state") {
            auto v = ParseInt32(value);
            if (!v) return std::nullopt;
            f.envelopeState = *v;
        } else if (key == "non-envelope") {
            f.nonEnvelope = true;
        } else if (key == "truncate") {
            f.truncate = true;
        } else if (key == "drop") {
            f.drop = true;
        } else if (key == "times") {
            auto v = ParseInt32(value);
            if (!v || *v < 1) return std::nullopt;
            f.times = *v;
        } else if (key == "empty") {
            // Sets the optional to an empty string, which differs from leaving it unset:
            // ApplyFault tests for presence and then answers 200 with a zero-length body.
            f.body = std::string();
        } else {
            return std::nullopt;
        }
        any = true;
    }
    // A text with nothing but commas or blanks is refused, so a caller never gets a rule that
    // changes nothing.
    if (!any) return std::nullopt;
    return f;
}

// One operation: reads its request record from the body and answers the filtered response.
struct ProjectServer::Operation {
    // Returns false when the body is not a readable request record.
    std::function<bool(std::string_view body, std::string& ext)> answer;
    // False when the record file was missing or malformed. The operation stays registered, so
    // HandleOperation can answer "no data" instead of "unknown operation".
    bool hasData = false;
};

// Only stores the options and fills in the default assets folder: dataDir "site" gives
// "site/Assets". Nothing is read or bound until Start.
ProjectServer::ProjectServer(ProjectServerOptions options) : m_Options(std::move(options)) {
    if (m_Options.assetsDir.empty() && !m_Options.dataDir.empty())
        m_Options.assetsDir = (fs::path(m_Options.dataDir) / "Assets").string();
}

ProjectServer::~ProjectServer() { Stop(); }

// Meaningful only after a successful Start, which normalises the base path and sets m_Port; before
// that the port part is 0.
std::string ProjectServer::BaseUrl() const {
    return "http://" + m_Options.host + ":" + std::to_string(m_Port) + m_Options.basePath;
}

// Loads Records/<name>Response.json once and registers a closure that answers from it. Resp needs
// a `result` container, which `filter` narrows according to the request. The map is filled only
// from LoadData, before the listener runs, which is why HandleOperation can search it without the
// lock.
template <class Req, class Resp, class Filter>
void ProjectServer::AddOperation(std::string name, Filter filter) {
    auto data = std::make_shared<Resp>();
    std::string error;
    const fs::path file = fs::path(m_Options.dataDir) / "Records" / (name + "Response.json");
    bool hasData = LoadRecord(file, *data, error);
    if (!error.empty()) Log::Warning(error);
    auto op = std::make_shared<Operation>();
    op->hasData = hasData;
    // Captures the shared pointer by value, so the loaded record lives as long as the operation
    // does.
    op->answer = [data, filter](std::string_view body, std::string& ext) {
        Req request;
        std::string readError;
        // An empty or blank body counts as a default request, whose unset fields filter nothing;
        // only a non-blank body that fails to parse is refused.
        if (!TrimAscii(body).empty() && !ReadJson(body, request, readError)) return false;
        // Works on a copy, since several workers may answer at once and a filter erases rows.
        // Filtering *data itself would lose those rows for later requests.
        Resp reply = *data;
        filter(request, reply.result);
        const auto n = static_cast<int32_t>(reply.result.size());
        // Compiled in only for responses that have paging fields. The totals are recomputed after
        // filtering and describe a single page: 3 remaining rows give total_count 3, total_pages
        // 1, page 1 and page_size 3, and no rows give 0 in all four.
        if constexpr (requires { reply.total_count; }) {
            reply.total_count = n;
            reply.total_pages = n > 0 ? 1 : 0;
            reply.page = n > 0 ? 1 : 0;
            reply.page_size = n;
        }
        return WriteJson(reply, ext);
    };
    m_Operations[name] = std::move(op);
}

// Needs the Config folder and a readable users.json; without either, Start fails. Other files are
// optional: a missing operation record only leaves that operation without data. Start must have
// normalised the base path already, because it is stripped from urlAssets below.
bool ProjectServer::LoadData(std::string& error) {
    const fs::path data(m_Options.dataDir);
    if (m_Options.dataDir.empty() || !fs::is_directory(data / "Config")) {
        error = "Data folder has no Config folder: " + m_Options.dataDir;
        return false;
    }
    ServerUserList users;
    std::string readError;
    if (!LoadRecord(data / "users.json", users, readError)) {
        error = readError.empty() ? "Cannot read users.json in " + m_Options.dataDir : readError;
        return false;
    }
    for (auto& u : users.users)
        if (!u.userid.empty()) m_Users.push_back(u.userid);

    // The asset folder is served under the path that config_system.json's urlAssets names.
    m_AssetsPath = std::string(DEFAULT_ASSETS_PATH);
    SystemConfigFile system;
    // If the file cannot be loaded or urlAssets is empty, the default path set above stays in
    // force.
    if (LoadRecord(data / "Config" / "config_system.json", system, readError) &&
        !system.urlAssets.empty()) {
        // Reduces urlAssets to a path below the base path, with '/' at both ends. With base path
        // "/api", "{{server}}/files" becomes "/files/", and so does a full URL whose path is
        // "/api/files". The base path has to go because Start adds it again when it builds the
        // route.
        std::string url = system.urlAssets;
        if (StartsWith(url, PLACEHOLDER_SERVER)) {
            url = url.substr(PLACEHOLDER_SERVER.size());
        } else if (auto scheme = url.find("://"); scheme != std::string::npos) {
            // Searching from scheme + 3 skips the "://", so the slash found is the one that starts
            // the path. A URL with no path becomes "/".
            auto slash = url.find('/', scheme + 3);
            url = slash == std::string::npos ? "/" : url.substr(slash);
        }
        if (StartsWith(url, m_Options.basePath)) url = url.substr(m_Options.basePath.size());
        if (url.empty() || url.front() != '/') url.insert(url.begin(), '/');
        if (url.back() != '/') url.push_back('/');
        m_AssetsPath = url;
    }

    // In the filters below, a zero id or an empty string in the request means "do not filter on
    // this field". Operations with an empty lambda return every loaded row whatever the request
    // says.
    auto nonZero = [](int32_t id) { return id != 0; };
    AddOperation<QueryAllUnitProjectInfoRequest, QueryAllUnitProjectInfoResponse>(
        "QueryAllUnitProjectInfo", [](const auto&, auto&) {});
    AddOperation<TunnelBuildSummaryRequest, TunnelBuildSummaryResponse>(
        "TunnelBuildSummary", [=](const auto& rq, auto& rs) {
            if (nonZero(rq.tunnel_unit_id))
                KeepIf(rs, [&](const auto& r) { return r.tunnel_unit_id == rq.tunnel_unit_id; });
        });
    AddOperation<QueryProjectInfoBridgeProjectRequest, QueryProjectInfoBridgeProjectResponse>(
        "QueryProjectInfoBridgeProject", [=](const auto& rq, auto& rs) {
            if (nonZero(rq.bridge_project_bridge_unit_id_union))
                KeepIf(rs, [&](const auto& r) {
                    return r.bridge_project_bridge_unit_id_union ==
                           rq.bridge_project_bridge_unit_id_union;
                });
        });
    AddOperation<QueryProgressRateSummaryRequest, QueryProgressRateSummaryResponse>(
        "QueryProgressRateSummary", [=](const auto& rq, auto& rs) {
            if (nonZero(rq.bridge_unit_id))
                KeepIf(rs, [&](const auto& r) { return r.bridge_unit_id == rq.bridge_unit_id; });
        });
    AddOperation<QueryRoadBaseBuildStatRequest, QueryRoadBaseBuildStatResponse>(
        "QueryRoadBaseBuildStat", [](const auto&, auto&) {});
    AddOperation<QueryWisdomBeamBeamFieldSummaryRequest, QueryWisdomBeamBeamFieldSummaryResponse>(
        "QueryWisdomBeamBeamFieldSummary", [](const auto&, auto&) {});
    AddOperation<QueryProjectInfoBridgeComponentRateDailyDetailRequest,
                 QueryProjectInfoBridgeComponentRateDailyDetailResponse>(
        "QueryProjectInfoBridgeComponentRateDailyDetail", [](const auto& rq, auto& rs) {
            if (!rq.bridge_component_number.empty())
                KeepIf(rs, [&](const auto& r) {
                    return r.bridge_component_number == rq.bridge_component_number;
                });
        });
    AddOperation<QueryInspectionRectificationUnitRequest, QueryInspectionRectificationUnitResponse>(
        "QueryInspectionRectificationUnit", [=](const auto& rq, auto& rs) {
            // The request and the rows name this id differently: project_unit_id is matched
            // against unit_id.
            if (nonZero(rq.project_unit_id))
                KeepIf(rs, [&](const auto& r) { return r.unit_id == rq.project_unit_id; });
        });
    AddOperation<QueryWisdomBeamFieldPieceStatRequest, QueryWisdomBeamFieldPieceStatResponse>(
        "QueryWisdomBeamFieldPieceStat", [](const auto&, auto&) {});
    // The beam field narrows the rows first. After that, any given bed number takes precedence and
    // the status range is ignored; the range applies only when all three bed numbers are empty.
    AddOperation<QueryWisdomBeamPieceInfoRequest, QueryWisdomBeamPieceInfoResponse>(
        "QueryWisdomBeamPieceInfo", [=](const auto& rq, auto& rs) {
            if (nonZero(rq.beam_field_id))
                KeepIf(rs, [&](const auto& r) { return r.beam_field_id == rq.beam_field_id; });
            const bool byBed = !rq.daily_progress_info_bz_num.empty() ||
                               !rq.daily_progress_info_lm_num.empty() ||
                               !rq.daily_progress_info_cl_num.empty();
            if (byBed) {
                KeepIf(rs, [&](const auto& r) {
                    // An empty number matches every row, so the numbers given must all match and
                    // the others do not count.
                    return (rq.daily_progress_info_bz_num.empty() ||
                            r.daily_progress_info_bz_num == rq.daily_progress_info_bz_num) &&
                           (rq.daily_progress_info_lm_num.empty() ||
                            r.daily_progress_info_lm_num == rq.daily_progress_info_lm_num) &&
                           (rq.daily_progress_info_cl_num.empty() ||
                            r.daily_progress_info_cl_num == rq.daily_progress_info_cl_num);
                });
            } else if (rq.wisdom_beam_piece_status_upper != 0 ||
                       rq.wisdom_beam_piece_status_lower != 0) {
                // The bounds may come in either order and both are inclusive: lower 5 with upper 2
                // keeps statuses 2 to 5. If only upper is set, to 3, the range is 0 to 3; with
                // both at 0 this branch is not entered.
                const int32_t lo =
                    std::min(rq.wisdom_beam_piece_status_lower, rq.wisdom_beam_piece_status_upper);
                const int32_t hi =
                    std::max(rq.wisdom_beam_piece_status_lower, rq.wisdom_beam_piece_status_upper);
                KeepIf(rs, [&](const auto& r) {
                    return r.wisdom_beam_piece_status >= lo && r.wisdom_beam_piece_status <= hi;
                });
            }
        });
    AddOperation<QueryProjectInfoProjectBuildRockRequest, QueryProjectInfoProjectBuildRockResponse>(
        "QueryProjectInfoProjectBuildRock", [=](const auto& rq, auto& rs) {
            if (nonZero(rq.project_build_id_union))
                KeepIf(rs, [&](const auto& r) {
                    return r.project_build_id_union == rq.project_build_id_union;
                });
        });
    AddOperation<QueryGeologyPredictRequest, QueryGeologyPredictResponse>(
        "QueryGeologyPredict", [=](const auto& rq, auto& rs) {
            if (nonZero(rq.project_build_id_union))
                KeepIf(rs, [&](const auto& r) {
                    return r.project_build_id_union == rq.project_build_id_union;
                });
        });
    AddOperation<QueryYsyVideoListRequest, QueryYsyVideoListResponse>("QueryYsyVideoList",
                                                                      [](const auto&, auto&) {});
    return true;
}

// The order matters: the base path is normalised before LoadData uses it, and the key, users and
// operations are in place before a request can arrive. Returns false with `error` set if a step
// fails.
bool ProjectServer::Start(std::string& error) {
    if (m_Server) {
        error = "Server already started";
        return false;
    }
    // "/" means the same as no base path; keeping it would double the slash in every route and in
    // BaseUrl().
    if (m_Options.basePath == "/") m_Options.basePath.clear();
    // The base path becomes part of the route patterns, which the HTTP library treats as regular
    // expressions. The permitted characters stand for themselves there, whereas a '.' or '(' would
    // change what the routes match.
    for (char c : m_Options.basePath) {
        const bool ok =
            std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '_' || c == '-';
        if (!ok) {
            error = "Base path may hold letters, digits, '/', '_' and '-' only";
            return false;
        }
    }
    if (!m_Options.basePath.empty() && m_Options.basePath.front() != '/')
        m_Options.basePath.insert(0, "/");
    if (m_Options.privateKeyPem.empty()) {
        error = "No RSA private key given";
        return false;
    }
    std::string keyError;
    m_Key = RsaKey::FromPrivatePem(m_Options.privateKeyPem, keyError);
    if (!m_Key) {
        error = "RSA private key unreadable: " + keyError;
        return false;
    }
    if (!LoadData(error)) return false;

    m_Server = std::make_unique<httplib::Server>();
    httplib::Server& svr = *m_Server;
    const size_t threads = std::max<size_t>(1, m_Options.threads);
    svr.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    // Without TCP_NODELAY every loopback answer waits for the client's delayed ACK.
    svr.set_tcp_nodelay(true);
    // Lets a client send a long run of requests over one connection without being made to
    // reconnect.
    svr.set_keep_alive_max_count(100000);
    svr.set_keep_alive_timeout(10);
    svr.set_read_timeout(10, 0);
    svr.set_write_timeout(10, 0);
    svr.set_payload_max_length(m_Options.maxBodyBytes);
    // LogRequest calls requestLog without testing it, so the logger is installed only when a
    // callback was given.
    if (m_Options.requestLog)
        svr.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
            LogRequest(req, res);
        });

    const std::string base = m_Options.basePath;
    svr.Post(
        base.empty() ? "/" : base,
        [this](const httplib::Request& req, httplib::Response& res) { HandleOperation(req, res); });
    svr.Get(
        base + std::string(CONFIG_PATH) + "(.+)",
        [this](const httplib::Request& req, httplib::Response& res) { HandleConfig(req, res); });
    svr.Get(base + m_AssetsPath + "(.+)",
            [this](const httplib::Request& req, httplib::Response& res) { HandleAsset(req, res); });

    // Both ways of binding are reduced to one value: the port actually bound, or a number not
    // above 0 on failure.
    int port = m_Options.port == 0
                   ? svr.bind_to_any_port(m_Options.host)
                   : (svr.bind_to_port(m_Options.host, m_Options.port) ? m_Options.port : -1);
    if (port <= 0) {
        error = "Cannot listen on " + m_Options.host + ":" + std::to_string(m_Options.port);
        // Must be cleared, or the check at the top would refuse a later Start as already started.
        m_Server.reset();
        return false;
    }
    // Set before the thread starts, because handlers read it through BaseUrl() and
    // ShutdownConnection.
    m_Port = port;
    m_Thread = std::thread([this] { m_Server->listen_after_bind(); });
    // stop() only takes effect once the listener runs: wait for it, so a quick Stop never hangs.
    while (!m_Server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

// Does nothing when the server is not running, so an explicit Stop followed by the destructor's is
// harmless. The thread is joined before m_Server is reset because its listener runs inside that
// object.
void ProjectServer::Stop() {
    if (!m_Server) return;
    m_Server->stop();
    // A worker on an idle kept-alive connection notices the stop only when its keep-alive wait
    // ends (10 s): ending the connections ends the waits, so stopping takes no time.
    ShutdownConnections(m_Port, 0, {});
    if (m_Thread.joinable()) m_Thread.join();
    m_Server.reset();
}

// Replaces any earlier rule for the key, including what was left of its count. For operations the
// key is the name in "op"; for files it is the full request path, base path included, for example
// "/api/OrvexAssets/Config/config_system.json".
void ProjectServer::SetFault(const std::string& key, FaultRule fault) {
    std::lock_guard lock(m_Mutex);
    m_Faults[key] = std::move(fault);
}

void ProjectServer::ClearFaults() {
    std::lock_guard lock(m_Mutex);
    m_Faults.clear();
}

// The map's std::less<> allows a lookup by string_view without building a string. A name never
// requested gives 0 and adds no entry.
size_t ProjectServer::OperationCount(std::string_view operation) const {
    std::lock_guard lock(m_Mutex);
    auto it = m_Counts.find(operation);
    return it == m_Counts.end() ? 0 : it->second;
}

size_t ProjectServer::FileRequestCount(std::string_view path) const {
    std::lock_guard lock(m_Mutex);
    auto it = m_FileCounts.find(path);
    return it == m_FileCounts.end() ? 0 : it->second;
}

std::string ProjectServer::LastToken() const {
    std::lock_guard lock(m_Mutex);
    return m_LastToken;
}

std::string ProjectServer::LastTokenText() const {
    std::lock_guard lock(m_Mutex);
    return m_LastTokenText;
}

std::map<std::string, std::string> ProjectServer::SeenTokens() const {
    std::lock_guard lock(m_Mutex);
    return m_SeenTokens;
}

void ProjectServer::LogRequest(const httplib::Request& req, const httplib::Response& res) const {
    // Method, path and operation name only: the query holds nothing but the operation, and the
    // headers and bodies carry the token and the user's records.
    // Both come from the client: escaped, so a request cannot add lines of its own.
    std::string line = req.method + " " + Log::Escape(req.path);
    if (req.has_param("op")) line += "?op=" + Log::Escape(req.get_param_value("op"));
    // Takes the size of the stored body. A truncated reply comes from a content provider and
    // leaves that body empty, so it is logged as 0 bytes.
    line += " " + std::to_string(res.status) + " " + std::to_string(res.body.size()) + " bytes";
    m_Options.requestLog(line);
}

// The HTTP status is 200 even for refusals; clients learn of a failure from the state inside the
// envelope.
void ProjectServer::Answer(httplib::Response& res, int state, std::string_view message,
                           std::string_view ext) {
    res.status = 200;
    res.set_content(XHttpResponse::Write(state, message, ext), CONTENT_JSON);
}

// Only one kind of answer is given per request, after any delay, with this precedence: drop,
// status, state, body, non-envelope, truncate. With "status=500,drop" the connection is dropped.
bool ProjectServer::ApplyFault(const std::string& key, const httplib::Request& req,
                               httplib::Response& res) {
    FaultRule fault;
    {
        // The rule is copied under the lock and acted on after its release, so a long delay holds
        // up only its own request and not the others that need m_Mutex.
        std::lock_guard lock(m_Mutex);
        auto it = m_Faults.find(key);
        if (it == m_Faults.end()) return false;
        fault = it->second;
        // With times 2, the first request lowers it to 1 and the second to 0, which erases the
        // rule; the third is answered normally. A rule set with times 0 is never counted down and
        // stays until it is replaced or cleared.
        if (it->second.times > 0 && --it->second.times == 0) m_Faults.erase(it);
    }
    if (fault.delaySeconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(fault.delaySeconds));
    if (fault.drop) {
        ShutdownConnection(req, m_Port);
        res.status = 500;
        return true;
    }
    if (fault.status) {
        res.status = fault.status;
        res.set_content("Injected failure " + std::to_string(fault.status), CONTENT_TEXT);
        return true;
    }
    if (fault.envelopeState) {
        Answer(res, *fault.envelopeState, "Injected state", {});
        return true;
    }
    if (fault.body) {
        res.status = 200;
        res.set_content(*fault.body, CONTENT_JSON);
        return true;
    }
    if (fault.nonEnvelope) {
        res.status = 200;
        res.set_content(std::string(NON_ENVELOPE_BODY), "text/html");
        return true;
    }
    if (fault.truncate) {
        // The full length is announced, half the body is sent, then the connection closes.
        auto body = std::make_shared<std::string>(XHttpResponse::Write(
            0, MESSAGE_OK, "{\"result\":[{\"note\":\"this reply is cut short\"}]}"));
        res.status = 200;
        // The provider runs after this handler has returned, so it shares ownership of the text.
        // For a 60-byte body, 60 is announced, the first call sends bytes 0 to 29, and the next
        // call, at offset 30, returns false and ends the connection.
        res.set_content_provider(body->size(), CONTENT_JSON,
                                 [body](size_t offset, size_t, httplib::DataSink& sink) {
                                     const size_t half = body->size() / 2;
                                     if (offset >= half)
                                         return false; // abort: the rest never comes
                                     sink.write(body->data() + offset, half - offset);
                                     return true;
                                 });
        return true;
    }
    return false; // only a delay: answer normally
}

// The header must decrypt to "key=value" pairs joined by '&', with a known userid, an integer
// platform and a non-empty dev. Other keys are ignored and a repeated key takes its last value.
// Callers get only true or false, so each failure leads to the same answer.
bool ProjectServer::CheckToken(const httplib::Request& req) {
    const std::string token = req.get_header_value(std::string(TOKEN_HEADER));
    std::string text, error;
    const bool decrypted = !token.empty() && m_Key->Decrypt(token, text, error);
    {
        // Recorded before the checks below, so refused tokens are visible to tests too. One that
        // did not decrypt is kept with an empty text, and a request without the header resets the
        // last token but adds nothing to m_SeenTokens.
        std::lock_guard lock(m_Mutex);
        m_LastToken = token;
        m_LastTokenText = decrypted ? text : std::string();
        if (!token.empty()) m_SeenTokens[token] = m_LastTokenText;
    }
    if (!decrypted) return false;
    std::string userid, platform, dev;
    // Splits first and decodes afterwards, so an encoded '&' or '=' inside a value is not taken
    // for a separator.
    for (const auto& pair : Split(text, "&")) {
        auto eq = pair.find('=');
        if (eq == std::string::npos) return false;
        const std::string key = UrlDecode(pair.substr(0, eq));
        const std::string value = UrlDecode(pair.substr(eq + 1));
        if (key == "userid") userid = value;
        else if (key == "platform") platform = value;
        else if (key == "dev") dev = value;
    }
    if (userid.empty() || !ParseInt32(platform) || dev.empty()) return false;
    return std::find(m_Users.begin(), m_Users.end(), userid) != m_Users.end();
}

// Counting comes first, so faulted, refused and unknown operations are included. Faults come
// before the token check, so they show whatever token was sent, and a request answered by a fault
// leaves the recorded tokens unchanged.
void ProjectServer::HandleOperation(const httplib::Request& req, httplib::Response& res) {
    const std::string name = req.get_param_value("op");
    m_TotalOperations.fetch_add(1);
    {
        std::lock_guard lock(m_Mutex);
        ++m_Counts[name];
    }
    if (ApplyFault(name, req, res)) return;
    if (!CheckToken(req)) {
        Answer(res, static_cast<int>(XHttpResponseState::STATE_FORBIDDEN), FORBIDDEN_MESSAGE, {});
        return;
    }
    auto it = m_Operations.find(name);
    if (it == m_Operations.end()) {
        Answer(res, static_cast<int>(XHttpResponseState::STATE_BAD_REQUEST),
               MESSAGE_UNKNOWN_OPERATION, {});
        return;
    }
    if (!it->second->hasData) {
        Answer(res, static_cast<int>(XHttpResponseState::STATE_ACCESS_DB), MESSAGE_NO_DATA, {});
        return;
    }
    std::string ext;
    if (!it->second->answer(req.body, ext)) {
        Answer(res, static_cast<int>(XHttpResponseState::STATE_BAD_REQUEST), MESSAGE_BAD_REQUEST,
               {});
        return;
    }
    Answer(res, static_cast<int>(XHttpResponseState::STATE_SUCCESS), MESSAGE_OK, ext);
}

// Shared by configuration files and assets. The request is counted before anything can fail, so
// 404s and faults are included, under the full request path. Every refusal is a plain 404 that
// does not say why.
void ProjectServer::ServeFile(const std::string& root, const std::string& name,
                              bool textWithPlaceholder, const httplib::Request& req,
                              httplib::Response& res) {
    {
        std::lock_guard lock(m_Mutex);
        ++m_FileCounts[req.path];
    }
    if (ApplyFault(req.path, req, res)) return;
    if (!IsSafeRelative(name)) {
        res.status = 404;
        return;
    }
    std::error_code ec;
    // IsSafeRelative looks only at the text of the name, whereas this also resolves symbolic
    // links. A link in Config that leads to users.json one level up gives the relative path
    // "../users.json" and is refused.
    const fs::path base = fs::weakly_canonical(root, ec);
    const fs::path file = fs::weakly_canonical(fs::path(root) / name, ec);
    const auto rel = file.lexically_relative(base);
    std::string content;
    if (ec || rel.empty() || StartsWith(rel.string(), "..") || !fs::is_regular_file(file) ||
        !ReadFile(file, content)) {
        res.status = 404;
        return;
    }
    res.status = 200;
    if (textWithPlaceholder) {
        // Replaced on each request, because the port may be known only after binding.
        content = ReplaceAll(std::move(content), PLACEHOLDER_SERVER, BaseUrl());
        res.set_content(content, EndsWith(name, ".json") ? CONTENT_JSON : CONTENT_TEXT);
    } else {
        res.set_content(content, CONTENT_BINARY);
    }
}

void ProjectServer::HandleConfig(const httplib::Request& req, httplib::Response& res) {
    // matches[1] is the "(.+)" part of the route, that is, the name below the Config folder.
    ServeFile((fs::path(m_Options.dataDir) / "Config").string(), req.matches[1], true, req, res);
}

void ProjectServer::HandleAsset(const httplib::Request& req, httplib::Response& res) {
    // Assets go out without placeholder replacement, which could alter an archive's bytes.
    ServeFile(m_Options.assetsDir, req.matches[1], false, req, res);
}

} // namespace orvex::server
