// The session requests of the host-information module: the scan schedule and the PC report.

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include <QXmlStreamReader>

#include <gtest/gtest.h>
#include <iconv.h>

#include "ServerTestSupport.h"
#include "vlt/link/LinkState.h"
#include "vlt/link/ServerTransport.h"
#include "vlt/link/VltLink.h"

namespace {

using vlt::link::LinkState;
using vlt::link::PcReport;
using vlt::link::ServerAnswer;
using vlt::link::ServerClient;
using vlt::link::ServerInfo;
using vlt::link::test::answer;
using vlt::link::test::kTestToken;
using vlt::link::test::TestPki;
using vlt::link::test::TestServer;

// A login request as the client fills it: CP949, the user "홍길동" escaped as the template
// filling does with "&".
QByteArray loginRequest()
{
    // The user name is spelled as CP949 bytes, two for each of its three syllables, because the
    // Hangul literals elsewhere here are UTF-8. A hex escape runs on as long as hex digits follow;
    // the last one ends at "<". The escaped company id must come back from later requests as C&01.
    return QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"euc-kr\"?><request type=\"UserLogin\"><COMPANYID>C&amp;01</COMPANYID>"
        "<USERID>\xC8\xAB\xB1\xE6\xB5\xBF</USERID><PASSWORD>pw-Test-1</PASSWORD></request>");
}

// CP949 to UTF-8 through the C library's converter.
std::string fromCp949(const std::string& bytes)
{
    // Converts the whole input in one call. The user name's 6 bytes get a buffer of 19, fill 9 of
    // them and leave 10, so the result is cut to 9.
    iconv_t converter = iconv_open("UTF-8", "CP949");
    // iconv_open reports failure as -1 cast to its handle type, not as null.
    if (reinterpret_cast<intptr_t>(converter) == -1) {
        ADD_FAILURE() << "no CP949 converter";
        return {};
    }
    // iconv takes a pointer to non-const input, so it works on a copy.
    std::string input = bytes;
    // A CP949 character of one byte stays within three bytes of UTF-8, and one of two bytes
    // becomes three, so three times the input is always enough. The extra byte keeps the buffer
    // from being empty.
    std::string output(input.size() * 3 + 1, '\0');
    char* in = input.data();
    char* out = output.data();
    size_t inLeft = input.size();
    size_t outLeft = output.size();
    // On bad input the failure is recorded, but the converter is still closed and the part
    // converted so far is returned, which helps in reading the test's output.
    if (iconv(converter, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1)) {
        ADD_FAILURE() << "not CP949: " << bytes;
    }
    iconv_close(converter);
    output.resize(output.size() - outLeft);
    return output;
}

// The elements of a request body as a server reads it: CP949 decoded, the declaration ignored.
std::map<std::string, std::string> parsedElements(const std::string& body, std::string& rootType)
{
    std::string text = fromCp949(body);
    if (text.rfind("<?xml", 0) == 0) {
        text.erase(0, text.find("?>") + 2);
    }
    // Keyed by name, so the order of the elements is not checked, and a repeated name would keep
    // its last text.
    std::map<std::string, std::string> elements;
    QXmlStreamReader reader(QString::fromStdString(text));
    if (reader.readNextStartElement()) {
        rootType = reader.attributes().value(QStringLiteral("type")).toString().toStdString();
        // readElementText stops at the child's end tag, so the next call finds its sibling; at the
        // root's end tag it returns false and the loop stops.
        while (reader.readNextStartElement()) {
            const std::string name = reader.name().toString().toStdString();
            elements[name] = reader.readElementText().toStdString();
        }
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString() << " in " << text;
    return elements;
}

class ScheduleRequestsTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so no server is started with unusable
    // certificates.
    void SetUp() override { ASSERT_TRUE(pki.ok()); }

    std::unique_ptr<ServerClient> clientFor(LinkState& state, int port) { return trustingClient(state, pki, port); }

    TestPki pki;
};

// Each case has its own server and link state, logs in if it says so, then asks for the schedule
// with room for 40961 bytes: 40960 of reply and the closing NUL.
TEST_F(ScheduleRequestsTest, TheScheduleComesWholeOrNotAtAllAndOnlyWithinASession)
{
    struct Case
    {
        const char* name;
        TestServer::Handler handler;
        QString message;      // the reason of a refusal
        int replyLength = 0;  // bytes of the reply kept; 0 refused
        int result = 0;
        bool login = true;
        bool sent = true;  // the request reached the server
    };

    const std::array<Case, 5> cases{{
        {"the reply fits with its NUL", answer(1, std::string(40960, 's')), {}, 40960, 1},
        {"one byte too large",
         answer(1, std::string(40961, 's')),
         QStringLiteral("서버의 응답이 너무 커서 받을 수 없습니다."),
         0,
         0},
        // "가" is two bytes in CP949 and three in UTF-8: the limit is on what the caller gets.
        {"Hangul one character too large",
         answer(1,
                [] {
                    std::string text;
                    // 20480 of these would be exactly 40960 bytes in CP949 and fit; one more makes
                    // 40962.
                    for (int i = 0; i < 20481; ++i) {
                        text += "가";
                    }
                    return text;
                }()),
         QStringLiteral("서버의 응답이 너무 커서 받을 수 없습니다."),
         0,
         0},
        {"not logged in",
         answer(1, "<response><policylist/></response>"),
         QStringLiteral("서버에 로그인되어 있지 않습니다."),
         0,
         0,
         false,
         false},
        {"the session expired",
         [](const httplib::Request&, httplib::Response& response) {
             // The expected message is the body's text with the HTTP status added after it.
             response.status = 401;
             response.set_content("세션이 만료되었습니다", "text/plain; charset=utf-8");
         },
         QStringLiteral("세션이 만료되었습니다 (HTTP 401)"),
         0,
         0},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server("127.0.0.1", pki.serverCert(), pki.serverKey());
        server.setHandler(answer(1));
        // Declared before the client made from it, so it is destroyed after the client. A new one
        // for each case keeps a login from carrying over.
        LinkState state;
        const auto client = clientFor(state, server.port());
        if (c.login) {
            ASSERT_EQ(client->requestUserCert(loginRequest(), VLT_LOGIN_REPLY_SIZE).result, 1);
        }
        // Set only after the login, which would otherwise be answered with the case's own reply or
        // error.
        server.setHandler(c.handler);
        const ServerAnswer got = client->schedule(40961);
        EXPECT_EQ(got.result, c.result);
        EXPECT_EQ(got.reply.size(), c.replyLength);
        EXPECT_EQ(got.message, c.message);

        const auto seen = server.seen();
        // One request for the login and one for the schedule. The case without a login expects
        // none at all, which shows that the client refuses by itself.
        ASSERT_EQ(seen.size(), (c.login ? 1U : 0U) + (c.sent ? 1U : 0U));
        if (c.sent) {
            EXPECT_EQ(seen.back().path, "/vlt/Schedule");
            EXPECT_EQ(seen.back().authorization, std::string("Bearer ") + kTestToken);
            std::string type;
            const auto elements = parsedElements(seen.back().body, type);
            EXPECT_EQ(type, "Schedule");
            // The whole map is compared, so an extra element, such as the password from the login,
            // would fail. An id escaped twice would arrive as C&amp;01.
            EXPECT_EQ(elements, (std::map<std::string, std::string>{{"COMPANYID", "C&01"}, {"USERID", "홍길동"}}));
        }
    }
}

// A 401 has to end the session in the client as well: the second call must give the same message
// as if there had never been a login.
TEST_F(ScheduleRequestsTest, AnExpiredSessionStopsTheNextScheduleBeforeItIsSent)
{
    TestServer server("127.0.0.1", pki.serverCert(), pki.serverKey());
    server.setHandler(answer(1));
    LinkState state;
    const auto client = clientFor(state, server.port());
    ASSERT_EQ(client->requestUserCert(loginRequest(), VLT_LOGIN_REPLY_SIZE).result, 1);
    server.setHandler([](const httplib::Request&, httplib::Response& response) { response.status = 401; });
    EXPECT_EQ(client->schedule(40961).result, 0);
    EXPECT_EQ(client->schedule(40961).message, QStringLiteral("서버에 로그인되어 있지 않습니다."));
    // The login and the first schedule; the second schedule must not add a third.
    EXPECT_EQ(server.seen().size(), 2U);
}

TEST_F(ScheduleRequestsTest, ThePcReportArrivesAsTheServerParsesIt)
{
    TestServer server("127.0.0.1", pki.serverCert(), pki.serverKey());
    server.setHandler(answer(1));
    LinkState state;
    const auto client = clientFor(state, server.port());

    PcReport report;
    report.clientId = QStringLiteral("0A-1B-2C-3D-4E-5F");
    report.hostName = QStringLiteral("desk<1>&\"two\"");
    report.ipAddress = QStringLiteral("192.0.2.7");
    // "]]>" may not stand unescaped in XML text and would also end a CDATA section early, so this
    // value fails unless it is escaped properly.
    report.osName = QStringLiteral("Test Linux 1 ]]> <![CDATA[x]]>");
    report.kernel = QStringLiteral("6.1.0-test");
    // The escape ends before "X", which is no hex digit, so this is one control character followed
    // by a letter. The "&amp;" is meant literally: it must arrive as those five characters, not as
    // "&".
    report.cpu = QStringLiteral("Model\x01X &amp; 개발");
    report.cpuCount = 4;
    report.memoryMb = 15936;
    report.disks = QStringLiteral("/:100:50;/mnt/자료:2000:1000");

    // Without a login nothing is sent.
    const ServerAnswer early = client->reportPc(report);
    EXPECT_EQ(early.result, 0);
    EXPECT_EQ(early.message, QStringLiteral("서버에 로그인되어 있지 않습니다."));
    EXPECT_TRUE(server.seen().empty());

    ASSERT_EQ(client->requestUserCert(loginRequest(), VLT_LOGIN_REPLY_SIZE).result, 1);
    const ServerAnswer sent = client->reportPc(report);
    EXPECT_EQ(sent.result, 1) << sent.message.toStdString();

    const auto seen = server.seen();
    // The login and one report; the attempt before the login left no request.
    ASSERT_EQ(seen.size(), 2U);
    EXPECT_EQ(seen[1].path, "/vlt/PCInfo");
    EXPECT_EQ(seen[1].authorization, std::string("Bearer ") + kTestToken);
    std::string type;
    const auto elements = parsedElements(seen[1].body, type);
    EXPECT_EQ(type, "PCInfo");
    const std::map<std::string, std::string> expected{
        {"COMPANYID", "C&01"},
        {"USERID", "홍길동"},
        {"CLIENTID", "0A-1B-2C-3D-4E-5F"},
        {"HOSTNAME", "desk<1>&\"two\""},
        {"IPADDRESS", "192.0.2.7"},
        {"OSNAME", "Test Linux 1 ]]> <![CDATA[x]]>"},
        {"KERNEL", "6.1.0-test"},
        // A control character cannot travel in XML: it arrives as a blank.
        {"CPU", "Model X &amp; 개발"},
        {"CPUCOUNT", "4"},
        {"MEMORYMB", "15936"},
        {"DISKS", "/:100:50;/mnt/자료:2000:1000"},
    };
    EXPECT_EQ(elements, expected);

    // A refusal by the server itself: its words must reach the caller unchanged, with no HTTP
    // status added.
    server.setHandler(answer(0, "보고를 받지 않았습니다"));
    const ServerAnswer refused = client->reportPc(report);
    EXPECT_EQ(refused.result, 0);
    EXPECT_EQ(refused.message, QStringLiteral("보고를 받지 않았습니다"));
}

}  // namespace
