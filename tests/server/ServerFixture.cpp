/*
 * Runs a real HTTPS server on a store of its own for each test and gives the tests the means to
 * talk to it. SetUp works in steps that build on each other: certificates, store, rows, server,
 * and last the thread that serves. Tests write requests as UTF-8; post() turns them into CP949 and
 * adds the session and key headers, and postRaw() sends the bytes over a new TLS connection. A
 * session comes either from login(), through the server, or from seedSession(), which writes to
 * the same store the server uses. The free functions at the end pick single values out of replies.
 */
#include "ServerFixture.h"

#include <chrono>
#include <random>

#include <iconv.h>

#include "vlt/server/Password.h"
#include "vlt/server/Pki.h"
#include "vlt/server/Tokens.h"

namespace vlt::server::test {

// Reports trouble as non-fatal test failures, so the caller goes on with an empty or partly
// converted string.
std::string toCp949(const std::string& utf8)
{
    const iconv_t cd = ::iconv_open("CP949", "UTF-8");
    // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open reports failure as (iconv_t)-1.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "no CP949 converter";
        return {};
    }
    // CP949 takes at most two bytes for a character and UTF-8 at least one, so twice the input
    // length is enough. A single Korean syllable of three bytes gets 10 bytes of room and uses 2.
    std::string out(utf8.size() * 2 + 4, '\0');
    // iconv takes a pointer to non-const input although it only reads the text.
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    const std::size_t done = ::iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    ::iconv_close(cd);
    EXPECT_NE(done, static_cast<std::size_t>(-1)) << "not convertible to CP949";
    // iconv lowers outLeft by what it writes, so the difference is the length of the result: 10 -
    // 8 = 2 for that one syllable.
    out.resize(out.size() - outLeft);
    return out;
}

// Whole seconds, so tests can make older times by plain subtraction, such as now() - 600 for ten
// minutes ago.
UnixTime ServerFixture::now()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A failed ASSERT leaves this method at once. gtest then skips the test body but still calls
// TearDown, which has to cope with a half-built fixture.
void ServerFixture::SetUp()
{
    std::random_device random;
    // The random suffix keeps test processes that run side by side out of each other's folders.
    m_dir = std::filesystem::temp_directory_path() / ("vlt-server-test-" + std::to_string(random()));
    std::filesystem::create_directories(m_dir);
    const auto pki = createDeploymentPki({m_dir, {"localhost", "127.0.0.1"}, false});
    ASSERT_TRUE(pki) << pki.error();

    auto store = openStore("sqlite:" + (m_dir / "server.db").string());
    ASSERT_TRUE(store) << store.error().detail;
    m_store = std::move(*store);
    ASSERT_TRUE(m_store->addCompany({kCompany, kCompanyName}));
    ASSERT_TRUE(m_store->addDepartment({kCompany, kDept, kDeptName}));
    Policy policy;
    policy.company = kCompany;
    policy.name = "default";
    policy.forcedterminationflag = "1";
    policy.forcedterminationpwd = hashPassword(kExitPassword).value();
    // The password tests depend on this nine: they expect "Abcd1234", with eight characters, to be
    // refused. kPassword and kOtherPassword have exactly nine.
    policy.systempasswordminlength = "9";
    policy.jobprocessingtype = "2";
    policy.exclusionsearchfolders = "/tmp;/var/tmp";
    ASSERT_TRUE(m_store->putPolicy(policy));
    for (const auto& [id, password, status] : {std::tuple{kUser, kPassword, UserStatus::Active},
                                               std::tuple{kOtherUser, kOtherPassword, UserStatus::Active},
                                               std::tuple{kDisabledUser, kPassword, UserStatus::Disabled}}) {
        User user;
        user.company = kCompany;
        user.userId = id;
        // Comparing through std::string compares the text; two const char pointers would be
        // compared by address.
        user.name = id == std::string(kUser) ? kUserName : "박시험";
        user.deptCode = kDept;
        user.userType = "1";
        user.verifier = hashPassword(password).value();
        // The disabled user has the same valid password as kUser, so a refused login comes from
        // the status and not from the password.
        user.status = status;
        ASSERT_TRUE(m_store->addUser(user));
    }

    ServerOptions options;
    options.certificateFile = m_dir / kServerCertFile;
    options.privateKeyFile = m_dir / kServerKeyFile;
    options.host = "127.0.0.1";
    // Port 0 lets the system choose a free port, and bind() returns the one it got.
    options.port = 0;
    options.threads = 8;
    options.log = &m_log;
    m_server = std::make_unique<Server>(*m_store, options);
    // Done here and not in the thread, so that m_port is set before a test body can create a
    // client.
    const auto port = m_server->bind();
    ASSERT_TRUE(port) << port.error();
    m_port = *port;
    m_thread = std::thread([this] { m_server->run(); });
}

// The order matters: stop() lets run() return, join() waits for that, and only then is the server
// destroyed, ahead of the store it was built on. The checks cover a SetUp that ended before the
// server or the thread existed.
void ServerFixture::TearDown()
{
    if (m_server) {
        m_server->stop();
    }
    if (m_thread.joinable()) {
        // Destroying a std::thread that is still joinable would end the whole test program.
        m_thread.join();
    }
    m_server.reset();
    m_store.reset();
    std::error_code ec;
    // With the error code, a folder that cannot be removed does not throw out of the teardown.
    std::filesystem::remove_all(m_dir, ec);
}

std::unique_ptr<httplib::SSLClient> ServerFixture::client() const
{
    auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", m_port);
    client->set_ca_cert_path((m_dir / kClientCaFile).string());
    client->enable_server_certificate_verification(true);
    // Both limits are in seconds. A server that hangs then gives a failed result instead of
    // blocking the test run.
    client->set_connection_timeout(5);
    client->set_read_timeout(15);
    return client;
}

// Without a token or key the header is left out altogether and not sent empty, which is how tests
// make a request outside a session.
httplib::Result ServerFixture::post(const std::string& section,
                                    const std::string& utf8,
                                    const std::optional<std::string>& token,
                                    const std::optional<std::string>& logKey) const
{
    httplib::Headers headers;
    if (token) {
        headers.emplace("Authorization", "Bearer " + *token);
    }
    if (logKey) {
        headers.emplace("X-Vlt-Log-Key", *logKey);
    }
    return postRaw("/job/command.asp/" + section, toCp949(utf8), headers);
}

// Sends the body unconverted. The client lives only for this one call, so nothing carries over
// between requests except the headers passed in. A failed connection gives a result that tests
// false and must not be dereferenced.
httplib::Result
ServerFixture::postRaw(const std::string& path, const std::string& body, const httplib::Headers& headers) const
{
    return client()->Post(path, headers, body, "application/xml; charset=windows-949");
}

// The arguments are inserted as they are, so callers must escape XML characters first. The
// password tests also send this body to CheckPassword, with its type still saying UserLogin.
std::string ServerFixture::loginBody(const std::string& user,
                                     const std::string& password,
                                     const std::string& ip,
                                     const std::string& company)
{
    return "<?xml version=\"1.0\" encoding=\"euc-kr\"?>\r\n<request type=\"UserLogin\"><COMPANYID>" + company
           + "</COMPANYID><USERID>" + user + "</USERID><PASSWORD>" + password + "</PASSWORD><IPADDRESS>" + ip
           + "</IPADDRESS><CLIENTID>GUID-TEST-0001</CLIENTID><GUID>value</GUID><TIMESTAMP>20261217093000</TIMESTAMP>"
             "</request>";
}

std::string ServerFixture::loginStatusBody(const std::string& user, const std::string& company)
{
    return "<?xml version=\"1.0\" encoding=\"euc-kr\"?><request type=\"LoginStatus\"><COMPANYID>" + company
           + "</COMPANYID><USERID>" + user + "</USERID><IPADDRESS>10.0.0.9</IPADDRESS><CLIENTID>x</CLIENTID></request>";
}

std::string ServerFixture::login(const std::string& user, const std::string& password, const std::string& ip)
{
    const auto reply = post("UserLogin", loginBody(user, password, ip));
    // Returns early because the checks below dereference the reply. Those checks are non-fatal, so
    // a refused login still returns a token string, possibly empty.
    if (!reply) {
        ADD_FAILURE() << "no reply: " << httplib::to_string(reply.error());
        return {};
    }
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(header(reply, "X-Vlt-Result"), "1");
    std::string token = header(reply, "X-Vlt-Session");
    EXPECT_EQ(token.size(), 43U);
    return token;
}

// Bypasses the server, so a test can have a session with times in the past, such as a last
// password check ten minutes ago.
std::string ServerFixture::seedSession(
    const std::string& user, UnixTime created, UnixTime lastSeen, UnixTime lastCheck, bool endOthers)
{
    std::string token = newSessionToken();
    Session session;
    // The store gets only the hash; the plain token exists just in the return value, which the
    // test sends as its bearer token.
    session.tokenHash = tokenHash(token);
    session.company = kCompany;
    session.userId = user;
    session.lastIp = "10.9.9.9";
    session.lastClientId = "GUID-SEEDED";
    session.created = created;
    session.lastSeen = lastSeen;
    session.lastPasswordCheck = lastCheck;
    session.live = true;
    EXPECT_TRUE(m_store->openSession(session, endOthers));
    return token;
}

// A failed request and a missing header both give an empty string, so a comparison with "1" fails
// without dereferencing a missing reply.
std::string header(const httplib::Result& result, const std::string& name)
{
    return result && result->has_header(name.c_str()) ? result->get_header_value(name.c_str()) : std::string();
}

// A plain text search and not an XML parser: it does not match a tag with attributes and leaves
// entities undecoded.
std::optional<std::string> element(const std::string& xml, const std::string& tag)
{
    const std::string empty = "<" + tag + "/>";
    const std::string open = "<" + tag + ">";
    const std::string close = "</" + tag + ">";
    if (xml.find(empty) != std::string::npos) {
        return std::string();
    }
    const auto start = xml.find(open);
    const auto end = xml.find(close);
    // Both searches start at the beginning of the text, so a closing tag found before the opening
    // one counts as absent. This also keeps the subtraction below from wrapping around.
    if (start == std::string::npos || end == std::string::npos || end < start) {
        return std::nullopt;
    }
    // For "<a>12</a>" start is 0, the opening tag has 3 characters and end is 5, so this takes 5 -
    // 0 - 3 = 2 characters from position 3, "12".
    return xml.substr(start + open.size(), end - start - open.size());
}

}  // namespace vlt::server::test
