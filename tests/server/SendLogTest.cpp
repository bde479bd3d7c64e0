// Log records: stored once per key, with every field as it was sent.

#include "ServerFixture.h"

namespace vlt::server::test {
namespace {

// Adds no members of its own. gtest builds a new fixture object for each test, so the absolute
// record counts asserted below start from a store that holds no logs.
class SendLogTest : public ServerFixture
{};

// Thirty-two hex digits with lower case in the first half and upper case in the second. The first
// test sends the key like this and looks the record up in lower case, so it also pins down that
// the case of a key does not matter.
constexpr const char* kKey = "0123456789abcdef0123456789ABCDEF";

// Builds a SendUserLog request around logData. The text goes into the CDATA section unescaped, so
// it must not contain "]]>", which would end the section early. The string is UTF-8 although the
// declaration says euc-kr, because post() converts the whole body to CP949 before sending.
std::string userLog(const std::string& logData)
{
    // The first literal is wrapped in std::string because two const char pointers cannot be joined
    // with +.
    return std::string("<?xml version=\"1.0\" encoding=\"euc-kr\"?><request type=\"SendUserLog\"><COMPANYID>")
           + kCompany + "</COMPANYID><DEPTCODE>" + kDept + "</DEPTCODE><DEPTNAME>" + kDeptName + "</DEPTNAME><USERID>"
           + kUser + "</USERID><USERNAME>" + kUserName
           + "</USERNAME><USERTYPE>1</USERTYPE><LOGTYPE>3</LOGTYPE><LOGDATA><![CDATA[" + logData
           + "]]></LOGDATA></request>";
}

TEST_F(SendLogTest, ARecordSentTwiceIsStoredOnce)
{
    const std::string token = login(kUser, kPassword);
    // Both rounds send the same body under the same key, as a client repeating a request would.
    // The second must be answered like the first, and only the count afterwards shows that nothing
    // was added.
    for (int i = 0; i < 2; ++i) {
        const auto reply = post("SendLog", userLog("실행시 트레이 아이콘 - 선택"), token, kKey);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
        EXPECT_EQ(header(reply, "X-Vlt-Result"), "1");
    }
    const auto counts = m_store->countLogs();
    ASSERT_TRUE(counts);
    EXPECT_EQ(counts->userLogs, 1);
    const auto stored = m_store->findUserLog("0123456789abcdef0123456789abcdef");
    // The result has two layers: this checks the lookup itself and the next line checks that it
    // found a record. Both are fatal, because the lines below dereference both layers.
    ASSERT_TRUE(stored);
    ASSERT_TRUE(*stored);
    EXPECT_EQ((*stored)->logData, "실행시 트레이 아이콘 - 선택");
    EXPECT_EQ((*stored)->deptName, kDeptName);
    EXPECT_EQ((*stored)->logType, "3");
    EXPECT_EQ((*stored)->meta.senderUser, kUser);
}

// Sends one record of each of three kinds to the same SendLog address. Only the type attribute of
// the request tells them apart, so the counts show whether the server sorted them by it.
TEST_F(SendLogTest, EachKindGoesToItsOwnRecords)
{
    const std::string token = login(kUser, kPassword);
    const std::string head = std::string("<COMPANYID>") + kCompany + "</COMPANYID><USERID>" + kUser + "</USERID>";

    // Each case has its own key, so no record can be taken for a repeat of another one. The
    // searches at the end use the first two keys again and must be changed along with them.
    const struct
    {
        const char* type;
        const char* key;
        const char* fields;
    } cases[] = {
        {"SendSearchLog",
         "11111111111111111111111111111111",
         "<SEARCHID>S1</SEARCHID><SEARCHSEQNO>1</SEARCHSEQNO><PATTERNNAME>카드번호</PATTERNNAME>"
         "<SEARCHPATH><![CDATA[/home/u/문서/a.txt]]></SEARCHPATH><FILEID>F1</FILEID>"},
        {"SendSearchDate",
         "22222222222222222222222222222222",
         "<SEARCHID>S1</SEARCHID><STARTDATETIME>20261217090000</STARTDATETIME>"
         "<ENDDATETIME>20261217091500</ENDDATETIME>"},
        {"SendSearchLogUpdate",
         "33333333333333333333333333333333",
         "<SEARCHID>S1</SEARCHID><SEARCHSEQNO>1</SEARCHSEQNO><RESULT>1</RESULT>"},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const std::string body = std::string("<request type=\"") + c.type + "\">" + head + c.fields + "</request>";
        // A non-fatal check, so one refused kind does not keep the remaining kinds from being
        // sent. The trace above names the kind that failed.
        EXPECT_EQ(header(post("SendLog", body, token, std::string(c.key)), "X-Vlt-Result"), "1");
    }
    const auto counts = m_store->countLogs();
    ASSERT_TRUE(counts);
    EXPECT_EQ(counts->searchLogs, 1);
    EXPECT_EQ(counts->scanPeriods, 1);
    EXPECT_EQ(counts->actionUpdates, 1);
    // Zero here shows that none of the three was also filed as a user log.
    EXPECT_EQ(counts->userLogs, 0);
    const auto search = m_store->findSearchLog("11111111111111111111111111111111");
    ASSERT_TRUE(search && *search);
    // The Korean part of the path was sent as CP949, so an exact match shows that it was converted
    // back to UTF-8 before being stored.
    EXPECT_EQ((*search)->searchPath, "/home/u/문서/a.txt");
    EXPECT_EQ((*search)->patternName, "카드번호");
    const auto period = m_store->findScanPeriod("22222222222222222222222222222222");
    ASSERT_TRUE(period && *period);
    EXPECT_EQ((*period)->endDateTime, "20261217091500");
}

// Puts the same awkward text into one field per request and reads that field back, so a failure
// points at a single column. A malformed CDATA section follows, and at the end a login and a count
// show that the tables survived.
TEST_F(SendLogTest, SqlAndCdataBreakersInEveryFieldAreStoredUnchangedOrRefused)
{
    const std::string token = login(kUser, kPassword);
    // The order must match the values array further down, which is compared by position. A new
    // field has to be added at the same place in both.
    const char* const fields[] = {"DEPTCODE",
                                  "DEPTNAME",
                                  "USERNAME",
                                  "USERTYPE",
                                  "SEARCHTYPE",
                                  "SEARCHID",
                                  "SEARCHSEQNO",
                                  "SEARCHDATE",
                                  "PATTERNID",
                                  "PATTERNSUBID",
                                  "PATTERNCATEGORYNAME",
                                  "PATTERNNAME",
                                  "SEARCHWORD",
                                  "SEARCHPATH",
                                  "RESULT",
                                  "FILETYPE",
                                  "IPADDRESS",
                                  "CLIENTID",
                                  "FILEID"};
    // Escaped the way an XML writer escapes them; the server must store the decoded text as is.
    const std::string hostile = "x'); DROP TABLE users; -- \"]]>\" 한글 ; SELECT 1";
    // Must decode to exactly the text of hostile, so the two strings change together. Quotes,
    // apostrophes and the closing bracket are written as entities, while the Korean text stays as
    // it is.
    const std::string escaped = "x&apos;); DROP TABLE users; -- &quot;]]&gt;&quot; 한글 ; SELECT 1";
    // Raised while the key is formatted, so it counts from one during the rest of each round. It
    // serves both as the key and as the position of the field.
    int n = 0;
    for (const char* field : fields) {
        SCOPED_TRACE(field);
        // Room for 32 hex digits and the terminating null. The first field gets a key ending in 01
        // and the nineteenth one ending in 13, so none meets the all-f key used after the loop.
        char key[33];
        (void)std::snprintf(key, sizeof key, "%032x", ++n);
        const std::string body = std::string("<request type=\"SendSearchLog\"><COMPANYID>") + kCompany
                                 + "</COMPANYID><USERID>" + kUser + "</USERID><" + field + ">" + escaped + "</" + field
                                 + "></request>";
        const auto reply = post("SendLog", body, token, std::string(key));
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->status, 200);
        ASSERT_EQ(header(reply, "X-Vlt-Result"), "1");
        const auto stored = m_store->findSearchLog(key);
        ASSERT_TRUE(stored && *stored);
        const SearchLogRecord& r = **stored;
        const std::string values[] = {r.deptCode,
                                      r.deptName,
                                      r.userName,
                                      r.userType,
                                      r.searchType,
                                      r.searchId,
                                      r.searchSeqNo,
                                      r.searchDate,
                                      r.patternId,
                                      r.patternSubId,
                                      r.patternCategoryName,
                                      r.patternName,
                                      r.searchWord,
                                      r.searchPath,
                                      r.result,
                                      r.fileType,
                                      r.ipAddress,
                                      r.clientId,
                                      r.fileId};
        // n is already raised here, hence the minus one: in the first round n is 1 and values[0]
        // is deptCode, which belongs to DEPTCODE.
        EXPECT_EQ(values[n - 1], hostile);
    }
    // A raw "]]>" inside a CDATA section ends it early: refused or kept, never run.
    const std::string raw = std::string("<request type=\"SendUserLog\"><COMPANYID>") + kCompany + "</COMPANYID><USERID>"
                            + kUser + "</USERID><LOGDATA><![CDATA[a]]>'); DROP TABLE users; --]]></LOGDATA></request>";
    const auto reply = post("SendLog", raw, token, std::string("ffffffffffffffffffffffffffffffff"));
    ASSERT_TRUE(reply);
    // Either answer is accepted, so the test does not tie the server to one way of reading the
    // broken section. The status is printed if neither holds.
    EXPECT_TRUE(reply->status == 400 || header(reply, "X-Vlt-Result") == "1") << reply->status;
    // The tables are all still there.
    EXPECT_EQ(header(post("UserLogin", loginBody(kOtherUser, kOtherPassword)), "X-Vlt-Result"), "1");
    const auto counts = m_store->countLogs();
    ASSERT_TRUE(counts);
    // One search log for each of the 19 fields. The raw request above was a user log, so this
    // number is the same whether it was kept or refused. The cast avoids comparing a signed with
    // an unsigned number.
    EXPECT_EQ(counts->searchLogs, static_cast<std::int64_t>(std::size(fields)));
}

TEST_F(SendLogTest, SqlMetacharactersInTheLoginFieldsFindNobody)
{
    // The first value would make a pasted-together condition true, and the second would cut off
    // whatever follows the name of an existing user, such as a password test.
    const char* const values[] = {"' OR '1'='1", "tester01' --", "tester01\"; DROP TABLE users; --", "]]>"};
    for (const char* value : values) {
        SCOPED_TRACE(value);
        std::string escaped;
        // Escapes just the three special characters that occur in these values. A value with an
        // ampersand or a less-than sign would need its own branch, or the request would no longer
        // be well-formed XML.
        for (const char c : std::string(value)) {
            escaped += c == '\''  ? std::string("&apos;")
                       : c == '"' ? std::string("&quot;")
                       : c == '>' ? std::string("&gt;")
                                  : std::string(1, c);
        }
        EXPECT_EQ(header(post("UserLogin", loginBody(escaped, escaped)), "X-Vlt-Result"), "0");
        // A real user with a hostile password, so that here only the password can be the reason
        // for the refusal.
        EXPECT_EQ(header(post("UserLogin", loginBody(kUser, escaped)), "X-Vlt-Result"), "0");
        // A missing loginstatus element gives nullopt, which does not equal "0", so the answer
        // must really be present.
        EXPECT_EQ(element(post("LoginStatus", loginStatusBody(escaped))->body, "loginstatus"), "0");
        EXPECT_EQ(header(post("CheckCompany",
                              "<request type=\"CheckCompany\"><COMPANYID>" + escaped + "</COMPANYID></request>"),
                         "X-Vlt-Result"),
                  "0");
    }
}

// The counterpart to the test above: a server that answered "0" to everything would pass there but
// fails here. SetUp adds kCompany and no other company, which is what makes C9999 unknown.
TEST_F(SendLogTest, CheckCompanyTellsKnownFromUnknown)
{
    EXPECT_EQ(
        header(post("CheckCompany",
                    std::string("<request type=\"CheckCompany\"><COMPANYID>") + kCompany + "</COMPANYID></request>"),
               "X-Vlt-Result"),
        "1");
    EXPECT_EQ(header(post("CheckCompany", "<request type=\"CheckCompany\"><COMPANYID>C9999</COMPANYID></request>"),
                     "X-Vlt-Result"),
              "0");
}

}  // namespace
}  // namespace vlt::server::test
