#include <QTcpServer>

#include <gtest/gtest.h>

#include "vlt/client/session/ServerLink.h"

namespace vlt::client {
namespace {

// A loopback port that nobody listens on: taken from a listener that is closed again.
int closedPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        return 0;
    }
    const int port = server.serverPort();
    server.close();
    return port;
}

TEST(LinkServerLink, UnreachableServerGivesNegativeResultsAndAMessage)
{
    const int port = closedPort();
    ASSERT_GT(port, 0);
    LinkServerLink link;
    ASSERT_EQ(link.setServerInfo(QStringLiteral("127.0.0.1"), QStringLiteral("/vlt"), port), 1);

    const LoginStateReply state = link.requestLoginState(QStringLiteral("<request type=\"LoginStatus\"/>"));
    EXPECT_LT(state.result, 0);
    EXPECT_TRUE(state.reply.isEmpty());
    EXPECT_FALSE(link.lastMessage().isEmpty());

    const UserCertReply cert =
        link.requestUserCert(QStringLiteral("<request type=\"UserLogin\"/>"), QStringLiteral("사용자01"));
    EXPECT_LT(cert.result, 0);
    EXPECT_TRUE(cert.jobType.isEmpty());
    EXPECT_TRUE(cert.firstFlag.isEmpty());

    // A log record that did not get through is not reported as delivered.
    EXPECT_EQ(link.sendLog(QStringLiteral("<request type=\"SendUserLog\"/>"), QString(32, u'a')) & 0xFF, 0);
}

}  // namespace
}  // namespace vlt::client
