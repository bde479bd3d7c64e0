#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringView>

#include <vlt/platform/HostIdentity.h>

namespace vlt::platform {

// The host's identity as the network stack reports it.
class SystemHostIdentity final : public HostIdentity
{
public:
    // The first non-loopback IPv4 address of this host's own name; else the first non-loopback
    // IPv4 address of an interface that is up and running; else the first IPv4 address of the
    // name, loopback included; empty when there is none. The name lookup may block.
    [[nodiscard]] QString localIPAddress() const override;
    // The hardware address of the interface that carries `ipv4`, else its entry in the kernel's
    // ARP table; empty when neither knows it or the address is all zeros.
    [[nodiscard]] QString macAddress(const QString& ipv4) const override;
    // Asks the kernel which address a datagram to `host` would leave from (nothing is sent). The
    // name lookup may block.
    [[nodiscard]] QString sourceAddressTowards(const QString& host) const override;
};

// The address localIPAddress() chooses from the addresses of the host name (`lookedUp`) and
// those of the interfaces that are up and running (`interfaces`); empty when none fits.
[[nodiscard]] QString chooseLocalIPv4(const QList<QHostAddress>& lookedUp, const QList<QHostAddress>& interfaces);

// Six bytes as "0A-1B-2C-3D-4E-5F"; empty unless there are exactly six and not all are zero.
[[nodiscard]] QString formatMacAddress(const QByteArray& bytes);

// The six bytes of a hardware address written as "0a:1b:2c:3d:4e:5f" (either letter case);
// empty for any other text.
[[nodiscard]] QByteArray parseHardwareAddress(QStringView text);

// The hardware address that a /proc/net/arp listing gives for `ipv4` in a completed entry;
// empty when it has none.
[[nodiscard]] QByteArray arpHardwareAddress(QStringView arpTable, QStringView ipv4);

}  // namespace vlt::platform
