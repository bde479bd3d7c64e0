/*
 * Drives the exported host-information functions as a client program would, against a local TLS
 * server with its own test certificates. logIn goes through the link library first, because the
 * schedule and PC report calls use the login kept there. Failures are read back with
 * tsy_GetLastError, whose text is CP949. The screen saver tests need no server: they put a fake
 * gsettings on PATH and compare the calls it logged. Login, last error and environment variables
 * outlive a single call, so the order of steps matters throughout.
 */
#include "vlt/hostinfo/VltHostInfo.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "ServerTestSupport.h"
#include "vlt/core/AnsiCodec.h"
#include "vlt/link/VltLink.h"

namespace {

using vlt::link::test::answer;
using vlt::link::test::TestPki;
using vlt::link::test::TestServer;

// "서버에 로그인되어 있지 않습니다." in CP949.
const char* const kNotLoggedIn = "\xBC\xAD\xB9\xF6\xBF\xA1 \xB7\xCE\xB1\xD7\xC0\xCE\xB5\xC7\xBE\xEE \xC0\xD6\xC1\xF6 "
                                 "\xBE\xCA\xBD\xC0\xB4\xCF\xB4\xD9.";
// "서버의 응답이 너무 커서 받을 수 없습니다." in CP949.
const char* const kTooLarge = "\xBC\xAD\xB9\xF6\xC0\xC7 \xC0\xC0\xB4\xE4\xC0\xCC \xB3\xCA\xB9\xAB \xC4\xBF\xBC\xAD "
                              "\xB9\xDE\xC0\xBB \xBC\xF6 \xBE\xF8\xBD\xC0\xB4\xCF\xB4\xD9.";

std::string lastError()
{
    // Filled with 'x' so that a missing terminator shows up: a zero-filled buffer would look
    // terminated whatever the function wrote.
    std::vector<char> buffer(VLT_HOSTINFO_BUFFER_SIZE, 'x');
    tsy_GetLastError(buffer.data());
    EXPECT_NE(std::memchr(buffer.data(), '\0', buffer.size()), nullptr);
    return buffer.data();
}

// Logs the process in at `server` through the link library's functions.
void logIn(const TestPki& pki, TestServer& server)
{
    // The server has to answer before the login request is sent, and its address and trust anchor
    // must be set by then too. A failed ASSERT leaves only this helper, not the calling test. The
    // login itself is recorded by the server as its first request.
    server.setHandler(answer(1));
    ASSERT_EQ(VLT_SetServerInfo("127.0.0.1", "/vlt", server.port()), 1);
    ASSERT_EQ(VLT_SetTrustAnchor(QFile::encodeName(pki.caFile()).constData()), 1);
    std::array<char, VLT_FLAG_BUFFER_SIZE> job{};
    std::array<char, VLT_FLAG_BUFFER_SIZE> first{};
    std::vector<char> reply(VLT_LOGIN_REPLY_SIZE, '\0');
    ASSERT_EQ(VLT_RequestUserCert("<request type=\"UserLogin\"><COMPANYID>C01</COMPANYID><USERID>u1</USERID>"
                                  "<PASSWORD>pw-Test-1</PASSWORD></request>",
                                  "u1",
                                  job.data(),
                                  first.data(),
                                  reply.data()),
              1);
}

TEST(VltHostInfoTest, TheScheduleFillsTheBufferOrLeavesItEmptyWithTheReason)
{
    TestPki pki;
    ASSERT_TRUE(pki.ok());
    EXPECT_EQ(VLTSrvComm7(nullptr), 0);

    // Before any login the request is not even sent.
    std::vector<char> buffer(VLT_HOSTINFO_BUFFER_SIZE, 'x');
    // Holds only while nothing in this process has logged in, so this check has to come before
    // logIn. The 'x' filling proves that the refused call empties the buffer itself.
    EXPECT_EQ(VLTSrvComm7(buffer.data()), 0);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(lastError(), kNotLoggedIn);

    TestServer server("127.0.0.1", pki.serverCert(), pki.serverKey());
    logIn(pki, server);

    struct Case
    {
        const char* name;
        std::string body;
        const char* buffer;  // what the caller gets
        const char* reason;  // tsy_GetLastError afterwards
        int result;
    };

    // The server sends UTF-8 and the caller receives CP949. A body of exactly
    // VLT_HOSTINFO_BUFFER_SIZE bytes is already one too many, because the terminating NUL needs a
    // place; it is refused whole, not cut short.
    const std::array<Case, 2> cases{{
        // "관리자" is B0 FC B8 AE C0 DA in CP949.
        {"a reply",
         "<response><policylist/><by>관리자</by></response>",
         "<response><policylist/><by>\xB0\xFC\xB8\xAE\xC0\xDA</by></response>",
         kTooLarge,
         1},
        {"one byte too large", std::string(VLT_HOSTINFO_BUFFER_SIZE, 'a'), "", kTooLarge, 0},
    }};
    // The first case keeps the reason of a refusal before it: success leaves it alone.
    server.setHandler(answer(1, std::string(VLT_HOSTINFO_BUFFER_SIZE, 'a')));
    // Sets the last error to kTooLarge on purpose. Without this step the first case would still
    // find kNotLoggedIn from the start of the test.
    ASSERT_EQ(VLTSrvComm7(buffer.data()), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.setHandler(answer(1, c.body));
        // Wipes out the previous reply, so that text left over from one case cannot pass as the
        // result of the next.
        std::fill(buffer.begin(), buffer.end(), 'x');
        EXPECT_EQ(VLTSrvComm7(buffer.data()), c.result);
        EXPECT_STREQ(buffer.data(), c.buffer);
        EXPECT_EQ(lastError(), c.reason);
    }
    EXPECT_EQ(server.seen().back().path, "/vlt/Schedule");

    server.setHandler([](const httplib::Request&, httplib::Response& response) {
        response.status = 401;
        response.set_content("expired", "text/plain");
    });
    // The reason is the server's text with the HTTP status added. A 401 also ends the login: the
    // second call meets the same handler but reports kNotLoggedIn, so it was refused before
    // reaching the server.
    EXPECT_EQ(VLTSrvComm7(buffer.data()), 0);
    EXPECT_EQ(lastError(), "expired (HTTP 401)");
    EXPECT_EQ(VLTSrvComm7(buffer.data()), 0);
    EXPECT_EQ(lastError(), kNotLoggedIn);
}

TEST(VltHostInfoTest, ThePcReportReachesTheServerAndARefusalIsKept)
{
    TestPki pki;
    ASSERT_TRUE(pki.ok());
    TestServer server("127.0.0.1", pki.serverCert(), pki.serverKey());
    logIn(pki, server);

    server.setHandler([](const httplib::Request&, httplib::Response& response) {
        response.status = 400;
        response.set_content("CPUCOUNT is not a number", "text/plain");
    });
    // The outcome is taken from the last error alone. The 400 answer makes the call fail after the
    // report was sent, so one request tests both the body and the kept reason.
    VLTSvrPCInfo();
    EXPECT_EQ(lastError(), "CPUCOUNT is not a number (HTTP 400)");

    const auto seen = server.seen();
    // The login is request 0 and the report request 1. Asserted because seen[1] is read next.
    ASSERT_EQ(seen.size(), 2U);
    EXPECT_EQ(seen[1].path, "/vlt/PCInfo");
    const std::string& body = seen[1].body;
    // Company and user are those given at login; no argument here supplies them. For the machine's
    // own facts only the opening tags are checked, since their values differ from one machine to
    // another.
    for (const char* element : {"<COMPANYID>C01</COMPANYID>",
                                "<USERID>u1</USERID>",
                                "<HOSTNAME>",
                                "<OSNAME>",
                                "<KERNEL>",
                                "<CPUCOUNT>",
                                "<MEMORYMB>",
                                "<DISKS>"}) {
        EXPECT_NE(body.find(element), std::string::npos) << element << " in " << body;
    }
    EXPECT_EQ(body.find("<CPUCOUNT>0</CPUCOUNT>"), std::string::npos) << body;
}

TEST(VltHostInfoTest, ThePasswordRulesAreLeftToTheMachinesAdministrator)
{
    // The two numbers return in the message as the minimum length and the days between changes.
    // The message says the policy was not applied because it needs administrator rights.
    VLTSvrOSAcc(9, 90);
    EXPECT_EQ(
        vlt::ansi::toUnicode(QByteArray::fromStdString(lastError())),
        QStringLiteral("PC 비밀번호 정책(최소 9자, 변경 주기 90일)은 관리자 권한이 필요하여 적용하지 않았습니다."));
}

// A stand-in for gsettings on PATH that logs its arguments and answers "writable" as told.
class ScreenSaverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The real user's settings must stay untouched: the tests run with a scratch HOME.
        const passwd* user = ::getpwuid(::getuid());
        ASSERT_NE(user, nullptr);
        ASSERT_NE(QDir(qEnvironmentVariable("HOME")).canonicalPath(),
                  QDir(QString::fromLocal8Bit(user->pw_dir)).canonicalPath())
            << "run the tests with HOME pointing at a scratch folder";
        ASSERT_TRUE(m_tools.isValid());
        ASSERT_TRUE(m_empty.isValid());
        m_path = qgetenv("PATH");
        QFile script(m_tools.filePath(QStringLiteral("gsettings")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Each call becomes one log line with a bar after every argument, so argument boundaries
        // stay visible. An empty FAKE_GSETTINGS_WRITABLE makes "writable" fail as it would for a
        // missing schema. The script names its shell by full path and uses shell built-ins, since
        // PATH holds only its own folder while it runs.
        script.write("#!/bin/sh\n"
                     "printf '%s|' \"$@\" >> \"$FAKE_GSETTINGS_LOG\"\n"
                     "printf '\\n' >> \"$FAKE_GSETTINGS_LOG\"\n"
                     "if [ \"$1\" = writable ]; then\n"
                     "  [ -n \"$FAKE_GSETTINGS_WRITABLE\" ] || { echo 'No such schema' >&2; exit 1; }\n"
                     "  echo \"$FAKE_GSETTINGS_WRITABLE\"\n"
                     "fi\n");
        script.close();
        ASSERT_TRUE(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        qputenv("FAKE_GSETTINGS_LOG", QFile::encodeName(log()));
    }

    void TearDown() override
    {
        // The environment belongs to the whole process, so changes left behind would reach later
        // tests.
        qputenv("PATH", m_path);
        qunsetenv("FAKE_GSETTINGS_LOG");
        qunsetenv("FAKE_GSETTINGS_WRITABLE");
    }

    [[nodiscard]] QString log() const { return m_tools.filePath(QStringLiteral("calls.log")); }

    QTemporaryDir m_tools;
    QTemporaryDir m_empty;
    QByteArray m_path;
};

TEST_F(ScreenSaverTest, TheWaitingTimeIsSetOnlyWhereTheSessionHasTheSetting)
{
    const QByteArray writable = "writable|org.gnome.desktop.session|idle-delay|\n";

    struct Case
    {
        const char* name;
        const char* answer;  // what "writable" prints; empty: the schema is missing
        QByteArray calls;
        int minutes;
        bool onPath;
    };

    // Minutes become seconds: 10 gives 600. 71582789 minutes would be 4294967340 seconds, just
    // above the 32-bit unsigned maximum, and is held at 4294967295. "set" is called only after
    // "writable" answered true, and zero minutes starts no process at all.
    const std::array<Case, 6> cases{{
        {"settable", "true", writable + "set|org.gnome.desktop.session|idle-delay|600|\n", 10, true},
        {"beyond the setting's range",
         "true",
         writable + "set|org.gnome.desktop.session|idle-delay|4294967295|\n",
         71582789,
         true},
        {"locked down", "false", writable, 10, true},
        {"no such schema", "", writable, 10, true},
        {"no waiting time", "true", "", 0, true},
        {"no gsettings", "true", "", 10, false},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The script appends, so calls of the previous case would otherwise be counted again.
        QFile::remove(log());
        qputenv("PATH", QFile::encodeName(c.onPath ? m_tools.path() : m_empty.path()));
        qputenv("FAKE_GSETTINGS_WRITABLE", c.answer);
        VLTSvrScreens(c.minutes);
        QFile calls(log());
        // A log that cannot be opened means the script never ran, which the last two cases expect.
        EXPECT_EQ(calls.open(QIODevice::ReadOnly) ? calls.readAll() : QByteArray(), c.calls);
    }
}

}  // namespace
