#include <app/APIManager.h>
#include <app/Main.h>
#include <app/SceneManager.h>
#include <app/SystemManager.h>
#include <content/CameraManager.h>
#include <content/ContentReaders.h>
#include <content/TBDefaultTouchFilter.h>
#include <content/XPrefabLoader.h>
#include <engine/gui/GuiReaders.h>
#include <features/gis/GisManager.h>
#include <features/gis/GisView.h>
#include <ui/SharedUI.h>
#include <engine/scene/World.h>
#include <framework/XFramework.h>
#include <net/RequestManager.h>
#include <net/records/NetRecords.h>
#include <net/XHttpManager.h>

namespace orvex {

const std::vector<int32_t>& Main::BuiltManagerIds() {
    // Kept in step with CreateManager below.
    static const std::vector<int32_t> ids = {APIManager::kManagerId, SystemManager::kManagerId,
                                             UserManager::kManagerId, SceneManager::kManagerId,
                                             CameraManager::kManagerId, GisManager::kManagerId,
                                             RequestManager::kManagerId};
    return ids;
}

void Main::RegisterTypes() {
    // Readers of the components archives carry, the shared panel classes and the protocol's
    // record classes. Each registration runs once per process; later calls find it done.
    RegisterGuiComponentReaders();
    RegisterSharedUI();
    RegisterContentComponentReaders();
    RegisterNetRecords();
}

void Main::Start() {
    Initialize();
    GetWorld()->DontDestroyOnLoad(GetNode());
}

void Main::Initialize() {
    if (m_Initialized) return;
    m_Initialized = true;
    World* world = GetWorld();
    world->SetTargetFrameRate(TARGET_FRAME_RATE);
    // The gesture layer asks this filter about every finger: touches over the UI are not the
    // camera's.
    TBDefaultTouchFilter::Install(*world);
    RegisterTypes();
    // The asset loader as the source of panel templates.
    XPrefabLoader::Register(*world);
    // The framework's node, the message centre and the two root nodes.
    XFramework::Create();
    InitializeNetworkManager();
    CreateManager();
    CreateView();
}

void Main::InitializeNetworkManager() {
    if (XHttpManager* http = XHttpManager::Initialize()) http->SetMaxRequestingCount(MAX_REQUESTING_COUNT);
}

void Main::CreateManager() {
    XFramework* fw = XFramework::Instance();
    // Fixed order: each manager's handlers exist before the next one is created.
    fw->CreateManager<APIManager>();
    fw->CreateManager<SystemManager>();
    fw->CreateManager<UserManager>();
    fw->CreateManager<SceneManager>();
    fw->CreateManager<CameraManager>();
    fw->CreateManager<GisManager>();
    fw->CreateManager<RequestManager>();
}

void Main::CreateView() {
    XFramework* fw = XFramework::Instance();
    // View IDs are handed out from 0 in this order.
    fw->CreateView<GisView>();
}

} // namespace orvex
