/*
 * Shows the loading panel for a scene and takes it down again. Both functions work on one shared
 * UI_LoadingData: the panel gets it on opening, and the caller keeps the pointer to cut off the
 * finish callback later.
 */
#include <features/common/SceneLoading.h>

#include <framework/QEventID.h>
#include <framework/QMonoBehaviour.h>
#include <framework/ui/UIMgr.h>
#include <ui/UIData.h>
#include <ui/UI_Loading.h>

namespace orvex {

std::shared_ptr<UI_LoadingData> OpenSceneLoading(QMonoBehaviour& view, std::string content,
                                                 APICommand command, Body data) {
    auto loading = std::make_shared<UI_LoadingData>();
    loading->time = 2;
    loading->content = std::move(content);
    loading->OnCancel = [] { UIMgr::HidePanel(UI_Loading::NAME); };
    Ref<QMonoBehaviour> self(&view);
    loading->OnFinish = [self, command, data] {
        if (self)
            self->SendEvent(QEventID::SendCommand, Body(APICommandData::Allocate(command, data)));
    };
    UIMgr::OpenPanel(UI_Loading::NAME, Body(loading), UILevel::Toast);
    return loading;
}

void DropSceneLoading(std::shared_ptr<UI_LoadingData>& loading) {
    std::shared_ptr<UI_LoadingData> dropped = std::move(loading);
    loading.reset();
    if (!dropped) return;
    // Cleared before the panel is hidden, so the command cannot go out from here on.
    dropped->OnFinish = nullptr;
    // The panel may by now show another scene's data; only our own is hidden.
    if (auto* panel = dynamic_cast<UI_Loading*>(UIMgr::GetPanel(UI_Loading::NAME));
        panel && panel->Data() == dropped)
        UIMgr::HidePanel(UI_Loading::NAME);
}

} // namespace orvex
