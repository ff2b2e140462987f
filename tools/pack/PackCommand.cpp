/*
 * Binds the command's options to a shared Args and returns a callback that packs the folder once
 * parsing has filled them, giving 0 on success and 1 after printing the error.
 */
#include <tools/pack/PackCommand.h>
#include <tools/pack/Packer.h>

#include <iostream>
#include <memory>

namespace orvex::tools {

RunFn SetupPackCommand(CLI::App& sub) {
    struct Args {
        std::string source;
        std::string out;
        bool verbose = false;
    };
    // CLI11 keeps references to these fields and the callback runs after this function has
    // returned, so the callback's copy of the pointer keeps them alive.
    auto args = std::make_shared<Args>();
    sub.add_option("SRC", args->source, "Folder of source assets")->required();
    sub.add_option("OUT", args->out, "Folder the archives and the manifest are written to")
        ->required();
    sub.add_flag("--verbose", args->verbose, "Print a line per archive");
    return [args]() -> int {
        PackOptions options;
        if (args->verbose)
            options.progress = [](const std::string& line) { std::cout << line << "\n"; };
        PackResult r = PackFolder(args->source, args->out, options);
        if (!r.ok) {
            std::cerr << "pack: " << r.error << "\n";
            return 1;
        }
        std::cout << "pack: " << r.archives.size() << " archives written to " << args->out << "\n";
        return 0;
    };
}

} // namespace orvex::tools
