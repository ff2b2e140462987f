#include <app/Main.h>
#include <app/ManagerTable.h>
#include <content/ContentReaders.h>
#include <content/TBDefaultTouchFilter.h>
#include <content/XPrefabLoader.h>
#include <engine/gui/GuiReaders.h>
#include <engine/physics/Layers.h>
#include <engine/scene/World.h>
#include <framework/XFramework.h>
#include <net/XHttpManager.h>
#include <net/records/NetRecords.h>
#include <ui/SharedUI.h>

namespace orvex {

void Main::RegisterTypes() {
    // Readers of the components archives carry, the shared panel classes and the protocol's
    // record classes. Each registration runs once per process; later calls find it done.
    RegisterGuiComponentReaders();
    RegisterSharedUI();
    RegisterContentComponentReaders();
    RegisterNetRecords();
    // The project's own layers: the check-mode cameras of the bridge and the beam yard draw
    // only the layer "Check", where the inspected piece is shown alone.
    Layers::SetLayerName(CHECK_LAYER, CHECK_LAYER_NAME);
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
    if (XHttpManager* http = XHttpManager::Initialize())
        http->SetMaxRequestingCount(MAX_REQUESTING_COUNT);
}

void Main::CreateManager() {
    XFramework* fw = XFramework::Instance();
    // The table's order: each manager's handlers exist before the next one is created.
    for (const ManagerEntry& entry : ManagerTable()) entry.createManager(*fw);
}

void Main::CreateView() {
    XFramework* fw = XFramework::Instance();
    // View IDs are handed out from 0 in the table's order.
    for (const ManagerEntry& entry : ManagerTable())
        if (entry.createView) entry.createView(*fw);
}

} // namespace orvex
