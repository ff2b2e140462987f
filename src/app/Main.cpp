#include <app/APIManager.h>
#include <app/Main.h>
#include <engine/scene/World.h>
#include <framework/XFramework.h>

namespace orvex {

std::vector<std::function<void()>>& Main::NetworkInitializers() {
    static std::vector<std::function<void()>> list;
    return list;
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
    // Touching the framework creates its node, the message centre and the two root nodes.
    XFramework::Instance();
    InitializeNetworkManager();
    CreateManager();
    CreateView();
}

void Main::InitializeNetworkManager() {
    for (auto& init : NetworkInitializers()) init();
}

void Main::CreateManager() {
    XFramework* fw = XFramework::Instance();
    // Fixed order: each manager's handlers exist before the next one is created.
    fw->CreateManager<APIManager>();
}

void Main::CreateView() {}

} // namespace orvex
