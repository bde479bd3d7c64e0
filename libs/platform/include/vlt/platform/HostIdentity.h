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
    // The dotted IPv4 address this host sends from when it talks to `host` (the source address
    // of the route there); empty when the host cannot be resolved or has no IPv4 route.
    [[nodiscard]] virtual QString sourceAddressTowards(const QString& host) const = 0;
};

}  // namespace vlt::platform
