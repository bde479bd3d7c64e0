#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace vlt::server {

// File names inside a deployment folder.
inline constexpr const char* kCaKeyFile = "ca.key";
inline constexpr const char* kCaCertFile = "ca.pem";
inline constexpr const char* kServerKeyFile = "server.key";
inline constexpr const char* kServerCertFile = "server.pem";
// The copy of the CA certificate that clients are provisioned with.
inline constexpr const char* kClientCaFile = "vlt-server-ca.pem";

struct PkiOptions
{
    std::filesystem::path dir;
    // Host names and IP addresses the server answers under; each becomes a subjectAltName.
    std::vector<std::string> names;
    // Replace an existing deployment CA.
    bool force = false;
};

// Makes the deployment CA (EC P-256, ten years) and a server certificate signed by it (two years)
// naming every host of `options`, keys mode 0600, and the clients' copy of the CA certificate.
// Refuses to replace an existing CA unless `options.force`. The error is a one-line English text.
[[nodiscard]] tl::expected<void, std::string> createDeploymentPki(const PkiOptions& options);

// Splits "a,b , c" into its trimmed, non-empty names.
[[nodiscard]] std::vector<std::string> splitNames(const std::string& list);

}  // namespace vlt::server
