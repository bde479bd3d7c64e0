/*
 * Runs the link client and the VLT_ C functions against an HTTPS server in the same process,
 * checking both what callers get back and what the server recorded. A test starts a TestServer,
 * sets its handler, points a client at its port, sends requests and then reads seen(). Tests of
 * ServerClient keep a LinkState of their own. The VLT_ functions take no object, so what one call
 * sets serves later calls, and tests that send through them set the address and trust anchor
 * first. SessionFileTest adds a temporary folder for saved sessions.
 */
#include <array>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ServerTestSupport.h"
#include "vlt/link/LinkState.h"
#include "vlt/link/ServerTransport.h"
#include "vlt/link/VltLink.h"

namespace {

using vlt::link::LinkState;
using vlt::link::ServerAnswer;
using vlt::link::ServerClient;
using vlt::link::ServerInfo;
using vlt::link::test::answer;
using vlt::link::test::kTestToken;
using vlt::link::test::TestPki;
using vlt::link::test::TestServer;

std::string bearer()
{
    return std::string("Bearer ") + kTestToken;
}

// A request as the client fills it: CP949, with Hangul ("홍길동" is C8 AB B1 E6 B5 BF).
QByteArray loginRequest()
{
    // The name is written as byte escapes because a Hangul literal in this UTF-8 source would give
    // three bytes a syllable, not two. No NUL occurs inside, so tests can also pass constData() to
    // the VLT_ functions as a C string.
    return QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"euc-kr\"?><request type=\"UserLogin\"><COMPANYID>C01</COMPANYID>"
        "<USERID>\xC8\xAB\xB1\xE6\xB5\xBF</USERID><PASSWORD>pw-Test-1</PASSWORD></request>");
}

std::string bytes(const QByteArray& data)
{
    return data.toStdString();
}

// A loopback port that nothing listens on.
int closedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Value-initialised, so sin_port is 0 and bind lets the kernel pick a free port, which
    // getsockname reads back. The socket never listens, so connections to that port are refused.
    // If either call fails, the function returns 0.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

class ServerRequestsTest : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test starts a server with
    // certificates that openssl did not make.
    void SetUp() override { ASSERT_TRUE(pki.ok()); }

    // A client of its own state, pointed at `port` and trusting the test authority.
    std::unique_ptr<ServerClient> clientFor(LinkState& state,
                                            int port,
                                            const QString& host = QStringLiteral("127.0.0.1"),
                                            const QString& base = QStringLiteral("/vlt/"))
    {
        // The client works on `state` itself (in the session file tests a client fills it), so the
        // state must outlive the client. The tests declare it first, and locals are destroyed in
        // reverse order.
        return trustingClient(state, pki, port, host, base);
    }

    TestPki pki;
};

// Sends five kinds of request through one client and compares the server's record row by row. The
// answer() handler gives a token only on a path ending in /UserLogin, so the second request opens
// the session: it still goes out without Authorization, and the three after it carry the token.
TEST_F(ServerRequestsTest, EachRequestGoesToItsSectionWithTheBodyAsGivenAndTheSessionAfterLogin)
{
    TestServer server("127.0.0.1", pki.serverCert(), pki.serverKey());
    server.setHandler(answer(1, "<response><username>x</username></response>"));
    LinkState state;
    const auto client = clientFor(state, server.port());
    const QByteArray key = QByteArrayLiteral("0123456789abcdef0123456789ABCDEF");

    // In order: before the login no token exists, after it every request carries it.
    const std::vector<ServerAnswer> answers{
        client->requestLoginState(loginRequest(), VLT_LOGIN_REPLY_SIZE),
        client->requestUserCert(loginRequest(), VLT_LOGIN_REPLY_SIZE),
        client->checkPassword(loginRequest()),
        client->updatePassword(loginRequest()),
        client->sendLog(loginRequest(), key),
    };
    for (const ServerAnswer& each : answers) {
        EXPECT_EQ(each.result, 1) << each.message.toStdString();
    }
    EXPECT_EQ(answers[1].jobType, '2');
    EXPECT_EQ(answers[1].firstFlag, '1');
    EXPECT_EQ(answers[1].reply, QByteArrayLiteral("<response><username>x</username></response>"));

    struct Expected
    {
        const char* path;
        std::string authorization;
        const char* logKey;
    };

    // Rows stand in sending order, since row i is compared with the i-th recorded request. An
    // empty string is what httplib returns for a header that is absent.
    const std::array<Expected, 5> expected{{
        {"/vlt/LoginStatus", "", ""},
        {"/vlt/UserLogin", "", ""},
        {"/vlt/CheckPassword", bearer(), ""},
        {"/vlt/UpdatePassword", bearer(), ""},
        {"/vlt/SendLog", bearer(), "0123456789abcdef0123456789ABCDEF"},
    }};
    const auto seen = server.seen();
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].path);
        EXPECT_EQ(seen[i].path, expected[i].path);
        EXPECT_EQ(seen[i].authorization, expected[i].authorization);
        EXPECT_EQ(seen[i].logKey, expected[i].logKey);
        // The client must not re-encode the body: the CP949 bytes arrive as given, and the content
        // type names that code page.
        EXPECT_EQ(seen[i].body, bytes(loginRequest()));
        EXPECT_EQ(seen[i].contentType, "application/xml; charset=windows-949");
    }
}

// Checks how host and base path form the URL. Slashes around the base are normalised, so "a/b//"
// gives /a/b/LoginStatus and "/" gives /LoginStatus; an IPv6 host works with or without brackets.
// The hosts used here are all named in the test certificate, or the handshake would fail before a
// path was seen.
TEST_F(ServerRequestsTest, HostsAndBasePathsMakeTheUrl)
{
    struct Case
    {
        const char* bind;
        const char* host;
        const char* base;
        const char* path;
    };

    const std::array<Case, 5> cases{{
        {"127.0.0.1", "localhost", "/vlt/", "/vlt/LoginStatus"},
        {"127.0.0.1", "127.0.0.1", "/", "/LoginStatus"},
        {"127.0.0.1", "127.0.0.1", "a/b//", "/a/b/LoginStatus"},
        {"::1", "::1", "/vlt", "/vlt/LoginStatus"},
        {"::1", "[::1]", "/vlt/", "/vlt/LoginStatus"},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " " + c.base);
        TestServer server(c.bind, pki.serverCert(), pki.serverKey());
        server.setHandler(answer(1));
        LinkState state;
        const auto client = clientFor(state, server.port(), QString::fromLatin1(c.host), QString::fromLatin1(c.base));
        const ServerAnswer got = client->requestLoginState(loginRequest(), VLT_LOGIN_REPLY_SIZE);
        EXPECT_EQ(got.result, 1) << got.message.toStdString();
        const auto seen = server.seen();
        ASSERT_EQ(seen.size(), 1U);
        EXPECT_EQ(seen[0].path, c.path);
    }
}

// Tells apart failures that come before any HTTP answer: -1 when no connection came about, -2 when
// it could not be made secure. In each case the reply is empty, a message is set and no session is
// kept.
TEST_F(ServerRequestsTest, UnreachableServersGiveNegativeResults)
{
    TestServer good("127.0.0.1", pki.serverCert(), pki.serverKey());
    TestServer foreign("127.0.0.1", pki.otherCert(), pki.otherKey());
    TestServer plain("127.0.0.1", "", "");
    TestServer anyAddress("0.0.0.0", pki.serverCert(), pki.serverKey());
    for (TestServer* server : {&good, &foreign, &plain, &anyAddress}) {
        server->setHandler(answer(1));
    }
    const QString untrusted =
        QStringLiteral("서버와 보안 연결을 맺을 수 없습니다: 서버의 인증서를 신뢰할 수 없습니다.");

    struct Case
    {
        const char* name;
        const char* host;
        QString message;
        int port;
        int result;
        // False leaves setTrustAnchor out, which clientFor() cannot do, so this test builds its
        // clients itself.
        bool trustTestAuthority;
    };

    const std::array<Case, 5> cases{{
        {"nothing listens", "127.0.0.1", QStringLiteral("서버에 연결할 수 없습니다."), closedPort(), -1, true},
        {"certificate of another authority", "127.0.0.1", untrusted, foreign.port(), -2, true},
        {"plain HTTP on the port", "127.0.0.1", QString(), plain.port(), -2, true},
        {"deployment authority not trusted", "127.0.0.1", untrusted, good.port(), -2, false},
        {"address not named in the certificate", "127.0.0.2", untrusted, anyAddress.port(), -2, true},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkState state;
        ASSERT_TRUE(state.setServerInfo(ServerInfo{QString::fromLatin1(c.host), QStringLiteral("/vlt"), c.port}));
        ServerClient client(state);
        QString why;
        if (c.trustTestAuthority) {
            ASSERT_TRUE(client.setTrustAnchor(pki.caFile(), why));
        }
        const ServerAnswer got = client.requestUserCert(loginRequest(), VLT_LOGIN_REPLY_SIZE);
        EXPECT_EQ(got.result, c.result);
        EXPECT_TRUE(got.reply.isEmpty());
        EXPECT_FALSE(got.message.isEmpty());
        if (!c.message.isEmpty()) {
            EXPECT_EQ(got.message, c.message);
        }
        EXPECT_FALSE(client.hasSession());
    }
    // The server that was never trusted saw no request; neither did the foreign one.
    EXPECT_TRUE(good.seen().empty());
    EXPECT_TRUE(foreign.seen().empty());
    EXPECT_TRUE(anyAddress.seen().empty());
}

// checkCompany() folds the outcome into one number: 1 known, 0 unknown, -1 when there is no
// verdict. A 503 must give -1 and not 0, or a server fault would read as an unknown company.
TEST_F(ServerRequestsTest, TheCompanyCheckTellsKnownUnknownAndCouldNotSayApart)
{
    TestServer server("127.0.0.1", pki.serverCert(), pki.serverKey());
    // Returns a handler instead of answering itself; `status` is captured by value because the
    // inner lambda runs after refuse() has returned.
    const auto refuse = [](int status) {
        return [status](const httplib::Request&, httplib::Response& response) {
            response.status = status;
            response.set_content("storage unavailable", "text/plain; charset=utf-8");
        };
    };

    struct Case
    {
        const char* name;
        TestServer::Handler handler;
        int port;
        int expected;
    };

    const std::array<Case, 4> cases{{
        {"known", answer(1), server.port(), 1},
        {"unknown", answer(0, "unknown company"), server.port(), 0},
        {"server failing", refuse(503), server.port(), -1},
        {"nothing listens", answer(1), closedPort(), -1},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.setHandler(c.handler);
        LinkState state;
        const std::unique_ptr<ServerClient> client = clientFor(state, c.port);
        EXPECT_EQ(client->checkCompany(QStringLiteral("C<01>&회사")), c.expected);
    }
    // The id travels escaped, in CP949 ("회사" is C8 B8 BB E7), to the section's own path.
    const std::vector<vlt::link::test::SeenRequest> seen = server.seen();
    // front() is the request of the first case. The last case adds none, as its client is pointed
    // at a closed port.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().path, "/vlt/CheckCompany");
    EXPECT_NE(seen.front().body.find("<request type=\"CheckCompany\"><COMPANYID>C&lt;01&gt;&amp;\xC8\xB8\xBB\xE7"
                                     "</COMPANYID></request>"),
              std::string::npos)
        << seen.front().body;
}

// Covers answers that arrived but are no success. The HTTP status outweighs the result header: a
// 400 with a result of 1 still gives 0. On a status other than 200 the message is the body plus "
// (HTTP n)", or a fixed text with the number if the body is empty. On 200 with a result of 0 it is
// the body alone, and a missing or non-numeric result gives the fixed text for an invalid answer.
TEST_F(ServerRequestsTest, RefusalsAndBrokenRepliesGiveZeroWithTheServersText)
{
    struct Case
    {
        const char* name;
        const char* resultHeader;  // null: no header
        const char* body;
        QString message;
        int status;
    };

    const std::array<Case, 9> cases{{
        {"malformed body", "1", "잘못된 요청입니다", QStringLiteral("잘못된 요청입니다 (HTTP 400)"), 400},
        {"someone else",
         nullptr,
         "다른 사용자의 요청입니다",
         QStringLiteral("다른 사용자의 요청입니다 (HTTP 403)"),
         403},
        {"too large", nullptr, "요청이 너무 큽니다", QStringLiteral("요청이 너무 큽니다 (HTTP 413)"), 413},
        {"too many", nullptr, "잠시 후 다시 시도하십시오", QStringLiteral("잠시 후 다시 시도하십시오 (HTTP 429)"), 429},
        {"no storage", nullptr, "", QStringLiteral("서버가 요청을 거부했습니다(HTTP 503)."), 503},
        {"redirect not followed", nullptr, "", QStringLiteral("서버가 요청을 거부했습니다(HTTP 302)."), 302},
        {"refused by the server",
         "0",
         "비밀번호가 일치하지 않습니다",
         QStringLiteral("비밀번호가 일치하지 않습니다"),
         200},
        {"no result header", nullptr, "<response/>", QStringLiteral("서버의 응답이 올바르지 않습니다."), 200},
        {"result not a number", "1x", "<response/>", QStringLiteral("서버의 응답이 올바르지 않습니다."), 200},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server("127.0.0.1", pki.serverCert(), pki.serverKey());
        server.setHandler([&c](const httplib::Request&, httplib::Response& response) {
            response.status = c.status;
            if (c.resultHeader != nullptr) {
                response.set_header("X-Vlt-Result", c.resultHeader);
            }
            // Gives the redirect a target; without one even a client that follows redirects would
            // have nowhere to go, and the case would prove nothing.
            if (c.status == 302) {
                response.set_header("Location", "/vlt/Elsewhere");
            }
            response.set_content(c.body, "text/plain; charset=utf-8");
        });
        LinkState state;
        const auto client = clientFor(state, server.port());
        const ServerAnswer got = client->requestLoginState(loginRequest(), VLT_LOGIN_REPLY_SIZE);
        EXPECT_EQ(got.result, 0);
        EXPECT_EQ(got.message, c.message);
        EXPECT_EQ(got.httpStatus, c.status);
        // Only a processed request answered with a result of 0 is the server's "no".
        EXPECT_EQ(got.declined, c.resultHeader != nullptr && QByteArray(c.resultHeader) == "0");
        EXPECT_TRUE(got.reply.isEmpty());
        EXPECT_EQ(server.seen().size(), 1U);
    }
}

// Finds the edge of the login reply buffer, which the rows put at 40960 bytes of text plus the
// NUL. 20480 syllables take 2 bytes each in CP949, so they make 40960 and fit, though the UTF-8
// body has 61440; one more makes 40962 and is refused. Nothing is cut to fit, so the caller does
// not get part of a document.
TEST_F(ServerRequestsTest, AReplyThatDoesNotFitTheBufferIsRefusedWhole)
{
    // "가" is B0 A1 in CP949 and three bytes in UTF-8: the limit is on the CP949 form.
    std::string hangulFits;
    std::string hangulOver;
    for (int i = 0; i < 20480; ++i) {
        hangulFits += "가";
    }
    hangulOver = hangulFits + "가";

    struct Case
    {
        std::string body;
        const char* name;
        int length;  // bytes in the buffer before the NUL; -1 refused
    };

    const std::array<Case, 5> cases{{
        {std::string(40960, 'a'), "ASCII filling the buffer", 40960},
        {std::string(40961, 'a'), "ASCII one byte over", -1},
        {hangulFits, "Hangul filling the buffer", 40960},
        {hangulOver, "Hangul two bytes over", -1},
        {std::string(size_t{3} * 1024 * 1024, 'a'), "megabytes", -1},
    }};
    TestServer server("127.0.0.1", pki.serverCert(), pki.serverKey());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.setHandler(answer(1, c.body));
        ASSERT_EQ(VLT_SetServerInfo("127.0.0.1", "/vlt", server.port()), 1);
        ASSERT_EQ(VLT_SetTrustAnchor(QFile::encodeName(pki.caFile()).constData()), 1);
        // Filled with 'x' so that untouched bytes show: after a refusal index 0 is NUL while index
        // 1 keeps its 'x'.
        std::vector<char> reply(VLT_LOGIN_REPLY_SIZE, 'x');
        const int result = VLT_RequestLoginState(loginRequest().constData(), reply.data());
        if (c.length < 0) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(reply[0], '\0');
            EXPECT_EQ(reply[1], 'x');  // nothing of the reply was copied
            std::array<char, 256> message{};
            VLT_GetLastMessage(message.data(), static_cast<int>(message.size()));
            EXPECT_STREQ(message.data(),
                         "\xBC\xAD\xB9\xF6\xC0\xC7 \xC0\xC0\xB4\xE4\xC0\xCC \xB3\xCA\xB9\xAB "
                         "\xC4\xBF\xBC\xAD \xB9\xDE\xC0\xBB \xBC\xF6 \xBE\xF8\xBD\xC0\xB4\xCF\xB4\xD9.");
        } else {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(std::strlen(reply.data()), static_cast<size_t>(c.length));
            // With 40960 bytes of text the NUL lands in the last byte of the buffer, so a full fit
            // leaves nothing unused.
            EXPECT_EQ(reply[VLT_LOGIN_REPLY_SIZE - 1], '\0');
            if (c.body[0] != 'a') {
                EXPECT_EQ(std::memcmp(reply.data(), "\xB0\xA1\xB0\xA1", 4), 0);
            }
        }
    }
}

// Takes the C functions through one run: login, three logs, rejected keys, an undeliverable log
// and a disabled user. The steps depend on each other, as the login's token authorises the logs
// and the record indexes below follow this order.
TEST_F(ServerRequestsTest, TheFacadeFillsTheLoginBuffersAndKeysEachLog)
{
    TestServer server("127.0.0.1", pki.serverCert(), pki.serverKey());
    server.setHandler(answer(1, "<response><username>가나</username></response>"));
    ASSERT_EQ(VLT_SetServerInfo("localhost", "/vlt/", server.port()), 1);
    ASSERT_EQ(VLT_SetTrustAnchor(QFile::encodeName(pki.caFile()).constData()), 1);

    std::array<char, VLT_FLAG_BUFFER_SIZE> job{};
    std::array<char, VLT_FLAG_BUFFER_SIZE> first{};
    std::vector<char> reply(VLT_LOGIN_REPLY_SIZE, '\0');
    // Each flag comes back as a one-character string with its NUL, and the UTF-8 reply is
    // converted to CP949, so its two syllables take four bytes.
    ASSERT_EQ(VLT_RequestUserCert(loginRequest().constData(), "user", job.data(), first.data(), reply.data()), 1);
    EXPECT_STREQ(job.data(), "2");
    EXPECT_STREQ(first.data(), "1");
    EXPECT_STREQ(reply.data(), "<response><username>\xB0\xA1\xB3\xAA</username></response>");

    // The same record is sent twice: VLT_SendLog makes the key itself, and the two keys must
    // differ. The third call brings its own key, which must go out unchanged.
    EXPECT_EQ(VLT_SendLog("<request type=\"SendUserLog\"/>"), 1);
    EXPECT_EQ(VLT_SendLog("<request type=\"SendUserLog\"/>"), 1);
    EXPECT_EQ(VLT_SendLogWithKey("<request type=\"SendUserLog\"/>", "00112233445566778899aabbccddeeff"), 1);

    struct BadKey
    {
        const char* key;
        const char* name;
    };

    // A key must be exactly 32 hex digits. The last one also has 32 characters, 28 digits plus CR,
    // LF, X and a colon, so only the character check can catch it; a line break in a header value
    // would start a new header.
    for (const BadKey& bad : {BadKey{"00112233445566778899aabbccddeef", "31 digits"},
                              BadKey{"00112233445566778899aabbccddeeff0", "33 digits"},
                              BadKey{"00112233445566778899aabbccddeefg", "not hex"},
                              BadKey{"00112233445566778899aabbccdd\r\nX:", "header break"}}) {
        SCOPED_TRACE(bad.name);
        EXPECT_EQ(VLT_SendLogWithKey("<request type=\"SendUserLog\"/>", bad.key), 0);
    }
    const auto seen = server.seen();
    // One login at index 0 and three logs after it; the four bad keys were refused before anything
    // was sent.
    ASSERT_EQ(seen.size(), 4U);
    std::set<std::string> keys;
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(seen[i].authorization, bearer());
        EXPECT_EQ(seen[i].logKey.size(), 32U);
        EXPECT_EQ(seen[i].logKey.find_first_not_of("0123456789abcdefABCDEF"), std::string::npos);
        keys.insert(seen[i].logKey);
    }
    EXPECT_EQ(keys.size(), 2U) << "each record gets a key of its own";
    EXPECT_EQ(seen[3].logKey, "00112233445566778899aabbccddeeff");

    // A log that cannot be delivered reads as not delivered: low byte 0.
    ASSERT_EQ(VLT_SetServerInfo("127.0.0.1", "/vlt", closedPort()), 1);
    // A plain -1 would fail here, since its low byte is 255 and not 0.
    EXPECT_EQ(VLT_SendLog("<request type=\"SendUserLog\"/>") & 0xFF, 0);
    std::array<char, 256> message{};
    VLT_GetLastMessage(message.data(), static_cast<int>(message.size()));
    EXPECT_STREQ(message.data(),
                 "\xBC\xAD\xB9\xF6\xBF\xA1 \xBF\xAC\xB0\xE1\xC7\xD2 \xBC\xF6 \xBE\xF8\xBD\xC0\xB4\xCF\xB4\xD9.");
    EXPECT_EQ(std::string(message.data()).find(kTestToken), std::string::npos);

    // A disabled user: 99 and an empty reply.
    ASSERT_EQ(VLT_SetServerInfo("127.0.0.1", "/vlt", server.port()), 1);
    // A result other than 0 and 1 is passed through to the caller. The buffer is refilled with 'x'
    // so that a NUL at index 0 proves the call wrote it.
    server.setHandler(answer(99));
    reply.assign(VLT_LOGIN_REPLY_SIZE, 'x');
    EXPECT_EQ(VLT_RequestLoginState(loginRequest().constData(), reply.data()), 99);
    EXPECT_EQ(reply[0], '\0');
}

// The limit is inclusive: 262144 bytes go out, while 262145 are refused in the client with a
// result of 0. That message does not end in " (HTTP 413)", because no server was asked.
TEST_F(ServerRequestsTest, ARequestAboveTheServersLimitIsNotSent)
{
    TestServer server("127.0.0.1", pki.serverCert(), pki.serverKey());
    server.setHandler(answer(1));
    LinkState state;
    const auto client = clientFor(state, server.port());
    const QByteArray atLimit(qsizetype{256} * 1024, 'a');
    const QByteArray overLimit(qsizetype{256} * 1024 + 1, 'a');
    EXPECT_EQ(client->updatePassword(atLimit).result, 1);
    const ServerAnswer refused = client->updatePassword(overLimit);
    EXPECT_EQ(refused.result, 0);
    EXPECT_EQ(refused.message, QStringLiteral("요청이 너무 큽니다."));
    const auto seen = server.seen();
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_EQ(seen[0].body.size(), static_cast<size_t>(atLimit.size()));
}

// A login counts only with a job flag and a first flag of one character each and a token without
// blanks. A result of 1 does not make up for a bad header: the answer becomes 0 and no token is
// kept.
TEST_F(ServerRequestsTest, ALoginWithoutItsHeadersIsRefusedAndKeepsNoSession)
{
    struct Case
    {
        const char* name;
        // Null leaves the header out, while an empty string sends it with an empty value; both
        // must be refused.
        const char* job;
        const char* first;
        const char* session;
    };

    const std::array<Case, 5> cases{{
        {"no session header", "2", "1", nullptr},
        {"no job header", nullptr, "1", "tok"},
        {"job of two characters", "22", "1", "tok"},
        {"empty first flag", "2", "", "tok"},
        {"token with a blank", "2", "1", "to k"},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server("127.0.0.1", pki.serverCert(), pki.serverKey());
        server.setHandler([&c](const httplib::Request&, httplib::Response& response) {
            response.set_header("X-Vlt-Result", "1");
            for (const auto& [name, value] : {std::pair{"X-Vlt-Job", c.job},
                                              std::pair{"X-Vlt-First", c.first},
                                              std::pair{"X-Vlt-Session", c.session}}) {
                if (value != nullptr) {
                    response.set_header(name, value);
                }
            }
            response.set_content("<response/>", "application/xml");
        });
        LinkState state;
        const auto client = clientFor(state, server.port());
        const ServerAnswer got = client->requestUserCert(loginRequest(), VLT_LOGIN_REPLY_SIZE);
        EXPECT_EQ(got.result, 0);
        EXPECT_EQ(got.message, QStringLiteral("서버의 응답이 올바르지 않습니다."));
        EXPECT_FALSE(client->hasSession());
    }
}

// A 401 ends the session in the client, not just the request. The next call still goes out, but
// without Authorization, and answer() gives a token only on a login path, so the client stays
// without one.
TEST_F(ServerRequestsTest, AnUnauthorizedReplyDropsTheSession)
{
    TestServer server("127.0.0.1", pki.serverCert(), pki.serverKey());
    server.setHandler(answer(1));
    LinkState state;
    const auto client = clientFor(state, server.port());
    ASSERT_EQ(client->requestUserCert(loginRequest(), VLT_LOGIN_REPLY_SIZE).result, 1);
    ASSERT_TRUE(client->hasSession());

    server.setHandler([](const httplib::Request&, httplib::Response& response) {
        response.status = 401;
        response.set_content("세션이 만료되었습니다", "text/plain; charset=utf-8");
    });
    const ServerAnswer refused = client->checkPassword(loginRequest());
    EXPECT_EQ(refused.result, 0);
    EXPECT_EQ(refused.message, QStringLiteral("세션이 만료되었습니다 (HTTP 401)"));
    EXPECT_EQ(refused.httpStatus, 401);
    EXPECT_FALSE(client->hasSession());

    server.setHandler(answer(1));
    EXPECT_EQ(client->updatePassword(loginRequest()).result, 1);
    const auto seen = server.seen();
    ASSERT_EQ(seen.size(), 3U);
    EXPECT_EQ(seen[1].authorization, bearer());
    EXPECT_EQ(seen[2].authorization, "");
}

// Four threads share one client and send five requests each. All 20 must succeed and come from a
// single source port, which means that the threads take turns on one open connection. This relies
// on TestServer raising its keep-alive count above 20.
TEST_F(ServerRequestsTest, OneConnectionServesRequestsFromSeveralThreads)
{
    TestServer server("127.0.0.1", pki.serverCert(), pki.serverKey());
    server.setHandler(answer(1));
    LinkState state;
    const auto client = clientFor(state, server.port());
    // One slot for each thread, written by that thread only and read after the joins, so no lock
    // is needed.
    std::array<int, 4> failures{};
    std::vector<std::thread> threads;
    for (size_t t = 0; t < failures.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                if (client->checkPassword(loginRequest()).result != 1) {
                    ++failures.at(t);
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, (std::array<int, 4>{}));
    const auto seen = server.seen();
    ASSERT_EQ(seen.size(), 20U);
    std::set<int> ports;
    for (const auto& request : seen) {
        ports.insert(request.remotePort);
    }
    EXPECT_EQ(ports.size(), 1U) << "the connection is reused";
}

class SessionFileTest : public ServerRequestsTest
{
protected:
    void SetUp() override
    {
        // The override replaces the base version, so the certificate check has to be called
        // explicitly.
        ServerRequestsTest::SetUp();
        ASSERT_TRUE(folder.isValid());
    }

    [[nodiscard]] QString sessionPath() const { return folder.filePath(QStringLiteral("link.session")); }

    QTemporaryDir folder;
};

// Shows the hand-over between two clients through the file alone. The sender gets no address,
// token or trust anchor from the test, yet its log is accepted over TLS, so the file must bring
// all three. Host and base path differ from the clientFor() defaults, which shows that they are
// read back and not assumed.
TEST_F(SessionFileTest, ALoginWritesAPrivateSessionThatAnotherClientTakesOver)
{
    TestServer server("127.0.0.1", pki.serverCert(), pki.serverKey());
    server.setHandler(answer(1));
    LinkState loginState;
    const auto login = clientFor(loginState, server.port(), QStringLiteral("localhost"), QStringLiteral("/base/"));
    login->setSessionFile(sessionPath());
    ASSERT_EQ(login->requestUserCert(loginRequest(), VLT_LOGIN_REPLY_SIZE).result, 1);

    struct stat info = {};
    ASSERT_EQ(::stat(QFile::encodeName(sessionPath()).constData(), &info), 0);
    // The mask also takes in the setuid, setgid and sticky bits, so the mode must be exactly read
    // and write for the owner.
    EXPECT_EQ(info.st_mode & 07777, 0600U);
    EXPECT_EQ(folder.filePath(QStringLiteral("link.session")), sessionPath());
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary left behind";

    // The log sender's side: a state that knows nothing yet.
    LinkState senderState;
    ServerClient sender(senderState);
    QString why;
    ASSERT_TRUE(sender.useSessionFile(sessionPath(), why)) << why.toStdString();
    EXPECT_TRUE(sender.hasSession());
    const auto address = senderState.serverInfo();
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(address->host, QStringLiteral("localhost"));
    EXPECT_EQ(address->serverObject, QStringLiteral("/base/"));
    EXPECT_EQ(address->port, server.port());
    EXPECT_EQ(sender.sendLog("<request type=\"SendSearchLog\"/>", "ffffffffffffffffffffffffffffffff").result, 1);
    const auto seen = server.seen();
    ASSERT_EQ(seen.size(), 2U);
    EXPECT_EQ(seen[1].path, "/base/SendLog");
    EXPECT_EQ(seen[1].authorization, bearer());
}

// The file holds the session token, so it is accepted only if group and others have no rights at
// all: 0400 passes, 0640 does not. Damaged content is refused whole; neither a session nor a
// server address is taken from it, not even from the lines that read well.
TEST_F(SessionFileTest, ASessionFileOthersCouldReadOrThatIsDamagedIsRefused)
{
    const QByteArray good = "vlt-session 1\nhost=127.0.0.1\nobject=/vlt\nport=4443\nca=\ntoken=abc\n";

    struct Case
    {
        QByteArray content;
        const char* name;
        mode_t mode;
        bool accepted;
    };

    const std::array<Case, 8> cases{{
        {good, "private", 0600, true},
        {good, "read-only private", 0400, true},
        {good, "group-readable", 0640, false},
        {good, "world-readable", 0604, false},
        {good, "group-writable", 0620, false},
        {"host=127.0.0.1\nobject=/vlt\nport=4443\ntoken=abc\n", "no header line", 0600, false},
        {"vlt-session 1\nhost=127.0.0.1\nobject=/vlt\nport=4443\n", "no token", 0600, false},
        {"vlt-session 1\nhost=127.0.0.1\nobject=/vlt\nport=99999\ntoken=abc\n", "port out of range", 0600, false},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A file left at mode 0400 by an earlier row could not normally be opened for writing
        // again, so each row starts with a new one. In the first pass there is nothing to remove,
        // and the result is ignored.
        QFile::remove(sessionPath());
        QFile file(sessionPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(c.content), c.content.size());
        file.close();
        ASSERT_EQ(::chmod(QFile::encodeName(sessionPath()).constData(), c.mode), 0);
        LinkState state;
        ServerClient client(state);
        QString why;
        EXPECT_EQ(client.useSessionFile(sessionPath(), why), c.accepted) << why.toStdString();
        EXPECT_EQ(client.hasSession(), c.accepted);
        EXPECT_EQ(state.serverInfo().has_value(), c.accepted);
    }

    // A link to a private file and a missing file are refused too, through the facade as well.
    QFile::remove(sessionPath());
    QFile file(sessionPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(good), good.size());
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(sessionPath()).constData(), 0600), 0);
    const QString link = folder.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(sessionPath(), link));
    EXPECT_EQ(VLT_UseSessionFile(QFile::encodeName(link).constData()), 0);
    EXPECT_EQ(VLT_UseSessionFile(QFile::encodeName(folder.filePath(QStringLiteral("none"))).constData()), 0);
    // The same file is accepted under its own path, so it was the link that was refused above and
    // not the content.
    EXPECT_EQ(VLT_UseSessionFile(QFile::encodeName(sessionPath()).constData()), 1);
}

// An absent file, an empty path and a null pointer each give 0, so a caller learns at once that no
// authority was set.
TEST_F(ServerRequestsTest, ATrustAnchorMustBeReadable)
{
    EXPECT_EQ(VLT_SetTrustAnchor("/nonexistent/ca.pem"), 0);
    EXPECT_EQ(VLT_SetTrustAnchor(""), 0);
    EXPECT_EQ(VLT_SetTrustAnchor(nullptr), 0);
    EXPECT_EQ(VLT_SetTrustAnchor(QFile::encodeName(pki.caFile()).constData()), 1);
}

}  // namespace
