#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include <tl/expected.hpp>

#include "vlt/server/Limits.h"

namespace vlt::server {

class Store;

struct ServerOptions
{
    std::filesystem::path certificateFile;
    std::filesystem::path privateKeyFile;
    std::string host = "127.0.0.1";
    int port = 0;  // 0: any free port
    // Worker threads; each serves one connection at a time.
    std::size_t threads = 64;
    // One line per request (time, source, section, status, duration); null: no log.
    std::ostream* log = nullptr;
    Limits limits;
};

// The management server: HTTPS, one POST per section, answered from `store`.
class Server
{
public:
    Server(Store& store, ServerOptions options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Loads the certificate and key and binds the address. The port actually bound.
    [[nodiscard]] tl::expected<int, std::string> bind();
    // Serves until stop(); false when the listener failed.
    bool run();
    // Stops run() from any thread (also from a signal-watching thread).
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace vlt::server
