/*
 * Tests how a host's hardware and IP addresses are found. The first four tests feed fixed bytes,
 * text and address lists to free functions, so their results do not depend on the machine. The
 * last two ask a real SystemHostIdentity and check what holds on any ordinary host, mostly through
 * the loopback addresses. Throughout, an empty result means that no usable address was found.
 */
#include <QHostAddress>

#include <gtest/gtest.h>
#include <vlt/platform/SystemHostIdentity.h>

namespace vlt::platform {
namespace {

using namespace Qt::StringLiterals;

// Exactly six bytes are formatted; five, seven or none give an empty string. Six zero bytes do
// too, as they stand for a missing address.
TEST(HostIdentity, MacAddressFormatting)
{
    struct Case
    {
        QByteArray bytes;
        QString expected;
    };

    const Case cases[] = {
        {QByteArray::fromHex("0a1b2c3d4e5f"), u"0A-1B-2C-3D-4E-5F"_s},
        {QByteArray::fromHex("000000000001"), u"00-00-00-00-00-01"_s},
        {QByteArray::fromHex("ffffffffffff"), u"FF-FF-FF-FF-FF-FF"_s},
        {QByteArray::fromHex("000000000000"), {}},
        {QByteArray::fromHex("0a1b2c3d4e"), {}},
        {QByteArray::fromHex("0a1b2c3d4e5f60"), {}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatMacAddress(c.bytes), c.expected) << c.bytes.toHex().toStdString();
    }
}

// Six pairs of hex digits with colons are required, in either case. The row with +a is there
// because a plain number conversion accepts a leading sign and would read it as 10.
TEST(HostIdentity, HardwareAddressParsing)
{
    struct Case
    {
        QString text;
        QByteArray expected;
    };

    const Case cases[] = {
        {u"0a:1b:2c:3d:4e:5f"_s, QByteArray::fromHex("0a1b2c3d4e5f")},
        {u"0A:1B:2C:3D:4E:5F"_s, QByteArray::fromHex("0a1b2c3d4e5f")},
        {u"0a-1b-2c-3d-4e-5f"_s, {}},
        {u"0a:1b:2c:3d:4e"_s, {}},
        {u"0a:1b:2c:3d:4e:5f:60"_s, {}},
        {u"a:1b:2c:3d:4e:5f"_s, {}},
        {u"0a:1b:2c:3d:4e:5g"_s, {}},
        {u"+a:1b:2c:3d:4e:5f"_s, {}},
        {u""_s, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseHardwareAddress(c.text).toHex(), c.expected.toHex()) << c.text.toStdString();
    }
}

// The address must match the whole first column. The row for .10 stands before the one for .1, so
// a prefix search for .1 would return the wrong hardware address, and .2 would find .20. Looking
// up IP must not hit the header line.
TEST(HostIdentity, ArpTableLookup)
{
    const QString table = uR"(IP address       HW type     Flags       HW address            Mask     Device
192.168.0.10     0x1         0x2         aa:bb:cc:00:00:10     *        eth0
192.168.0.1      0x1         0x2         aa:bb:cc:00:00:01     *        eth0
192.168.0.20     0x1         0x0         00:00:00:00:00:00     *        eth0
192.168.0.30     0x1         0x6         aa:bb:cc:00:00:30     *        wlan0
)"_s;

    struct Case
    {
        QString ip;
        QByteArray expected;
    };

    const Case cases[] = {
        {u"192.168.0.1"_s, QByteArray::fromHex("aabbcc000001")},
        {u"192.168.0.10"_s, QByteArray::fromHex("aabbcc000010")},
        {u"192.168.0.30"_s, QByteArray::fromHex("aabbcc000030")},
        {u"192.168.0.20"_s, {}},  // still unanswered
        {u"192.168.0.2"_s, {}},
        {u"IP"_s, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(arpHardwareAddress(table, c.ip).toHex(), c.expected.toHex()) << c.ip.toStdString();
    }
    EXPECT_TRUE(arpHardwareAddress(u""_s, u"192.168.0.1"_s).isEmpty());
}

// The order of preference is a looked-up IPv4 address outside loopback, then such an address of an
// interface, then a looked-up loopback address. A loopback address known just from the interfaces
// is not used, and IPv6 is passed over.
TEST(HostIdentity, LocalAddressChoice)
{
    const QHostAddress loopback(u"127.0.1.1"_s);
    const QHostAddress lan(u"192.168.0.5"_s);
    const QHostAddress other(u"10.0.0.7"_s);
    const QHostAddress v6(u"fe80::1"_s);

    struct Case
    {
        const char* name;
        QList<QHostAddress> lookedUp;
        QList<QHostAddress> interfaces;
        QString expected;
    };

    const Case cases[] = {
        {"name gives a LAN address", {loopback, v6, lan}, {other}, u"192.168.0.5"_s},
        {"name gives loopback only", {loopback}, {v6, other}, u"10.0.0.7"_s},
        {"nothing but loopback", {v6, loopback}, {v6}, u"127.0.1.1"_s},
        {"loopback interfaces do not count", {}, {QHostAddress(QHostAddress::LocalHost)}, {}},
        {"no IPv4 at all", {v6}, {v6}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chooseLocalIPv4(c.lookedUp, c.interfaces), c.expected) << c.name;
    }
}

TEST(HostIdentity, SystemAnswersAreWellFormed)
{
    const SystemHostIdentity host;
    const QString ip = host.localIPAddress();
    // A machine without a network may have no address, so an empty answer is accepted.
    if (!ip.isEmpty()) {
        EXPECT_EQ(QHostAddress(ip).protocol(), QAbstractSocket::IPv4Protocol) << ip.toStdString();
    }
    // The loopback interface has an all-zero hardware address, which counts as none.
    EXPECT_EQ(host.macAddress(u"127.0.0.1"_s), QString());
    EXPECT_EQ(host.macAddress(u"not an address"_s), QString());
    EXPECT_EQ(host.macAddress(u"::1"_s), QString());
}

TEST(HostIdentity, SourceAddressIsTheRoutesNotTheHostNames)
{
    const SystemHostIdentity host;
    // Anything in 127.0.0.0/8 is reached through the loopback interface, from 127.0.0.1 (never
    // the 127.0.1.1 that a host name may resolve to).
    EXPECT_EQ(host.sourceAddressTowards(u"127.0.0.1"_s), u"127.0.0.1"_s);
    EXPECT_EQ(host.sourceAddressTowards(u"127.0.1.1"_s), u"127.0.0.1"_s);
    EXPECT_EQ(host.sourceAddressTowards(u"localhost"_s), u"127.0.0.1"_s);
    EXPECT_EQ(host.sourceAddressTowards(u"::1"_s), QString());
    // The invalid top-level domain is reserved and does not resolve, so this covers a failed
    // lookup.
    EXPECT_EQ(host.sourceAddressTowards(u"no-such-host.invalid"_s), QString());
}

}  // namespace
}  // namespace vlt::platform
