/*
 * Runs a ServerClient against a local test server whose handler sleeps before it replies. The
 * client's time limit has to lie between the two delays: a reply after 14 seconds must give result
 * 1, one after 16 seconds result -1. Each case gets a new server, LinkState and client, while the
 * certificates are shared. The sleeps are real, so a run takes close to half a minute.
 */
#include <array>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ServerTestSupport.h"
#include "vlt/link/LinkState.h"
#include "vlt/link/ServerTransport.h"

namespace {

using vlt::link::LinkState;
using vlt::link::ServerAnswer;
using vlt::link::ServerClient;
using vlt::link::ServerInfo;
using vlt::link::test::TestPki;
using vlt::link::test::TestServer;

// A server that answers only after most of the request time, or after all of it: the first
// still counts, the second is a server that cannot be reached.
TEST(ServerTimeoutTest, ASlowReplyCountsOnlyWithinTheRequestTime)
{
    TestPki pki;
    ASSERT_TRUE(pki.ok());

    struct Case
    {
        const char* name;
        int delaySeconds;
        int result;
    };

    const std::array<Case, 2> cases{{
        {"reply after 14 s", 14, 1},
        {"reply after 16 s", 16, -1},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server("127.0.0.1", pki.serverCert(), pki.serverKey());
        server.setHandler([&c](const httplib::Request&, httplib::Response& response) {
            std::this_thread::sleep_for(std::chrono::seconds(c.delaySeconds));
            response.set_header("X-Vlt-Result", "1");
            response.set_content("<response/>", "application/xml");
        });
        LinkState state;
        ASSERT_TRUE(
            state.setServerInfo(ServerInfo{QStringLiteral("127.0.0.1"), QStringLiteral("/vlt"), server.port()}));
        ServerClient client(state);
        QString why;
        ASSERT_TRUE(client.setTrustAnchor(pki.caFile(), why));
        const ServerAnswer got = client.checkPassword("<request type=\"UserLogin\"/>");
        EXPECT_EQ(got.result, c.result) << got.message.toStdString();
        if (c.result < 0) {
            // The text is compared too: it says in Korean that the server's response time was
            // exceeded, which a bare -1 would not show.
            EXPECT_EQ(got.message, QStringLiteral("서버의 응답 시간이 초과되었습니다."));
        }
    }
}

}  // namespace
