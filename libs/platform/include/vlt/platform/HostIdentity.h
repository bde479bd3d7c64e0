#pragma once

#include <QString>

namespace vlt::platform {

// This host's network identity.
class HostIdentity
{
public:
    virtual ~HostIdentity() = default;
    // The dotted IPv4 address of this host; empty when there is none.
    [[nodiscard]] virtual QString localIPAddress() const = 0;
    // The hardware address behind `ipv4` as "AA-BB-CC-DD-EE-FF"; empty when it cannot be found.
    [[nodiscard]] virtual QString macAddress(const QString& ipv4) const = 0;
};

}  // namespace vlt::platform
