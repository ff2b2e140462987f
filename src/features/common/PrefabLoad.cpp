#include <features/common/PrefabLoad.h>

#include <engine/scene/Node.h>
#include <engine/scene/World.h>

#include <memory>

namespace orvex {

void PrefabLoad::Start(World& world, const std::string& name, Ref<Component> owner,
                       std::function<bool()> wanted, std::function<void(Node*)> onLoaded) {
    IPrefabLoader* loader = world.GetService<IPrefabLoader>();
    if (!loader) return;
    // The load lives as long as its owner: the callbacks reach it only while the owner does.
    PrefabLoad* load = this;
    // The loader may answer before it returns: a request already answered is not kept.
    auto done = std::make_shared<bool>(false);
    PrefabRequest request = loader->LoadPrefabAsync(
        name,
        [owner, load, done, wanted = std::move(wanted),
         onLoaded = std::move(onLoaded)](Node* model) {
            *done = true;
            if (!model) return;
            if (!owner || !wanted()) {
                // Not wanted any more (the view left while it loaded): it goes at once.
                model->GetWorld()->Destroy(model);
                return;
            }
            load->m_Request.reset();
            onLoaded(model);
        },
        [owner, load, done] {
            *done = true;
            if (owner) load->m_Request.reset();
        });
    if (!*done) m_Request = std::move(request);
}

void PrefabLoad::Cancel(World* world) {
    PrefabRequest request = std::move(m_Request);
    m_Request.reset();
    if (!request || !world) return;
    if (IPrefabLoader* loader = world->GetService<IPrefabLoader>())
        loader->CancelLoadingRequest(request);
}

} // namespace orvex
