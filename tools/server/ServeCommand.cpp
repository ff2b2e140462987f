/*
 * Registers the options of a server command and returns a function that runs the server in the
 * foreground. Parsing fills a shared argument block after setup has returned, and the returned
 * function reads that block when called. It loads the key, applies the fault rules, starts the
 * server and waits until a signal handler sets the stop flag. Bad input returns 2, a failed start
 * 1 and a stop by signal 0.
 */
#include <tools/server/ProjectServer.h>
#include <tools/server/ServeCommand.h>

#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#ifndef ORVEX_SAMPLE_KEY_DIR
#define ORVEX_SAMPLE_KEY_DIR ""
#endif

namespace orvex::tools {

namespace {

std::atomic<bool> g_Stop{false};

// Only sets a flag, since little else is allowed inside a signal handler; the waiting loop does
// the actual shutdown.
void OnSignal(int) { g_Stop = true; }

struct ServeArgs {
    orvex::server::ProjectServerOptions options;
    std::string privateKeyFile;
    std::vector<std::string> faults;
    bool log = false;
};

} // namespace

RunFn SetupServeCommand(CLI::App& sub) {
    // The options bind to fields of this object by reference, so it must outlive this function.
    // The returned lambda's copy of the pointer keeps it alive through parsing and the run.
    auto args = std::make_shared<ServeArgs>();
    const std::string defaultKey = std::string(ORVEX_SAMPLE_KEY_DIR).empty()
                                       ? std::string()
                                       : std::string(ORVEX_SAMPLE_KEY_DIR) + "/server_private.pem";
    args->privateKeyFile = defaultKey;
    sub.add_option("--data", args->options.dataDir,
                   "Server data folder (Config/, Records/, users.json)")
        ->required();
    sub.add_option("--assets", args->options.assetsDir,
                   "Folder of packed asset archives (default DATA/Assets)");
    sub.add_option("--host", args->options.host, "Address to listen on")->capture_default_str();
    sub.add_option("--port", args->options.port, "Port to listen on; 0 picks a free one")
        ->capture_default_str();
    sub.add_option("--base-path", args->options.basePath, "Path of the server address, e.g. /api");
    sub.add_option("--private-key", args->privateKeyFile,
                   "PEM file of the deployment's RSA private key")
        ->capture_default_str();
    sub.add_option("--fault", args->faults,
                   "Fault injection: OPERATION_OR_PATH=RULE, RULE of status=N, delay=S, state=N, "
                   "non-envelope, truncate, drop, empty joined by ','");
    sub.add_option("--threads", args->options.threads, "Worker threads")->capture_default_str();
    sub.add_flag("--log", args->log, "Print one line per request (method, path, status, size)");

    return [args]() -> int {
        std::ifstream keyFile(args->privateKeyFile, std::ios::binary);
        if (!keyFile) {
            std::cerr << "Cannot read the private key file: " << args->privateKeyFile << "\n";
            return 2;
        }
        std::ostringstream key;
        key << keyFile.rdbuf();
        args->options.privateKeyPem = key.str();

        // Serializes log lines from concurrent requests, so that a line and its newline stay
        // together.
        auto logMutex = std::make_shared<std::mutex>();
        if (args->log)
            args->options.requestLog = [logMutex](const std::string& line) {
                std::lock_guard lock(*logMutex);
                std::cout << line << std::endl;
            };
        orvex::server::ProjectServer server(args->options);
        for (const auto& f : args->faults) {
            // Splits at the first '=' because rules contain '=' too: "/login=status=503,delay=2"
            // gives key "/login" and rule "status=503,delay=2". Without any '=' the rule is null,
            // so the substr for the key never sees npos.
            auto eq = f.find('=');
            auto rule = eq == std::string::npos
                            ? std::nullopt
                            : orvex::server::ParseFaultRule(std::string_view(f).substr(eq + 1));
            if (!rule) {
                std::cerr << "Malformed --fault: " << f << "\n";
                return 2;
            }
            server.SetFault(f.substr(0, eq), *rule);
        }
        std::string error;
        if (!server.Start(error)) {
            std::cerr << error << "\n";
            return 1;
        }
        std::cout << "Listening on " << server.BaseUrl() << std::endl;
        // Clears a stop left by an earlier run in the same process, which would otherwise end the
        // loop at once.
        g_Stop = false;
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
        while (!g_Stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        server.Stop();
        return 0;
    };
}

} // namespace orvex::tools
