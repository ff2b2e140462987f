#pragma once

#include <tools/orvex3d/Subcommand.h>

namespace orvex::tools {

// "orvex3d serve": --data DIR [--assets DIR] [--host 127.0.0.1] [--port N (0: a free port,
// printed)] [--base-path /api] [--private-key FILE] [--fault KEY=RULE ...] [--threads N].
// The returned function runs the server until SIGINT or SIGTERM.
RunFn SetupServeCommand(CLI::App& sub);

} // namespace orvex::tools
