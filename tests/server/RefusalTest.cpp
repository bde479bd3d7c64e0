// What the server refuses, and with which status: one table.

#include "ServerFixture.h"
#include "vlt/server/Pki.h"
#include "vlt/server/Tokens.h"

namespace vlt::server::test {
namespace {

// Sends requests the server must turn down and checks the HTTP status of each. RefusalTable keeps
// them as rows: the loop turns a row's Token value into an Authorization header, using sessions
// opened before it, adds the log key if there is one and posts the body untouched. Afterwards the
// store must hold no user log. The other two tests fail earlier, at the connection: one client
// trusts a different authority, the other speaks plain HTTP to the TLS port.
class RefusalTest : public ServerFixture
{};

// Says which Authorization header a row sends. The switch in RefusalTable builds it, so a new
// value needs a case there.
enum class Token
{
    // Sends no Authorization header at all.
    None,
    Own,       // a live session of kUser
    Other,     // a live session of kOtherUser
    Unknown,   // well-formed, never issued
    Garbled,   // not a token at all
    Expired,   // issued, idle for two days
    NoScheme,  // the token without "Bearer "
};

// UnixTime counts seconds: 24 * 60 * 60 = 86400.
constexpr std::int64_t kDay = 86400;
// Has the accepted form of 32 hex digits, so rows using it cannot fail because of their key.
constexpr const char* kGoodKey = "abcdefabcdefabcdefabcdefabcdef01";

// Builds a valid log request with empty data in which only the ids vary. They are inserted
// unescaped, so they must not contain markup characters.
std::string userLogFor(const std::string& company, const std::string& user)
{
    return "<request type=\"SendUserLog\"><COMPANYID>" + company + "</COMPANYID><USERID>" + user
           + "</USERID><LOGTYPE>0</LOGTYPE><LOGDATA></LOGDATA></request>";
}

TEST_F(RefusalTest, RefusalTable)
{
    // The sessions belong to different users, so neither login takes over the other.
    const std::string own = login(kUser, kPassword);
    const std::string otherLive = login(kOtherUser, kOtherPassword);
    const UnixTime t = now();
    // A second session of kUser, idle for two days; the live one stays.
    const std::string expired = seedSession(kUser, t - 3 * kDay, t - 2 * kDay, 0, false);

    // Fully valid for kUser: rows that send it fail only through their token or log key.
    const std::string ownLog = userLogFor(kCompany, kUser);

    struct Case
    {
        std::string what;
        std::string path;
        std::string body;  // sent as is (already CP949 or plain ASCII)
        // With nullptr the X-Vlt-Log-Key header is left out, which differs from sending a bad one.
        const char* logKey;
        Token token;
        int status;
    };

    // 300 * 1024 = 307200 letters inside well-formed XML, so only the size can be at fault.
    const std::string oversized =
        "<request type=\"SendUserLog\"><LOGDATA>" + std::string(std::size_t{300} * 1024, 'A') + "</LOGDATA></request>";
    // Each row is meant to have one thing wrong. Rows for /SendLog carry a live token and a good
    // key unless one of these is the subject, so the status can be traced to the defect. Broken
    // requests expect 400, too large ones 413, missing or dead sessions 401, and a live session
    // naming someone else's ids 403.
    const std::vector<Case> cases = {
        {"malformed XML", "/SendLog", "<request type=\"SendUserLog\"><USERID>x</request>", kGoodKey, Token::Own, 400},
        {"not XML", "/UserLogin", "COMPANYID=C0001&USERID=tester01", nullptr, Token::None, 400},
        {"empty body", "/UserLogin", "", nullptr, Token::None, 400},
        {"not CP949",
         "/UserLogin",
         "<request type=\"UserLogin\"><USERID>\x80\xff</USERID></request>",
         nullptr,
         Token::None,
         400},
        {"DOCTYPE",
         "/LoginStatus",
         "<!DOCTYPE request [<!ENTITY x \"y\">]><request type=\"LoginStatus\"><USERID>&x;</USERID></request>",
         nullptr,
         Token::None,
         400},
        {"root not request", "/UserLogin", "<response type=\"UserLogin\"/>", nullptr, Token::None, 400},
        {"type of another section", "/UserLogin", "<request type=\"LoginStatus\"/>", nullptr, Token::None, 400},
        {"no type", "/CheckCompany", "<request><COMPANYID>C0001</COMPANYID></request>", nullptr, Token::None, 400},
        {"unknown log type", "/SendLog", "<request type=\"SendDropTable\"/>", kGoodKey, Token::Own, 400},
        {"unknown section", "/job/command.asp/DropTables", "<request type=\"DropTables\"/>", nullptr, Token::Own, 400},
        {"section in another case", "/userlogin", "<request type=\"UserLogin\"/>", nullptr, Token::None, 400},
        {"no section", "/", "<request type=\"UserLogin\"/>", nullptr, Token::None, 400},
        {"oversized", "/SendLog", oversized, kGoodKey, Token::Own, 413},
        {"no token", "/SendLog", ownLog, kGoodKey, Token::None, 401},
        {"unknown token", "/SendLog", ownLog, kGoodKey, Token::Unknown, 401},
        {"garbled token", "/SendLog", ownLog, kGoodKey, Token::Garbled, 401},
        {"token without scheme", "/SendLog", ownLog, kGoodKey, Token::NoScheme, 401},
        {"expired token", "/SendLog", ownLog, kGoodKey, Token::Expired, 401},
        {"no token for a check", "/CheckPassword", loginBody(kUser, kPassword, "value"), nullptr, Token::None, 401},
        {"another user's id", "/SendLog", ownLog, kGoodKey, Token::Other, 403},
        {"another company", "/SendLog", userLogFor("C0002", kUser), kGoodKey, Token::Own, 403},
        {"check of another user",
         "/CheckPassword",
         loginBody(kOtherUser, kOtherPassword, "value"),
         nullptr,
         Token::Own,
         403},
        {"no log key", "/SendLog", ownLog, nullptr, Token::Own, 400},
        {"short log key", "/SendLog", ownLog, "abc123", Token::Own, 400},
        {"log key not hex", "/SendLog", ownLog, "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz", Token::Own, 400},
        {"log key with SQL", "/SendLog", ownLog, "0'; DROP TABLE users; --00000000", Token::Own, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        httplib::Headers headers;
        switch (c.token) {
        case Token::None:
            break;
        case Token::Own:
            headers.emplace("Authorization", "Bearer " + own);
            break;
        case Token::Other:
            headers.emplace("Authorization", "Bearer " + otherLive);
            break;
        case Token::Unknown:
            // Made here and never stored, so its form is right but the server has no session for
            // it.
            headers.emplace("Authorization", "Bearer " + newSessionToken());
            break;
        case Token::Garbled:
            headers.emplace("Authorization", "Bearer ' OR 1=1 --");
            break;
        case Token::Expired:
            // Unlike the unknown token, this one is in the store; its age is what rules it out.
            headers.emplace("Authorization", "Bearer " + expired);
            break;
        case Token::NoScheme:
            // The token itself is live, so the 401 shows that the "Bearer " scheme is required.
            headers.emplace("Authorization", own);
            break;
        }
        if (c.logKey != nullptr) {
            headers.emplace("X-Vlt-Log-Key", c.logKey);
        }
        const auto reply = postRaw(c.path, c.body, headers);
        ASSERT_TRUE(reply) << httplib::to_string(reply.error());
        EXPECT_EQ(reply->status, c.status);
        // X-Vlt-Result belongs to requests that were processed; a client can tell a refusal by its
        // absence.
        EXPECT_FALSE(reply->has_header("X-Vlt-Result"));
        EXPECT_FALSE(reply->body.empty());  // a short text says why
    }
    // Nothing of the refused requests was stored.
    const auto counts = m_store->countLogs();
    ASSERT_TRUE(counts);
    // Many rows send ownLog, so a single one stored before its check would make this count
    // positive.
    EXPECT_EQ(counts->userLogs, 0);
}

TEST_F(RefusalTest, AClientPinnedToAnotherAuthorityRefusesTheServer)
{
    const std::filesystem::path otherDir = m_dir / "other";
    // The second authority issues a certificate for the same local names, but the server keeps its
    // own. Only the issuer differs for the client, not the host name.
    ASSERT_TRUE(createDeploymentPki({otherDir, {"localhost", "127.0.0.1"}, false}));
    httplib::SSLClient client("127.0.0.1", m_port);
    client.set_ca_cert_path((otherDir / kClientCaFile).string());
    client.enable_server_certificate_verification(true);
    const auto reply = client.Post("/LoginStatus", toCp949(loginStatusBody(kUser)), "application/xml");
    EXPECT_FALSE(reply);
    // The exact error matters: a server that is down would also give no reply, but for another
    // reason.
    EXPECT_EQ(reply.error(), httplib::Error::SSLServerVerification);
}

TEST_F(RefusalTest, PlainHttpGetsNoAnswer)
{
    httplib::Client plain("127.0.0.1", m_port);
    // Limits the wait to five seconds if the server keeps the connection open without answering.
    plain.set_read_timeout(5);
    const auto reply = plain.Post("/LoginStatus", toCp949(loginStatusBody(kUser)), "application/xml");
    // Either no reply or an error status will do; only a normal answer over plain HTTP is a
    // failure.
    EXPECT_TRUE(!reply || reply->status != 200);
}

}  // namespace
}  // namespace vlt::server::test
