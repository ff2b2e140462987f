#include <engine/archive/ComponentReaders.h>
#include <engine/scene/Node.h>
#include <framework/ui/ComponentBinding.h>
#include <framework/ui/GraphicRaycaster.h>
#include <ui/BillBoard.h>
#include <ui/DragChange.h>
#include <ui/ScaleAnim.h>
#include <ui/SharedUI.h>
#include <ui/TilingUpdate.h>
#include <ui/UI_Loading.h>
#include <ui/UI_Login.h>
#include <ui/UI_Minimap.h>
#include <mutex>

namespace orvex {

namespace {

template <class T>
T* GetOrAdd(Node& node) {
    if (T* existing = node.GetComponent<T>()) return existing;
    return node.AddComponent<T>();
}

void ReadEnabled(const ArchiveFields& f, Component& c) { c.SetEnabled(f.Bool("enabled", c.IsEnabled())); }

} // namespace

namespace {
void RegisterSharedUIOnce() {
    ComponentClassRegistry::Register<UI_Loading>();
    ComponentClassRegistry::Register<UI_Minimap>();
    ComponentClassRegistry::Register<UI_Login>();

    ComponentReaders::Register(std::string(BillBoard::kTypeName),
                               [](const ArchiveFields& f, ComponentReadContext& ctx, std::string*) {
                                   auto* b = GetOrAdd<BillBoard>(ctx.node);
                                   b->alphaDistanceThreshold =
                                       f.Float("alphaDistanceThreshold", b->alphaDistanceThreshold);
                                   ReadEnabled(f, *b);
                                   return true;
                               });
    ComponentReaders::Register(std::string(ScaleAnim::kTypeName),
                               [](const ArchiveFields& f, ComponentReadContext& ctx, std::string*) {
                                   ReadEnabled(f, *GetOrAdd<ScaleAnim>(ctx.node));
                                   return true;
                               });
    ComponentReaders::Register(std::string(DragChange::kTypeName),
                               [](const ArchiveFields& f, ComponentReadContext& ctx, std::string*) {
                                   auto* d = GetOrAdd<DragChange>(ctx.node);
                                   d->sensitivityRot = f.Float("sensitivityRot", d->sensitivityRot);
                                   d->sensitivitySca = f.Float("sensitivitySca", d->sensitivitySca);
                                   d->intensity = f.Float("intensity", d->intensity);
                                   d->SetDamageAttributes(static_cast<DamageAttributes>(f.Int(
                                       "damageAttributes", static_cast<int>(d->GetDamageAttributes()))));
                                   ReadEnabled(f, *d);
                                   return true;
                               });
    ComponentReaders::Register(std::string(TilingUpdate::kTypeName),
                               [](const ArchiveFields& f, ComponentReadContext& ctx, std::string*) {
                                   ReadEnabled(f, *GetOrAdd<TilingUpdate>(ctx.node));
                                   return true;
                               });
    ComponentReaders::Register(std::string(UIBind::kTypeName),
                               [](const ArchiveFields&, ComponentReadContext& ctx, std::string*) {
                                   GetOrAdd<UIBind>(ctx.node);
                                   return true;
                               });
    ComponentReaders::Register(std::string(GraphicRaycaster::kTypeName),
                               [](const ArchiveFields& f, ComponentReadContext& ctx, std::string*) {
                                   auto* g = GetOrAdd<GraphicRaycaster>(ctx.node);
                                   g->m_IgnoreReversedGraphics =
                                       f.Bool("ignoreReversedGraphics", g->m_IgnoreReversedGraphics);
                                   ReadEnabled(f, *g);
                                   return true;
                               });
}
} // namespace

// Process-wide registries, filled once whoever asks first; every viewer reads them after.
void RegisterSharedUI() {
    static std::once_flag once;
    std::call_once(once, RegisterSharedUIOnce);
}

} // namespace orvex
