/*
 * Answers the host identity queries from plain members that a test fills through the setters,
 * without touching the network.
 */
#pragma once

#include <QHash>
#include <QString>

#include <vlt/platform/HostIdentity.h>

namespace vlt::platform {

// Fixed answers for tests: no address and no hardware address until set.
class FakeHostIdentity final : public HostIdentity
{
public:
    void setLocalIPAddress(const QString& ipv4) { m_localIPAddress = ipv4; }

    // A second call with the same `ipv4` replaces the earlier entry.
    void setMacAddress(const QString& ipv4, const QString& mac) { m_macs.insert(ipv4, mac); }

    [[nodiscard]] QString localIPAddress() const override { return m_localIPAddress; }

    // An unknown `ipv4` gives an empty string, the interface's "cannot be found".
    [[nodiscard]] QString macAddress(const QString& ipv4) const override { return m_macs.value(ipv4); }

    void setSourceAddress(const QString& ipv4) { m_sourceAddress = ipv4; }

    // Ignores the host, and stays empty even when only setLocalIPAddress() was called.
    [[nodiscard]] QString sourceAddressTowards(const QString& /*host*/) const override { return m_sourceAddress; }

private:
    QString m_localIPAddress;
    QString m_sourceAddress;
    QHash<QString, QString> m_macs;
};

}  // namespace vlt::platform
