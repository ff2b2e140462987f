#pragma once

#include <engine/core/Body.h>
#include <framework/APICommand.h>

#include <memory>
#include <string>

namespace orvex {

class QMonoBehaviour;
struct UI_LoadingData;

// Opens the loading panel shown while a scene comes up, with `content` as its text. The host
// learns that the scene is up only when the panel has run out: then `view`, while it lives,
// sends the host `command` with `data`. Gives the panel's data, to be dropped on leaving.
std::shared_ptr<UI_LoadingData> OpenSceneLoading(QMonoBehaviour& view, std::string content,
                                                 APICommand command, Body data = {});

// Left before the loading panel ran out: the host must not hear that the scene it left is up,
// and the panel must not stay over the next scene. Empties `loading`.
void DropSceneLoading(std::shared_ptr<UI_LoadingData>& loading);

} // namespace orvex
