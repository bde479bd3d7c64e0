// Reading a request: its section from the path and its text from the client's code page.

#include "vlt/server/Request.h"

#include <gtest/gtest.h>

#include "vlt/server/Config.h"
#include "vlt/server/Tokens.h"

namespace vlt::server {
namespace {

// Tests the request-reading functions directly, with no server running. Raw input goes in as a
// path, CP949 bytes, a token or a listen address; what comes out is a decoded value, or an empty
// result or false when the input is refused. Most tests are tables or short lists that put
// accepted forms next to near misses.
TEST(RequestTest, TheSectionIsTheLastPathSegment)
{
    const struct
    {
        const char* path;
        // The last non-empty segment decides and case counts: "/a/b//LoginStatus//" gives
        // LoginStatus, while "/SendLog/extra" gives nothing because "extra" is no section.
        std::optional<Section> section;
    } cases[] = {
        {"/UserLogin", Section::UserLogin},
        {"/job/command.asp/SendLog", Section::SendLog},
        {"/job/command.asp/CheckPassword/", Section::CheckPassword},
        {"/a/b//LoginStatus//", Section::LoginStatus},
        {"/SendLog/extra", std::nullopt},
        {"/sendlog", std::nullopt},
        {"/job/command.asp/Schedule", Section::Schedule},
        {"/PCInfo", Section::PCInfo},
        {"/PcInfo", std::nullopt},
        {"/", std::nullopt},
        {"", std::nullopt},
        {"/UserLogin%00", std::nullopt},
    };

    for (const auto& c : cases) {
        EXPECT_EQ(sectionFromPath(c.path), c.section) << c.path;
    }
}

TEST(RequestTest, Cp949OnlySyllablesSurviveDecoding)
{
    // "똠" exists in CP949 but not in EUC-KR; bytes from Python's cp949 codec.
    EXPECT_EQ(cp949ToUtf8("\x8c\x63\xc7\xd1"), "똠한");
    EXPECT_EQ(cp949ToUtf8("plain"), "plain");
    EXPECT_EQ(cp949ToUtf8("\xc7"), std::nullopt);  // cut in the middle of a character
}

TEST(RequestTest, FieldsKeepTheirDecodedText)
{
    // The declaration says euc-kr, but the bytes 8c 63 exist only in CP949, so the text must be
    // decoded as CP949 whatever the document claims.
    const auto parsed =
        parseRequest(Section::SendLog,
                     "<?xml version=\"1.0\" encoding=\"euc-kr\"?><request type=\"SendUserLog\">"
                     "<LOGDATA><![CDATA[a<b>&c]]></LOGDATA><USERNAME>\x8c\x63 &amp; &lt;x&gt;</USERNAME>"
                     "<USERID>first</USERID><USERID>second</USERID></request>");
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->field("LOGDATA"), "a<b>&c");
    EXPECT_EQ(parsed->field("USERNAME"), "똠 & <x>");
    // Of repeated elements the first one counts.
    EXPECT_EQ(parsed->field("USERID"), "first");
    // An absent field reads as empty, so callers cannot tell it from an empty element.
    EXPECT_EQ(parsed->field("ABSENT"), "");
}

TEST(RequestTest, TokensAndKeysHaveOneForm)
{
    const std::string token = newSessionToken();
    EXPECT_TRUE(wellFormedToken(token));
    EXPECT_NE(token, newSessionToken());
    EXPECT_FALSE(wellFormedToken(token + "A"));
    // Dropping one character and adding "=" keeps the length, so the refusal is due to the
    // character itself.
    EXPECT_FALSE(wellFormedToken(token.substr(1) + "="));
    // SHA-256 of "abc", from FIPS 180-2.
    EXPECT_EQ(tokenHash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Exactly 32 hex digits in either case; the next two lines try 31 digits and a "g" in last
    // place.
    EXPECT_TRUE(wellFormedLogKey("0123456789abcdefABCDEF0123456789"));
    EXPECT_FALSE(wellFormedLogKey("0123456789abcdefABCDEF012345678"));
    EXPECT_FALSE(wellFormedLogKey("0123456789abcdefABCDEF012345678g"));
}

TEST(RequestTest, ListenAddresses)
{
    const struct
    {
        const char* text;
        const char* host;  // nullptr: refused
        // The port is mandatory and lies between 0 and 65535, so 65536 is the first one refused.
        // An IPv6 host needs brackets, which are not part of the result.
        int port;
    } cases[] = {
        {"127.0.0.1:9900", "127.0.0.1", 9900},
        {"[::1]:0", "::1", 0},
        {"localhost:443", "localhost", 443},
        {"127.0.0.1", nullptr, 0},
        {":9900", nullptr, 0},
        {"127.0.0.1:65536", nullptr, 0},
        {"127.0.0.1:-1", nullptr, 0},
        {"[::1]9900", nullptr, 0},
        {"127.0.0.1:99x", nullptr, 0},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parseListen(c.text);
        // Stops here on a mismatch, so the lines below never read an empty result.
        ASSERT_EQ(parsed.has_value(), c.host != nullptr);
        if (c.host != nullptr) {
            EXPECT_EQ(parsed->host, c.host);
            EXPECT_EQ(parsed->port, c.port);
        }
    }
}

}  // namespace
}  // namespace vlt::server
