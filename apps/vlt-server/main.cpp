// The reference management server: makes a deployment, serves it, administers it.

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "vlt/server/Admin.h"
#include "vlt/server/Config.h"
#include "vlt/server/Pki.h"
#include "vlt/server/Server.h"
#include "vlt/server/Store.h"

namespace {

namespace fs = std::filesystem;
using vlt::server::ServerConfig;

// Creates, serves or administers a deployment kept in one directory, chosen by the first argument.
// main switches off core dumps, parses the common options and dispatches to one run function,
// whose result is the exit code. init writes certificates and configuration into the directory;
// serve and admin read that configuration back, apply command-line overrides and open the database
// it names, so init has to come first. Among the shown checks, 2 stands for wrong arguments or
// configuration and 1 for work that failed.
constexpr const char* kUsage =
    "usage:\n"
    "  vlt-server init  --dir DIR --host NAME[,NAME|IP...] [--listen ADDR:PORT] [--db URL] [--force]\n"
    "  vlt-server serve --dir DIR [--listen ADDR:PORT] [--db URL]\n"
    "  vlt-server admin --dir DIR [--db URL] COMMAND...\n"
    "COMMAND is one of: company add|list, dept add|list, user add|passwd|disable|enable|delete|list,\n"
    "  policy set|show, schedule add|list|remove, pc list, logs count\n"
    "  (\"vlt-server admin --dir DIR\" alone shows each command's arguments).\n";

// After a successful parse dir is always set, so the run functions dereference it without a test.
// The other optional values stay empty when not given, which tells "not given" from an empty text.
struct Options
{
    std::optional<std::string> dir;
    std::optional<std::string> host;
    std::optional<std::string> listen;
    std::optional<std::string> db;
    std::vector<std::string> rest;
    bool force = false;
};

// Reads the common options; what follows them (the admin command) is kept in `rest`.
std::optional<Options> parseOptions(const std::vector<std::string>& args)
{
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the argument after the current one and moves i onto it, so the loop does not read
        // the value as an option. It fails when the option is the last argument.
        auto value = [&](std::optional<std::string>& into) {
            if (i + 1 >= args.size()) {
                std::cerr << "vlt-server: " << arg << " needs a value\n";
                return false;
            }
            into = args[++i];
            return true;
        };
        bool ok = true;
        if (arg == "--dir") {
            ok = value(options.dir);
        } else if (arg == "--host") {
            ok = value(options.host);
        } else if (arg == "--listen") {
            ok = value(options.listen);
        } else if (arg == "--db") {
            ok = value(options.db);
        } else if (arg == "--force") {
            options.force = true;
        } else {
            // The first unknown word ends option parsing. For "--dir /srv/v user list", i reaches
            // 2 at "user" and rest becomes "user", "list". Common options must therefore stand
            // before the admin command; later ones are left to it.
            options.rest.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
            break;
        }
        if (!ok) {
            return std::nullopt;
        }
    }
    if (!options.dir) {
        std::cerr << "vlt-server: --dir is required\n" << kUsage;
        return std::nullopt;
    }
    return options;
}

// Arguments are checked before anything is created, and leftover words are refused because init
// takes no command.
int runInit(const Options& options)
{
    if (!options.rest.empty()) {
        std::cerr << "vlt-server: unexpected argument " << options.rest.front() << "\n" << kUsage;
        return 2;
    }
    if (!options.host) {
        std::cerr << "vlt-server: init needs --host NAME[,NAME|IP...]\n";
        return 2;
    }
    const fs::path dir(*options.dir);
    ServerConfig config;
    config.database = options.db.value_or(vlt::server::defaultDatabase(dir));
    if (options.listen) {
        // Parsed only to reject a bad address now; the configuration keeps the text as typed, and
        // runServe parses it again.
        if (const auto listen = vlt::server::parseListen(*options.listen); !listen) {
            std::cerr << "vlt-server: " << listen.error() << "\n";
            return 2;
        }
        config.listen = *options.listen;
    }
    // The certificates come before the configuration: if they cannot be made, no configuration is
    // written.
    const auto made = vlt::server::createDeploymentPki({dir, vlt::server::splitNames(*options.host), options.force});
    if (!made) {
        std::cerr << "vlt-server: " << made.error() << "\n";
        return 1;
    }
    if (const auto written = vlt::server::writeConfig(dir, config); !written) {
        std::cerr << "vlt-server: " << written.error() << "\n";
        return 1;
    }
    std::cout << "made the deployment CA and server certificate in " << dir.string() << "; clients get "
              << (dir / vlt::server::kClientCaFile).string() << "\n";
    return 0;
}

// The configuration of DIR with the command line's overrides.
std::optional<ServerConfig> loadConfig(const Options& options)
{
    auto config = vlt::server::readConfig(fs::path(*options.dir));
    if (!config) {
        std::cerr << "vlt-server: " << config.error() << "\n";
        return std::nullopt;
    }
    // Overrides change only this copy in memory; the stored configuration stays as it was, so they
    // last for one run.
    if (options.listen) {
        config->listen = *options.listen;
    }
    if (options.db) {
        config->database = *options.db;
    }
    return *config;
}

// Opens the store, blocks the stop signals, binds, then serves on the calling thread until
// stopped. The store is declared before the server, which works on a reference to it, and so
// outlives it.
int runServe(const Options& options)
{
    if (!options.rest.empty()) {
        std::cerr << "vlt-server: unexpected argument " << options.rest.front() << "\n" << kUsage;
        return 2;
    }
    const std::optional<ServerConfig> config = loadConfig(options);
    if (!config) {
        return 2;
    }
    // Checked here because the address may come from the configuration or from the command line.
    const auto listen = vlt::server::parseListen(config->listen);
    if (!listen) {
        std::cerr << "vlt-server: " << listen.error() << "\n";
        return 2;
    }
    auto store = vlt::server::openStore(config->database);
    if (!store) {
        std::cerr << "vlt-server: cannot open the database: " << store.error().detail << "\n";
        return 1;
    }

    // Why: the signals are taken by one thread with sigwait, so they must be blocked before any
    // worker thread exists (threads inherit the mask).
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    const fs::path dir(*options.dir);
    vlt::server::ServerOptions serverOptions;
    serverOptions.certificateFile = dir / vlt::server::kServerCertFile;
    serverOptions.privateKeyFile = dir / vlt::server::kServerKeyFile;
    serverOptions.host = listen->host;
    serverOptions.port = listen->port;
    serverOptions.log = &std::cerr;
    vlt::server::Server server(**store, serverOptions);
    // Binding is separate from run(), so a failure can still return plainly, before the signal
    // thread exists.
    const auto port = server.bind();
    if (!port) {
        std::cerr << "vlt-server: " << port.error() << "\n";
        return 1;
    }
    // A colon in the host marks an IPv6 address, which needs brackets to keep the port apart: host
    // ::1 with port 8443 prints as [::1]:8443. The port shown is the one bind() returned, and endl
    // flushes the line before the server blocks.
    const bool v6 = listen->host.find(':') != std::string::npos;
    std::cout << "listening on " << (v6 ? "[" + listen->host + "]" : listen->host) << ':' << *port << std::endl;

    // Sleeps in sigwait until SIGTERM or SIGINT arrives, then makes run() return by stopping the
    // server.
    std::thread stopper([&server, stopSignals] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.stop();
    });
    const bool served = server.run();
    // The signal is blocked in this process, so it does not kill it but stays pending until
    // sigwait takes it. Without it the join below would wait for a signal from outside.
    if (!served) {
        // The listener failed on its own: wake the signal thread so that it ends.
        ::kill(::getpid(), SIGTERM);
    }
    // Needed on both paths: destroying a thread that is still joinable would terminate the
    // program, and the thread uses the server by reference.
    stopper.join();
    std::cerr << "vlt-server: stopped\n";
    return served ? 0 : 1;
}

// Leftover words are the command here and go to runAdmin unchanged, even when there are none; its
// result becomes the exit code.
int runAdminCommand(const Options& options)
{
    const std::optional<ServerConfig> config = loadConfig(options);
    if (!config) {
        return 2;
    }
    auto store = vlt::server::openStore(config->database);
    if (!store) {
        std::cerr << "vlt-server: cannot open the database: " << store.error().detail << "\n";
        return 1;
    }
    return vlt::server::runAdmin(**store, options.rest, std::cout, std::cerr);
}

}  // namespace

int main(int argc, char* argv[])
{
    // The process holds keys and password verifiers: no core files.
    const rlimit noCore{0, 0};
    // Done before the arguments are read, so the limit already holds when keys or passwords come
    // into memory.
    setrlimit(RLIMIT_CORE, &noCore);
    prctl(PR_SET_DUMPABLE, 0);

    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    const std::string& command = args.front();
    if (command == "--help" || command == "-h") {
        std::cout << kUsage;
        return 0;
    }
    // The command word is left out. Options are parsed before the word is looked up, so an unknown
    // command without --dir is reported as a missing --dir.
    const std::optional<Options> options = parseOptions({args.begin() + 1, args.end()});
    if (!options) {
        return 2;
    }
    if (command == "init") {
        return runInit(*options);
    }
    if (command == "serve") {
        return runServe(*options);
    }
    if (command == "admin") {
        return runAdminCommand(*options);
    }
    std::cerr << "vlt-server: unknown command " << command << "\n" << kUsage;
    return 2;
}
