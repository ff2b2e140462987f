#pragma once

namespace orvex {

// Registers the archive readers of the content components (DynamicSceneObject,
// DynamicSceneManager, StreamedScene), so scene archives can carry them. Safe to call again.
void RegisterContentComponentReaders();

} // namespace orvex
