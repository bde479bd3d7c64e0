/*
 * Keeps the server's settings as key = value lines in one file of a directory, and splits a listen
 * string into host and port. readConfig starts from defaults and lets the file override them,
 * while writeConfig emits the same two keys that readConfig accepts, so the two must change
 * together. The listen value is read and written as plain text; parseListen does the checking.
 * Errors come back as text.
 */
#include "vlt/server/Config.h"

#include <charconv>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vlt::server {
namespace {

// Carriage returns are stripped too, because getline removes only the newline of a CRLF file. Text
// made of blanks alone gives an empty string.
std::string trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::string defaultDatabase(const std::filesystem::path& dir)
{
    return "sqlite:" + (std::filesystem::absolute(dir) / "vlt-server.db").lexically_normal().string();
}

tl::expected<ServerConfig, std::string> readConfig(const std::filesystem::path& dir)
{
    ServerConfig config;
    config.database = defaultDatabase(dir);
    const std::filesystem::path path = dir / kConfigFile;
    std::ifstream in(path);
    // A file that cannot be opened leaves the defaults in force.
    if (!in) {
        return config;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Blank and comment lines are counted as well, so the number in an error matches an
        // editor's.
        ++number;
        const std::string text = trim(line);
        if (text.empty() || text.front() == '#') {
            continue;
        }
        // The first "=" splits the line, so a value may hold more of them: "database =
        // postgresql:host=db" gives the value "postgresql:host=db".
        const auto equals = text.find('=');
        if (equals == std::string::npos) {
            return tl::unexpected(path.string() + ":" + std::to_string(number) + ": expected key = value");
        }
        const std::string key = trim(text.substr(0, equals));
        const std::string value = trim(text.substr(equals + 1));
        if (key == "listen") {
            config.listen = value;
        } else if (key == "database") {
            config.database = value;
        } else {
            // Stopping here makes a misspelt key visible instead of leaving its default in force.
            return tl::unexpected(path.string() + ":" + std::to_string(number) + ": unknown key " + key);
        }
    }
    return config;
}

tl::expected<void, std::string> writeConfig(const std::filesystem::path& dir, const ServerConfig& config)
{
    std::ostringstream text;
    text << "# vlt-server settings\n"
         << "# Address and port of the HTTPS listener (port 0: any free port).\n"
         << "listen = " << config.listen << "\n"
         << "# Storage: sqlite:/path/to/file.db or postgresql:<libpq conninfo>\n"
         << "database = " << config.database << "\n";
    const std::string data = text.str();
    const std::filesystem::path path = dir / kConfigFile;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return tl::unexpected("cannot write " + path.string());
    }
    // The mode given to open applies only to a new file, so fchmod covers an existing one. A short
    // write counts as failure.
    const bool ok = ::fchmod(fd, 0600) == 0
                    && ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) {
        return tl::unexpected("cannot write " + path.string());
    }
    return {};
}

tl::expected<ListenAddress, std::string> parseListen(const std::string& text)
{
    ListenAddress address;
    std::string portText;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') {
            return tl::unexpected("expected [ADDRESS]:PORT, got " + text);
        }
        address.host = text.substr(1, close - 1);
        portText = text.substr(close + 2);
    } else {
        // The last colon splits, and a colon at position 0 would leave no host, so ":8443" is
        // refused.
        const auto colon = text.rfind(':');
        if (colon == std::string::npos || colon == 0) {
            return tl::unexpected("expected ADDRESS:PORT, got " + text);
        }
        address.host = text.substr(0, colon);
        portText = text.substr(colon + 1);
    }
    const char* end = portText.data() + portText.size();
    const auto [ptr, ec] = std::from_chars(portText.data(), end, address.port);
    // The ptr test refuses trailing characters such as "80x"; port 0 passes.
    if (portText.empty() || ec != std::errc() || ptr != end || address.port < 0 || address.port > 65535) {
        return tl::unexpected("not a port number: " + portText);
    }
    return address;
}

}  // namespace vlt::server
