#pragma once

#include "Subcommand.h"

namespace orvex::tools {

// `orvex3d shrink`: scales screenshots down to a given width (the pixels of each output pixel's
// area averaged) and writes them as opaque RGB PNGs, small enough for the documentation.
RunFn SetupShrinkCommand(CLI::App& sub);

} // namespace orvex::tools
