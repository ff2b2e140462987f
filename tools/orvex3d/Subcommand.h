#pragma once

#include <functional>

namespace CLI {
class App;
}

namespace orvex::tools {

// A subcommand adds its options to `sub` and returns what runs it once the command line is
// parsed; the returned value is the program's exit status.
using RunFn = std::function<int()>;

} // namespace orvex::tools
