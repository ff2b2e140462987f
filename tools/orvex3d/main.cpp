// orvex3d: the command-line program. Subcommands: host (the scripted host), demo (the sample
// conversation), shrink (screenshots for the documentation), and, where built, serve (the project
// server) and pack (the asset packer).
#include "Demo.h"
#include "ScriptHost.h"
#include "Shrink.h"
#include "Subcommand.h"

#include <CLI/CLI.hpp>

#include <fstream>
#include <iostream>
#include <sstream>

#ifdef ORVEX_HAVE_SERVE
#include <tools/server/ServeCommand.h>
#endif
#ifdef ORVEX_HAVE_PACK
#include <tools/pack/PackCommand.h>
#endif

namespace {

// Splits at the first '=', so "A=b=c" stores "b=c" under A. An empty value is accepted, an empty
// name is not, and a repeated name takes the last value given.
bool SplitAssignment(const std::string& text, std::map<std::string, std::string>& out) {
    size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    out[text.substr(0, eq)] = text.substr(eq + 1);
    return true;
}

// A last line without a newline is still returned, and empty lines are kept so that line numbers
// in script errors match the input.
std::vector<std::string> ReadLines(std::istream& in) {
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

} // namespace

// Works in three steps: declare the subcommands with options bound to variables, parse, then run
// the chosen one. The bound variables are locals of main, so they must stay in scope until parsing
// is over.
int main(int argc, char** argv) {
    CLI::App app{"Orvex3D: an embeddable 3D viewer for road-construction projects.\n"
                 "Commands are texts: a decimal code, optionally \"#@\" and one argument."};
    // Exactly one subcommand must be given; otherwise parsing fails and main ends there.
    app.require_subcommand(1);

    // host
    const std::string hostHelp =
        "Run the viewer headless under a scripted host.\n"
        "Script actions, one per line ('# ' starts a comment):\n" +
        orvex::tools::ScriptHost::ActionsHelp() +
        "Every command the viewer sends is printed as '>> message'; with --log every log\n"
        "line as '[I] ', '[W] ' or '[E] ' + text. Exit 0 when the script completes,\n"
        "2 on a bad script line, 3 on a wait time-out.";
    // The help text is built from the registered actions, so a newly registered action appears in
    // it without a change here.
    auto* host = app.add_subcommand("host", hostHelp);
    std::string scriptPath;
    bool logLines = false;
    std::vector<std::string> vars, settings;
    host->add_option("--script", scriptPath, "Script file (default: standard input)");
    host->add_flag("--log", logLines, "Print every log line");
    host->add_option("--var", vars, "NAME=VALUE substituted for ${NAME} in script lines");
    host->add_option("--setting", settings, "KEY=VALUE viewer setting");
    std::string publicKeyPath;
    host->add_option("--public-key", publicKeyPath, "PEM file of the server's RSA public key");
    bool hostWindow = false;
    host->add_flag("--window", hostWindow, "Show the viewer in a desktop window, in real time");

    // demo
    auto* demo = app.add_subcommand(
        "demo", "Run the sample project: the project server on a free loopback port, the viewer\n"
                "headless, and the host's side of the sample conversation");
    // Setup has to come before parsing, as it adds the subcommand's options; the function it
    // returns is called only after parsing, at the end of main.
    orvex::tools::RunFn runDemo = orvex::tools::SetupDemoCommand(*demo);

    // shrink
    auto* shrink = app.add_subcommand(
        "shrink", "Scale PNG screenshots down to a width, written as opaque RGB PNGs");
    orvex::tools::RunFn runShrink = orvex::tools::SetupShrinkCommand(*shrink);

#ifdef ORVEX_HAVE_SERVE
    auto* serve = app.add_subcommand("serve", "Run the project server");
    orvex::tools::RunFn runServe = orvex::tools::SetupServeCommand(*serve);
#endif
#ifdef ORVEX_HAVE_PACK
    auto* pack = app.add_subcommand("pack", "Pack source assets into archives and a manifest");
    orvex::tools::RunFn runPack = orvex::tools::SetupPackCommand(*pack);
#endif

    // This macro returns from main itself on a parse error and also for --help, so the code below
    // sees only a command line that parsed.
    CLI11_PARSE(app, argc, argv);

    // A subcommand converts to true when it was given on the command line.
    if (*host) {
        orvex::tools::ScriptHostOptions options;
        options.log = logLines;
        // Assignments are checked before any viewer is created, so a malformed one ends the
        // program with status 2, the same as a bad script line.
        for (auto& v : vars) {
            if (!SplitAssignment(v, options.vars)) {
                std::cerr << "--var needs NAME=VALUE: " << v << '\n';
                return 2;
            }
        }
        for (auto& s : settings) {
            if (!SplitAssignment(s, options.settings)) {
                std::cerr << "--setting needs KEY=VALUE: " << s << '\n';
                return 2;
            }
        }
        if (!publicKeyPath.empty()) {
            // Binary mode keeps the bytes of the key file unchanged.
            std::ifstream key(publicKeyPath, std::ios::binary);
            if (!key) {
                std::cerr << "cannot read public key " << publicKeyPath << '\n';
                return 2;
            }
            std::ostringstream pem;
            pem << key.rdbuf();
            // The setting holds the text of the key file, not its path. It is stored after the
            // --setting values, so --public-key wins over a "server_public_key" given there.
            options.settings["server_public_key"] = pem.str();
        }
        std::vector<std::string> lines;
        // The script is read to its end before the first line plays, which lets UseWindow look
        // through all of it. Lines piped to standard input therefore start only once that input is
        // closed.
        if (scriptPath.empty()) {
            lines = ReadLines(std::cin);
        } else {
            std::ifstream in(scriptPath);
            if (!in) {
                std::cerr << "cannot read script " << scriptPath << '\n';
                return 2;
            }
            lines = ReadLines(in);
        }
        // Must come before the host is made, as it changes both the options, which the host
        // copies, and the lines. A script of just "frames 5" becomes "window open", "frames 5",
        // "window run".
        if (hostWindow) orvex::tools::UseWindow(options, lines);
        orvex::tools::ScriptHost runner(options, std::cout, std::cerr);
        return runner.Run(lines);
    }
    if (*demo) return runDemo();
    if (*shrink) return runShrink();
#ifdef ORVEX_HAVE_SERVE
    if (*serve) return runServe();
#endif
#ifdef ORVEX_HAVE_PACK
    if (*pack) return runPack();
#endif
    return 0;
}
