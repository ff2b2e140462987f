#pragma once

#include "Subcommand.h"

namespace orvex::tools {

// `orvex3d demo`: starts the project server on a free loopback port with the sample data, runs
// the viewer headless and plays the host's side of the sample conversation.
RunFn SetupDemoCommand(CLI::App& sub);

} // namespace orvex::tools
