#pragma once

#include <tools/orvex3d/Subcommand.h>

#include <CLI/CLI.hpp>

namespace orvex::tools {

// "orvex3d pack SRC OUT [--verbose]": packs a source folder into archives and a manifest.
RunFn SetupPackCommand(CLI::App& sub);

} // namespace orvex::tools
