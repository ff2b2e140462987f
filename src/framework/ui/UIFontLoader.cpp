#include <engine/core/Log.h>
#include <engine/gui/Font.h>
#include <engine/scene/Object.h>
#include <engine/scene/Task.h>
#include <engine/scene/World.h>
#include <framework/ui/IBytesLoader.h>
#include <framework/ui/UIFontLoader.h>

#include <vector>

namespace orvex {

void UIFontLoader::Start() { StartTask(LoadDefaultFont()); }

Task UIFontLoader::LoadDefaultFont() {
    if (auto known = FontLibrary::Find(FONT_ASSET)) {
        FontLibrary::SetDefault(std::move(known));
        m_Done = true;
        co_return;
    }
    World* world = GetWorld();
    // The UI root may exist before the asset loader has its manifest; a load started then fails.
    auto loaderReady = [world] {
        IBytesLoader* loader = world->GetService<IBytesLoader>();
        return loader && loader->IsReady();
    };
    co_await WaitUntil{loaderReady};
    // The task is owned by this component: reaching here means it is still alive.
    IBytesLoader* loader = world->GetService<IBytesLoader>();
    // The callbacks may run after the UI root is gone (a scene without it, the viewer closing).
    Ref<UIFontLoader> self(this);
    loader->LoadBytesAsync(
        FONT_ASSET,
        [self](const std::string& bytes) {
            if (UIFontLoader* me = self.Get()) me->OnFontBytes(bytes);
        },
        [self] {
            Log::Error(std::string(ERROR_FONT_ARCHIVE) + FONT_ASSET);
            if (UIFontLoader* me = self.Get()) me->m_Done = true;
        });
}

void UIFontLoader::OnFontBytes(const std::string& bytes) {
    m_Done = true;
    std::string error;
    auto font = Font::LoadFromMemory(std::vector<uint8_t>(bytes.begin(), bytes.end()), FONT_ASSET,
                                     FONT_FACE, &error);
    if (!font) {
        Log::Error(ERROR_FONT_READ + std::string(FONT_ASSET) + ": " + error);
        return;
    }
    Log::Info(INFO_FONT_LOADED + font->FamilyName());
    FontLibrary::Register(FONT_ASSET, font);
    FontLibrary::SetDefault(std::move(font));
}

} // namespace orvex
