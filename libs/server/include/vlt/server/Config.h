#pragma once

#include <filesystem>
#include <string>

#include <tl/expected.hpp>

namespace vlt::server {

inline constexpr const char* kConfigFile = "vlt-server.conf";
inline constexpr const char* kDefaultListen = "127.0.0.1:9900";

// The settings of one deployment folder.
struct ServerConfig
{
    std::string listen = kDefaultListen;  // ADDR:PORT; IPv6 as [ADDR]:PORT
    std::string database;                 // "sqlite:/path" or "postgresql:<conninfo>"
};

// The default database of a deployment folder: an SQLite file inside it.
[[nodiscard]] std::string defaultDatabase(const std::filesystem::path& dir);

// Reads DIR/vlt-server.conf ("key = value" lines, "#" comments). A missing file gives the
// defaults; an unknown key or a malformed line is an error.
[[nodiscard]] tl::expected<ServerConfig, std::string> readConfig(const std::filesystem::path& dir);

// Writes DIR/vlt-server.conf (mode 0600: the database line may hold a password).
[[nodiscard]] tl::expected<void, std::string> writeConfig(const std::filesystem::path& dir, const ServerConfig& config);

struct ListenAddress
{
    std::string host;
    int port = 0;
};

// Splits "127.0.0.1:9900", "[::1]:0" or "localhost:9900". Port 0 asks for a free port.
[[nodiscard]] tl::expected<ListenAddress, std::string> parseListen(const std::string& text);

}  // namespace vlt::server
