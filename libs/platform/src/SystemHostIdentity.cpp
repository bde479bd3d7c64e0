/*
 * Finds the IPv4 and hardware addresses that identify this host or a neighbour on its network. The
 * free functions choose, parse and format using only their arguments, and the SystemHostIdentity
 * methods feed them with name lookups, interface lists and the kernel's ARP table. Failure is
 * reported as an empty string or array throughout, so results can be passed from one step to the
 * next without a separate check.
 */
#include <algorithm>

#include <QFile>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QStringList>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vlt/platform/SystemHostIdentity.h>

namespace vlt::platform {

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kMacBytes = 6;

bool isIPv4(const QHostAddress& address)
{
    return address.protocol() == QAbstractSocket::IPv4Protocol;
}

// Gives a null address when nothing matches, which the callers test for. List order decides
// between several candidates.
QHostAddress firstIPv4(const QList<QHostAddress>& addresses, bool allowLoopback)
{
    const auto it = std::find_if(addresses.begin(), addresses.end(), [allowLoopback](const QHostAddress& address) {
        return isIPv4(address) && (allowLoopback || !address.isLoopback());
    });
    return it == addresses.end() ? QHostAddress() : *it;
}

}  // namespace

QString chooseLocalIPv4(const QList<QHostAddress>& lookedUp, const QList<QHostAddress>& interfaces)
{
    // When the host name resolves only to a loopback address, the interface address wins. Loopback
    // is the last resort and is taken from the lookup alone.
    for (const QHostAddress& address :
         {firstIPv4(lookedUp, false), firstIPv4(interfaces, false), firstIPv4(lookedUp, true)}) {
        if (!address.isNull()) {
            return address.toString();
        }
    }
    return {};
}

QString formatMacAddress(const QByteArray& bytes)
{
    // An empty array from a failed parse is turned away here together with an address of six zero
    // bytes.
    if (bytes.size() != kMacBytes || std::all_of(bytes.begin(), bytes.end(), [](char b) { return b == 0; })) {
        return {};
    }
    // The bytes 0x0A and 0x1B come out as "0A-1B".
    return QString::fromLatin1(bytes.toHex('-').toUpper());
}

QByteArray parseHardwareAddress(QStringView text)
{
    const auto parts = text.split(u':');
    if (parts.size() != kMacBytes) {
        return {};
    }
    QByteArray bytes;
    const auto isHexDigit = [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    };
    // Each part must be exactly two digits, so "a" is rejected while "0a" becomes the byte 10. One
    // bad part discards the whole address.
    for (const QStringView part : parts) {
        // Why: toUInt() alone would also take a sign or blanks.
        if (part.size() != 2 || !std::all_of(part.begin(), part.end(), isHexDigit)) {
            return {};
        }
        bytes.append(static_cast<char>(part.toUInt(nullptr, 16)));
    }
    return bytes;
}

QByteArray arpHardwareAddress(QStringView arpTable, QStringView ipv4)
{
    // Columns: IP address, HW type, Flags, HW address, Mask, Device. Flags without ATF_COM (0x2)
    // mark an entry still waiting for its answer.
    constexpr uint kCompleted = 0x2;
    const auto lines = arpTable.split(u'\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const auto columns = lines.at(i).split(u' ', Qt::SkipEmptyParts);
        // The column count is checked first because columns up to index 3 are read below; this
        // also skips the blank last line.
        if (columns.size() < 4 || columns.at(0) != ipv4) {
            continue;
        }
        bool ok = false;
        // Base 16 accepts the "0x" prefix: "0x2" has the completed bit, while "0x0" does not and
        // the search goes on to later lines.
        const uint flags = columns.at(2).toUInt(&ok, 16);
        if (ok && (flags & kCompleted) != 0) {
            return parseHardwareAddress(columns.at(3));
        }
    }
    return {};
}

QString SystemHostIdentity::localIPAddress() const
{
    // Waits for the name lookup. If that fails the address list is empty and the interfaces
    // decide.
    const QHostInfo info = QHostInfo::fromName(QHostInfo::localHostName());
    QList<QHostAddress> interfaces;
    const auto wanted = QNetworkInterface::IsUp | QNetworkInterface::IsRunning;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        // Both flags have to be set, so an interface that is up but not running is passed over.
        if ((interface.flags() & wanted) != wanted || interface.flags().testFlag(QNetworkInterface::IsLoopBack)) {
            continue;
        }
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            interfaces.append(entry.ip());
        }
    }
    return chooseLocalIPv4(info.addresses(), interfaces);
}

QString SystemHostIdentity::sourceAddressTowards(const QString& host) const
{
    QHostAddress target(host);
    // A numeric address needs no lookup. Loopback is allowed here because the target may be this
    // host itself.
    if (target.isNull()) {
        target = firstIPv4(QHostInfo::fromName(host).addresses(), true);
    }
    // A null address has no IPv4 protocol either, so this covers a failed lookup as well as an
    // IPv6 target.
    if (!isIPv4(target)) {
        return {};
    }
    // No datagram is sent: connect() makes the kernel choose a route and a source address, and
    // getsockname() then reads that address back.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return {};
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(9);  // any port: connecting a datagram socket only picks the route
    // toIPv4Address() gives host byte order and the socket structure takes network order; the
    // result is converted back the same way below.
    to.sin_addr.s_addr = htonl(target.toIPv4Address());
    sockaddr_in from{};
    socklen_t length = sizeof from;
    QString address;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the sockets API takes sockaddr
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&from), &length) == 0 && from.sin_family == AF_INET) {
        address = QHostAddress(ntohl(from.sin_addr.s_addr)).toString();
    }
    ::close(fd);
    return address;
}

QString SystemHostIdentity::macAddress(const QString& ipv4) const
{
    const QHostAddress wanted(ipv4);
    if (!isIPv4(wanted)) {
        return {};
    }
    // The host's own addresses are looked for first, since the ARP table lists neighbours and not
    // this machine.
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            if (entry.ip() == wanted) {
                // Parsing and formatting again turns colons into dashes, and an interface without
                // a usable address is passed over so that the search can continue.
                if (QString mac = formatMacAddress(parseHardwareAddress(interface.hardwareAddress())); !mac.isEmpty()) {
                    return mac;
                }
            }
        }
    }
    QFile arp(u"/proc/net/arp"_s);
    if (!arp.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    // The table lists addresses in their canonical dotted form.
    return formatMacAddress(arpHardwareAddress(QString::fromLatin1(arp.readAll()), wanted.toString()));
}

}  // namespace vlt::platform
