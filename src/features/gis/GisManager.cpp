/*
 * Gathers the data behind the GIS overview and answers the events that act on it. Loading is a
 * chain: the address prefix and the user data come in by event, the configuration file is fetched
 * with them, and its arrival posts the project and video list requests, whose records are matched
 * to the configuration's markers. Configuration, project list and video list are three named
 * waits, and their joint end is announced with OnInitAnotherManager. The marker map points into
 * the shared configuration, so the configuration has to be in place before the project list is
 * processed. Opening the view, changing scenes and moving the camera are done by sending events.
 */
#include <features/gis/GisManager.h>

#include <engine/core/Log.h>
#include <engine/core/Str.h>
#include <framework/ClassExtention.h>
#include <framework/QEventID.h>
#include <framework/QMsg.h>
#include <framework/WaitingManagerData.h>
#include <framework/XFSMStateData.h>
#include <net/RequestManager.h>
#include <net/XHttpManager.h>
#include <net/records/NetRecords.h>

#include <set>

namespace orvex {

namespace {
constexpr const char* LOG_PREFIX_EMPTY = "urlConfigPrefix is null or empty";
constexpr const char* LOG_CONFIG_NULL = "GIS config is null! Initialize GIS failed!";
constexpr const char* LOG_CONFIG_FAILED = "Load gis config failed!";
// {0} takes the project's ID and {1} its name; CleanList passes them in that order.
constexpr const char* LOG_PROJECT_TAG_NULL =
    "QueryAllUnitProjectInfoResult.unit_project_tag is null! {0} {1}";
constexpr const char* LOG_PROJECT_TAG_EXISTS =
    "QueryAllUnitProjectInfoResult.unit_project_tag is exists already! {0} {1}";
// Here {1} is the camera, since the tag is the field that is empty; in the next text {1} is the
// repeated tag.
constexpr const char* LOG_VIDEO_TAG_NULL = "QueryYsyVideoListResult.video_tag_bim is null! {0} {1}";
constexpr const char* LOG_VIDEO_TAG_EXISTS =
    "QueryYsyVideoListResult.video_tag_bim is exists already! {0} {1}";
constexpr const char* LOG_PARSE_UNIT_ID = "Parse project_unit_id to int error. ";
constexpr const char* LOG_TAG_NOT_FOUND = "TagData is not found! ";
constexpr const char* LOG_NO_SCENE_TYPE = "SceneTransfer can not find scene type : ";
constexpr const char* LOG_DATA_NULL = "Data is null!";
constexpr const char* LOG_PARSE_PROJECT_ID = "SendPosition2Camera : Parse projectID error!";

// The address of a server operation: from the operation catalogue when it runs (the address
// it registered the response record for), else the scheduler's prefix.
std::string OperationUrl(PostUrl op) {
    if (RequestManager* catalogue = RequestManager::Instance()) return catalogue->GetUrl(op);
    XHttpManager* http = XHttpManager::Instance();
    // With neither manager present the address is an empty string. RequestLists returns earlier
    // when there is no XHttpManager, so it does not post to such an address.
    return http ? http->GetUrlWithOperation(PostUrlName(op)) : std::string();
}

// What each stored summary makes: the event that adds its card, and the text logged when it
// holds no result.
template <class Response>
struct SummaryCard;
// The primary template is only declared, so binding OnSummaryLoaded to a response type without a
// specialisation fails to compile. A further summary needs one here and an entry in
// OnLoadGISProgress.
template <>
struct SummaryCard<QueryProgressRateSummaryResponse> {
    static constexpr QEventID ADD_PANEL = QEventID::AddBridgePanel;
    static constexpr const char* LOG_EMPTY = "queryProgressRateSummaryResponse.result.Length is 0!";
};
template <>
struct SummaryCard<QueryWisdomBeamBeamFieldSummaryResponse> {
    static constexpr QEventID ADD_PANEL = QEventID::AddBeamPanel;
    static constexpr const char* LOG_EMPTY =
        "queryWisdomBeamBeamFieldSummaryResponse.result.Length is 0!";
};
template <>
struct SummaryCard<QueryRoadBaseBuildStatResponse> {
    static constexpr QEventID ADD_PANEL = QEventID::AddRoadPanel;
    static constexpr const char* LOG_EMPTY = "queryRoadBaseBuildStatResponse.result.Length is 0!";
};

// Drops records with an empty key and records whose key an earlier record already has, in list
// order, logging each with its identifying fields (the second of them differs per message).
template <class R, class Key, class Id, class NullName, class ExistsName>
void CleanList(std::vector<R>& list, Key key, Id id, NullName nullName, ExistsName existsName,
               const char* nullText, const char* existsText) {
    // With the tags "A", "", "A", "B" the first "A" and the "B" survive; the empty one is logged
    // with nullText and the second "A" with existsText. Survivors go to a new vector, so nothing
    // is erased from the list while it is being walked.
    std::vector<R> kept;
    kept.reserve(list.size());
    std::set<std::string> seen;
    for (auto& r : list) {
        // A reference into the record, usable until push_back moves the record away. The set
        // stores its own copy of the string, so later lookups do not depend on moved records.
        const std::string& tag = key(r);
        if (tag.empty()) {
            Log::Error(Format(nullText, id(r), nullName(r)));
            continue;
        }
        if (!seen.insert(tag).second) {
            Log::Error(Format(existsText, id(r), existsName(r)));
            continue;
        }
        kept.push_back(std::move(r));
    }
    list = std::move(kept);
}
} // namespace

void GisManager::OnAwake() {
    RegisterNetRecords();
    // The lists are posted through the operation catalogue, which is ready once the user data
    // has arrived.
    AddWaitingManagerID(RequestManager::kManagerId);
    // This event and the next supply the prefix, the file name and the organisation node that
    // loading reads, so both have to be handled before OnInitAllOtherManagers runs.
    RegisterEvent<&GisManager::OnInitManagerConfig>(QEventID::InitManagerConfig);
    RegisterEvent<&GisManager::OnSetUserData>(QEventID::SetUserData);
    RegisterEvent<&GisManager::OnInitAnotherManagerEvent>(QEventID::OnInitAnotherManager);
    RegisterEvent<&GisManager::OnInitGIS>(QEventID::InitGIS);
    RegisterEvent<&GisManager::OnResetGIS>(QEventID::ResetGIS);
    RegisterEvent<&GisManager::OnSceneTransfer>(QEventID::SceneTransfer);
    RegisterEvent<&GisManager::OnSendPosition2Camera>(QEventID::SendPosition2Camera);
    RegisterEvent<&GisManager::OnLoadGISProgress>(QEventID::LoadGISProgress);
    RegisterEvent<&GisManager::OnSetProgressSummaryOrganID>(QEventID::SetProgressSummaryOrganID);
}

void GisManager::OnInitManagerConfig(int32_t, QMsg& msg) {
    const std::string* prefix = msg.Body.AsString();
    // A missing or empty prefix is refused and an earlier one stays in force.
    if (!prefix || prefix->empty()) {
        Log::Error(LOG_PREFIX_EMPTY);
        return;
    }
    m_UrlConfigPrefix = *prefix;
}

// Stores the values without starting a download; they take effect the next time
// OnInitAllOtherManagers runs. A body without user data leaves the old values.
void GisManager::OnSetUserData(int32_t, QMsg& msg) {
    std::shared_ptr<UserData> data = ReadUserData(msg.Body);
    if (ClassExtention::IsNull(data)) return;
    m_ConfigFileName = data->config_gis;
    m_OrganNode = data->organ_node;
}

// Runs at start-up once the catalogue is ready, and again whenever the catalogue re-announces
// itself to this manager (later user data): the whole data loading starts over.
void GisManager::OnInitAllOtherManagers() {
    m_bInit = false;
    // A reload reports on its own outcome, not on an earlier failed one.
    m_bInitEventsInsideTemp = true;
    // The three names are entered before the request goes out, so a callback finds its wait
    // registered however early it comes. An unfinished name holds back OnFinishAllEventsInside,
    // which is why a failed configuration finishes the lists too.
    AddWaitingEventsInside(FILE_NAME_CONFIG_GIS);
    AddWaitingEventsInside(WAIT_PROJECT_LIST);
    AddWaitingEventsInside(WAIT_VIDEO_LIST);
    XHttpManager* http = XHttpManager::Instance();
    // A missing XHttpManager is handled like a failed download and ends the three waits at once.
    if (!http) {
        OnConfigLoadFailed();
        return;
    }
    // The two parts are joined as they are, so the prefix has to end with its own separator:
    // "data/" and "config_gis.json" give "data/config_gis.json".
    auto request = http->GetText(m_UrlConfigPrefix + m_ConfigFileName,
                                 XHttpSuccessCallback::Bind<&GisManager::OnConfigLoaded>(this),
                                 XHttpFailedCallback::Bind<&GisManager::OnConfigLoadFailed>(this));
    if (request) m_ListXHttpRequest.push_back(request);
}

void GisManager::OnConfigLoaded(const Body& text) {
    std::shared_ptr<GisConfig> config = ReadJsonBody<GisConfig>(text);
    if (!config) {
        Log::Error(LOG_CONFIG_NULL);
        OnFinishEventsInside(FILE_NAME_CONFIG_GIS, false);
        // Without a configuration the lists have nothing to match; they fail with it so the
        // start-up still reports.
        OnFinishEventsInside(WAIT_PROJECT_LIST, false);
        OnFinishEventsInside(WAIT_VIDEO_LIST, false);
        return;
    }
    // Stored before RequestLists, because the list handlers match their records against m_Config
    // and report failure when it is null.
    m_Config = config;
    OnFinishEventsInside(FILE_NAME_CONFIG_GIS, true);
    RequestLists();
}

// Reached from the request's failure callback and directly when there is no XHttpManager. The
// lists are requested after a configuration has been read, so on this path nothing else would
// finish their waits.
void GisManager::OnConfigLoadFailed() {
    Log::Error(LOG_CONFIG_FAILED);
    OnFinishEventsInside(FILE_NAME_CONFIG_GIS, false);
    OnFinishEventsInside(WAIT_PROJECT_LIST, false);
    OnFinishEventsInside(WAIT_VIDEO_LIST, false);
}

void GisManager::RequestLists() {
    // List requests left from an earlier run are stopped before the new handles overwrite the two
    // members; after that there would be no handle to stop them with.
    StopListRequests();
    XHttpManager* http = XHttpManager::Instance();
    if (!http) return;
    QueryAllUnitProjectInfoRequest projects;
    projects.organ_node = m_OrganNode;
    m_LastHTTPRequest =
        http->Post(OperationUrl(PostUrl::QueryAllUnitProjectInfo), projects,
                   XHttpSuccessCallback::Bind<&GisManager::OnProjectListLoaded>(this),
                   XHttpFailedCallback::Bind<&GisManager::OnProjectListFailed>(this));
    // The two posts run side by side and may be answered in either order. That works because one
    // handler writes arrayTagData and the map, and the other writes arrayVideoData.
    QueryYsyVideoListRequest videos;
    videos.organ_node = m_OrganNode;
    m_LastVideoHTTPRequest =
        http->Post(OperationUrl(PostUrl::QueryYsyVideoList), videos,
                   XHttpSuccessCallback::Bind<&GisManager::OnVideoListLoaded>(this),
                   XHttpFailedCallback::Bind<&GisManager::OnVideoListFailed>(this));
}

void GisManager::StopListRequests() {
    XHttpManager* http = XHttpManager::Instance();
    if (http && m_LastHTTPRequest) http->StopRequest(m_LastHTTPRequest);
    if (http && m_LastVideoHTTPRequest) http->StopRequest(m_LastVideoHTTPRequest);
    // The handles are dropped even when there is no manager to stop them with. An empty handle
    // stands for "no request pending", which the reply handlers keep up by resetting theirs first.
    m_LastHTTPRequest.reset();
    m_LastVideoHTTPRequest.reset();
}

void GisManager::OnProjectListLoaded(const Body& body) {
    m_LastHTTPRequest.reset();
    SetProjectConfig(body.Share<QueryAllUnitProjectInfoResponse>());
    // Carries the map SetProjectConfig has just built. If that method gave up early, this is still
    // the previous map, or the empty one made with the manager.
    SendEvent(QEventID::SetTagConfigToBIM, Body(m_TagConfigDict));
}

void GisManager::OnProjectListFailed() {
    m_LastHTTPRequest.reset();
    OnFinishEventsInside(WAIT_PROJECT_LIST, false);
}

void GisManager::OnVideoListLoaded(const Body& body) {
    m_LastVideoHTTPRequest.reset();
    SetVideoConfig(body.Share<QueryYsyVideoListResponse>());
}

void GisManager::OnVideoListFailed() {
    m_LastVideoHTTPRequest.reset();
    OnFinishEventsInside(WAIT_VIDEO_LIST, false);
}

void GisManager::SetProjectConfig(
    const std::shared_ptr<QueryAllUnitProjectInfoResponse>& response) {
    // A configuration without project markers counts as a failure even when the server's reply is
    // good.
    if (ClassExtention::IsNull(response) || ClassExtention::IsNull(m_Config) ||
        m_Config->arrayTagData.empty()) {
        OnFinishEventsInside(WAIT_PROJECT_LIST, false);
        return;
    }
    // A fresh map: feature managers that kept the previous one keep what they were given.
    m_TagConfigDict = std::make_shared<TagDataDictionary>();
    // Cleans the response in place. Afterwards a tag occurs once at most, so stopping at the first
    // match in the loop below cannot hide a second record.
    CleanList(
        response->result,
        [](const QueryAllUnitProjectInfoResult& r) -> const std::string& {
            return r.unit_project_tag;
        },
        [](const QueryAllUnitProjectInfoResult& r) { return r.unit_project_id; },
        [](const QueryAllUnitProjectInfoResult& r) { return r.unit_project_name; },
        [](const QueryAllUnitProjectInfoResult& r) { return r.unit_project_name; },
        LOG_PROJECT_TAG_NULL, LOG_PROJECT_TAG_EXISTS);
    // Walked by reference because the map stores the markers' addresses; arrayTagData must not be
    // resized afterwards or those pointers would dangle. Several markers may name one project: if
    // two have project_orvex "A" and the record "A" has ID 7, both receive its data and name, but
    // key 7 leads to the first of them.
    for (TagData& tag : m_Config->arrayTagData) {
        for (const auto& r : response->result) {
            if (r.unit_project_tag != tag.project_orvex) continue;
            tag.projectData = r;
            tag.projectName = r.unit_project_name;
            break;
        }
        // The first marker of an ID wins; the pointer shares the configuration's ownership.
        m_TagConfigDict->emplace(tag.projectData.unit_project_id,
                                 std::shared_ptr<TagData>(m_Config, &tag));
    }
    // GisView::CreateUI opens no panels while this is null, so it is set before the wait is
    // reported as finished.
    m_Config->projectGroupData = response;
    OnFinishEventsInside(WAIT_PROJECT_LIST, true);
}

void GisManager::SetVideoConfig(const std::shared_ptr<QueryYsyVideoListResponse>& response) {
    if (ClassExtention::IsNull(response) || ClassExtention::IsNull(m_Config) ||
        m_Config->arrayVideoData.empty()) {
        OnFinishEventsInside(WAIT_VIDEO_LIST, false);
        return;
    }
    // One record per tag is left, so in the loop below a marker's data is not overwritten by a
    // later record with the same tag.
    CleanList(
        response->result,
        [](const QueryYsyVideoListResult& r) -> const std::string& { return r.video_tag_bim; },
        [](const QueryYsyVideoListResult& r) { return r.video_id; },
        [](const QueryYsyVideoListResult& r) { return r.camera; },
        [](const QueryYsyVideoListResult& r) { return r.video_tag_bim; }, LOG_VIDEO_TAG_NULL,
        LOG_VIDEO_TAG_EXISTS);
    // The search runs from record to marker, the other way round than for projects: a record goes
    // to the first marker with its tag, and a further marker with that tag keeps the serverData it
    // had. A record without a marker is passed over.
    for (const auto& r : response->result) {
        for (VideoData& video : m_Config->arrayVideoData) {
            if (video.video_tag_bim != r.video_tag_bim) continue;
            video.serverData = r;
            break;
        }
    }
    OnFinishEventsInside(WAIT_VIDEO_LIST, true);
}

// The outcome flag travels with the message, so a failed load is announced as well as a successful
// one.
void GisManager::OnFinishAllEventsInside() {
    SendEvent(QEventID::OnInitAnotherManager,
              Body(WaitingManagerData::Allocate(kManagerId, m_bInitEventsInside, 2000)));
}

void GisManager::OnInitGIS(int32_t, QMsg& msg) {
    if (ClassExtention::IsNull(m_Config)) return;
    const bool* back = msg.Body.AsBool();
    // Written before OpenGisView is sent, because the view reads the flag from the configuration
    // once its scene is up. A missing or non-boolean body means false.
    m_Config->moveToLastCameraPosition = back && *back;
    SendEvent(QEventID::OpenGisView, Body(m_Config));
    m_bInit = true;
}

void GisManager::OnResetGIS(int32_t, QMsg&) {
    // The list requests sit in their own two members and are stopped separately from
    // StopAllHttpRequest. The configuration and the map are kept, so InitGIS can open the view
    // again without a new download.
    StopListRequests();
    StopAllHttpRequest();
    SendEvent(QEventID::CloseGisView);
}

void GisManager::OnSceneTransfer(int32_t, QMsg& msg) {
    const std::string* text = msg.Body.AsString();
    // A body that is not text ends up in the same error branch as text that is not a number.
    const std::optional<int32_t> id = text ? ParseInt32(*text) : std::nullopt;
    if (!id) {
        Log::Error(LOG_PARSE_UNIT_ID);
        return;
    }
    auto it = m_TagConfigDict->find(*id);
    if (it == m_TagConfigDict->end()) {
        Log::Error(LOG_TAG_NOT_FOUND + ToText(*id));
        return;
    }
    XFSMState state;
    // The default branch returns, so state has a value whenever the event below is sent. A new
    // scene type needs a case here before its markers can be opened.
    switch (it->second->sceneType) {
    case SceneType::BIMBridge: state = XFSMState::BIMBridge; break;
    case SceneType::BIMTunnel: state = XFSMState::BIMTunnel; break;
    case SceneType::BIMBeam: state = XFSMState::BIMBeam; break;
    case SceneType::TunnelPrediction: state = XFSMState::TunnelPrediction; break;
    default: Log::Error(LOG_NO_SCENE_TYPE + EnumToString(it->second->sceneType)); return;
    }
    // The target state receives the ID as the original text, not as the parsed number: for "42"
    // with a BIMBeam marker it is XFSMState::BIMBeam with the body "42".
    SendEvent(QEventID::ChangeFSMState, Body(XFSMStateData::Allocate(state, Body(*text))));
}

void GisManager::OnSendPosition2Camera(int32_t, QMsg& msg) {
    const std::string* text = msg.Body.AsString();
    if (!text || text->empty()) {
        Log::Error(LOG_DATA_NULL);
        return;
    }
    const std::optional<int32_t> id = ParseInt32(*text);
    if (!id) {
        Log::Error(LOG_PARSE_PROJECT_ID);
        return;
    }
    auto it = m_TagConfigDict->find(*id);
    if (it == m_TagConfigDict->end()) {
        Log::Error(LOG_TAG_NOT_FOUND + *text);
        return;
    }
    // The target is copied into a new object, so the flight does not hold on to the marker or its
    // configuration.
    auto data = std::make_shared<CameraAnimationData>();
    data->position = it->second->position;
    data->rotation = it->second->rotation;
    data->distance = it->second->distance;
    data->bSaveData = true;
    SendEvent(QEventIDCamera::MoveCameraToPositionZoom, Body(data));
}

// A body that is not an integer leaves the current selection unchanged.
void GisManager::OnSetProgressSummaryOrganID(int32_t, QMsg& msg) {
    if (const int32_t* id = msg.Body.AsInt32()) m_SelectedOrganID = *id;
}

// The three summaries are stored snapshots of server responses next to the configuration
// files; they arrive in any order and each makes one card.
void GisManager::OnLoadGISProgress(int32_t, QMsg&) {
    XHttpManager* http = XHttpManager::Instance();
    if (!http) return;
    const std::pair<const char*, XHttpSuccessCallback> files[] = {
        {FILE_BRIDGE_SUMMARY,
         XHttpSuccessCallback::Bind<&GisManager::OnSummaryLoaded<QueryProgressRateSummaryResponse>>(
             this)},
        {FILE_BEAM_SUMMARY,
         XHttpSuccessCallback::Bind<
             &GisManager::OnSummaryLoaded<QueryWisdomBeamBeamFieldSummaryResponse>>(this)},
        {FILE_ROAD_SUMMARY,
         XHttpSuccessCallback::Bind<&GisManager::OnSummaryLoaded<QueryRoadBaseBuildStatResponse>>(
             this)},
    };
    // A request that could not be made is skipped and the other files are still fetched.
    for (const auto& [file, onLoaded] : files)
        if (auto request = http->GetText(m_UrlConfigPrefix + file, onLoaded))
            m_ListXHttpRequest.push_back(request);
}

template <class Response>
void GisManager::OnSummaryLoaded(const Body& text) {
    std::shared_ptr<Response> response = ReadJsonBody<Response>(text);
    if (ClassExtention::IsNull(response)) return;
    if (response->result.empty()) {
        Log::Error(SummaryCard<Response>::LOG_EMPTY);
        return;
    }
    using Result = typename decltype(response->result)::value_type;
    // The pointer aims at the first result but shares ownership of the whole response, so the
    // element stays alive as long as a receiver holds it. Further results are ignored.
    SendEvent(SummaryCard<Response>::ADD_PANEL,
              Body(std::shared_ptr<Result>(response, &response->result.front())));
}

} // namespace orvex
