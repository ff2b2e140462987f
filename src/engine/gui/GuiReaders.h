#pragma once

namespace orvex {

// Registers the archive readers of the 2D toolkit's components (call once at start-up, on
// the main thread, before panels are loaded). Field names are the members' names without the
// "m_" prefix in lower camel case; enumerations are numbers; vectors are arrays of numbers;
// references to other nodes are paths relative to the component's node ("..", "Viewport/Content").
void RegisterGuiComponentReaders();

} // namespace orvex
