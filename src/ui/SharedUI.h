#pragma once

namespace orvex {

// Makes the shared panels known by name to the panel manager (UI_Loading, UI_Minimap,
// UI_Login) and registers the archive readers of the shared widgets (BillBoard, ScaleAnim,
// DragChange, TilingUpdate) and of UIBind and GraphicRaycaster. Call once at start-up, on
// the main thread, before panels load.
void RegisterSharedUI();

} // namespace orvex
