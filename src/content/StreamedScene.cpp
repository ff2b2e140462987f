/*
 * Turns archive records into the content components and runs the start-up chain of a scene that
 * streams itself. Start loads the camera configuration text if one is named, OnCameraConfigText
 * sends the parsed result to the camera side as an event, and StartStreaming then sets up the
 * DynamicSceneManager on a child node. Once the objects are loaded, a second event binds that
 * manager to the camera. A missing or unreadable camera configuration is logged but does not stop
 * the streaming.
 */
#include <content/CameraManager.h>
#include <content/ContentReaders.h>
#include <content/DynamicSceneManager.h>
#include <content/DynamicSceneObject.h>
#include <content/StreamedScene.h>
#include <content/XLoadingRequest.h>
#include <content/XResourceManager.h>
#include <engine/archive/ComponentFields.h>
#include <engine/core/Log.h>
#include <engine/core/Str.h>
#include <engine/scene/Node.h>
#include <engine/scene/World.h>
#include <framework/QEventID.h>
#include <framework/XFramework.h>
#include <mutex>

namespace orvex {

namespace {

using namespace ComponentFields;

std::vector<std::string> Strings(const ArchiveFields& array) {
    std::vector<std::string> out;
    for (size_t i = 0; i < array.Size(); ++i) out.push_back(array.At(i).AsString());
    return out;
}

bool ReadDynamicSceneObject(const ArchiveFields& f, ComponentReadContext& ctx, std::string*) {
    auto* dso = GetOrAddComponent<DynamicSceneObject>(ctx.node);
    // A record without an assetName falls back to the node's own name.
    dso->Initialize(f.String("assetName", ctx.node.Name()), false);
    return true;
}

// These entries go through the getters and setters of the manager, while the StreamedScene table
// below writes its public fields directly.
constexpr auto kDynamicSceneManagerFields =
    FieldTable(Property("eachBlockRange", &DynamicSceneManager::EachBlockRange,
                        &DynamicSceneManager::SetEachBlockRange),
               Property("insideOffset", &DynamicSceneManager::InsideOffset,
                        &DynamicSceneManager::SetInsideOffset));

constexpr auto kStreamedSceneFields =
    FieldTable(Field("eachBlockRange", &StreamedScene::m_EachBlockRange),
               Field("insideOffset", &StreamedScene::m_InsideOffset),
               Field("logBlockChanges", &StreamedScene::m_LogBlockChanges));

bool ReadDynamicSceneManager(const ArchiveFields& f, ComponentReadContext& ctx, std::string*) {
    auto* m = GetOrAddComponent<DynamicSceneManager>(ctx.node);
    ReadFields(f, ctx.node, *m, kDynamicSceneManagerFields);
    m->SetArrayAssetsNamePriority(Strings(f["arrayAssetsNamePriority"]));
    return true;
}

bool ReadStreamedScene(const ArchiveFields& f, ComponentReadContext& ctx, std::string*) {
    auto* s = ctx.node.AddComponent<StreamedScene>();
    s->m_CameraConfigName = f.String("cameraConfigName");
    s->m_ArrayConfigName = Strings(f["arrayConfigName"]);
    ReadFields(f, ctx.node, *s, kStreamedSceneFields);
    return true;
}

} // namespace

namespace {
void RegisterContentComponentReadersOnce() {
    ComponentReaders::Register(std::string(DynamicSceneObject::kTypeName), ReadDynamicSceneObject);
    ComponentReaders::Register(std::string(DynamicSceneManager::kTypeName),
                               ReadDynamicSceneManager);
    ComponentReaders::Register(std::string(StreamedScene::kTypeName), ReadStreamedScene);
}
} // namespace

// Process-wide registries, filled once whoever asks first; every viewer reads them after.
void RegisterContentComponentReaders() {
    static std::once_flag once;
    // Callers that arrive during the first registration wait for it to end, so none of them goes
    // on with a half-filled registry.
    std::call_once(once, RegisterContentComponentReadersOnce);
}

// Null until the child node exists, which is normally once StartStreaming has run.
DynamicSceneManager* StreamedScene::Manager() const {
    Node* node = GetNode() ? GetNode()->FindChild(DYNAMIC_SCENE_NODE) : nullptr;
    return node ? node->GetComponent<DynamicSceneManager>() : nullptr;
}

void StreamedScene::Start() {
    if (m_CameraConfigName.empty()) {
        StartStreaming();
        return;
    }
    // The load may finish after this component is gone, so the callbacks hold a Ref and test it
    // before touching any member.
    Ref<StreamedScene> self(this);
    std::string name = m_CameraConfigName;
    m_ConfigRequest = XResourceManager::Instance()->LoadTextAsync(
        name,
        [self](const std::string& text) {
            if (!self) return;
            // The finished request is dropped first, so that OnDestroy does not try to cancel it
            // later.
            self->m_ConfigRequest.reset();
            self->OnCameraConfigText(text);
        },
        [self, name] {
            if (!self) return;
            self->m_ConfigRequest.reset();
            Log::Error(ERROR_CAMERA_CONFIG + name);
            self->StartStreaming();
        });
}

// The pending m_ConfigRequest is left out on purpose of ownership: it belongs to this instance,
// and a copy makes its own request in its own Start.
std::unique_ptr<Component> StreamedScene::Clone() const {
    auto copy = std::make_unique<StreamedScene>();
    copy->m_CameraConfigName = m_CameraConfigName;
    copy->m_ArrayConfigName = m_ArrayConfigName;
    copy->m_EachBlockRange = m_EachBlockRange;
    copy->m_InsideOffset = m_InsideOffset;
    copy->m_LogBlockChanges = m_LogBlockChanges;
    return copy;
}

void StreamedScene::OnDestroy() {
    if (m_ConfigRequest) XResourceManager::Instance()->CancelLoadingRequest(m_ConfigRequest);
    m_ConfigRequest.reset();
}

void StreamedScene::OnCameraConfigText(const std::string& text) {
    auto config = std::make_shared<CameraConfig>();
    std::string error;
    if (ReadJson(text, *config, error)) {
        if (XFramework* fw = XFramework::Instance())
            fw->SendEvent(QEventIDCamera::SetCameraConfig, Body(config));
    } else {
        Log::Error(ERROR_CAMERA_CONFIG + m_CameraConfigName + " " + error);
    }
    // Streaming starts after the camera stands where the configuration puts it.
    StartStreaming();
}

void StreamedScene::StartStreaming() {
    // With no configurations named, neither the child node nor a manager is created, and no bind
    // event is sent.
    if (m_ArrayConfigName.empty()) return;
    // An existing child node and manager are reused, but their block range, inside offset and
    // logging flag are overwritten with the settings of this component.
    Node* node = GetNode()->FindChild(DYNAMIC_SCENE_NODE);
    if (!node) node = GetWorld()->CreateNode(DYNAMIC_SCENE_NODE, GetNode());
    DynamicSceneManager* manager = node->GetComponent<DynamicSceneManager>();
    if (!manager) manager = node->AddComponent<DynamicSceneManager>();
    manager->SetEachBlockRange(m_EachBlockRange);
    manager->SetInsideOffset(m_InsideOffset);
    manager->m_LogBlockChanges = m_LogBlockChanges;
    Ref<StreamedScene> self(this);
    Ref<DynamicSceneManager> streaming(manager);
    // Called after the setters above, so the block range and offset are in place before the
    // configurations are loaded.
    manager->Initialize(
        m_ArrayConfigName,
        [self, streaming](const std::vector<DynamicSceneObject*>& objects) {
            // The component and the manager can go away separately while loading runs, so both are
            // tested.
            if (!self || !streaming) return;
            Log::Info(
                Format(INFO_LOADED, objects.size(), streaming->LengthX(), streaming->LengthZ()));
            // Sent from the loaded callback and not right after Initialize, so the camera side is
            // handed a manager whose objects are there.
            if (XFramework* fw = XFramework::Instance())
                fw->SendEvent(QEventIDCamera::BindDynamicSceneManager,
                              DynamicSceneManager::AsBody(streaming.Get()));
        },
        [](const std::string& message) { Log::Error(message); });
}

} // namespace orvex
