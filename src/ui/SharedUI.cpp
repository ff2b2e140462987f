/*
 * Registers the shared panels by class and the shared widgets by field table. The tables tie
 * archive field names to members, and one guarded function passes them all to the registries. A
 * new shared widget needs its reader added there.
 */
#include <engine/archive/ComponentFields.h>
#include <engine/scene/Node.h>
#include <framework/ui/ComponentBinding.h>
#include <framework/ui/GraphicRaycaster.h>
#include <mutex>
#include <ui/BillBoard.h>
#include <ui/DragChange.h>
#include <ui/ScaleAnim.h>
#include <ui/SharedUI.h>
#include <ui/TilingUpdate.h>
#include <ui/UI_Loading.h>
#include <ui/UI_Login.h>
#include <ui/UI_Minimap.h>

namespace orvex {

namespace {

using namespace ComponentFields;

// The quoted names are the keys looked up in the archive, so renaming the C++ member must not
// change them.
constexpr auto kBillBoardFields =
    FieldTable(Field("alphaDistanceThreshold", &BillBoard::alphaDistanceThreshold), Enabled());

// damageAttributes goes through its getter and setter because the member behind it is private.
constexpr auto kDragChangeFields =
    FieldTable(Field("sensitivityRot", &DragChange::sensitivityRot),
               Field("sensitivitySca", &DragChange::sensitivitySca),
               Field("intensity", &DragChange::intensity),
               Property("damageAttributes", &DragChange::GetDamageAttributes,
                        &DragChange::SetDamageAttributes),
               Enabled());

constexpr auto kGraphicRaycasterFields = FieldTable(
    Field("ignoreReversedGraphics", &GraphicRaycaster::m_IgnoreReversedGraphics), Enabled());

} // namespace

namespace {
void RegisterSharedUIOnce() {
    ComponentClassRegistry::Register<UI_Loading>();
    ComponentClassRegistry::Register<UI_Minimap>();
    ComponentClassRegistry::Register<UI_Login>();

    RegisterTableReader<BillBoard>(kBillBoardFields);
    // Nothing but the Enabled() entry is read; the animation's timings are constants in the class.
    RegisterTableReader<ScaleAnim>(FieldTable(Enabled()));
    RegisterTableReader<DragChange>(kDragChangeFields);
    RegisterTableReader<TilingUpdate>(FieldTable(Enabled()));
    RegisterTableReader<UIBind>(FieldTable());
    RegisterTableReader<GraphicRaycaster>(kGraphicRaycasterFields);
}
} // namespace

// Process-wide registries, filled once whoever asks first; every viewer reads them after.
void RegisterSharedUI() {
    static std::once_flag once;
    // Later calls do nothing, and a caller arriving during the first run waits until it has
    // finished.
    std::call_once(once, RegisterSharedUIOnce);
}

} // namespace orvex
