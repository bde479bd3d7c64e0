/*
 * Tests the store's contract on each back-end: opening and migrating a database, the rules for
 * companies, users, sessions, logs, policies, schedules and PC reports, and which error code a
 * refusal carries. Lookups return two layers, an outer result saying whether the query worked and
 * an inner optional saying whether a row was found. Helpers such as sessionOf, metaOf, scheduleOf
 * and reportOf build valid records for company C1 or a given one, and tests change the one thing
 * they are about. Tests that reopen the database first reset m_store to close the fixture's own
 * store.
 */
#include <numeric>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "StoreFixture.h"
#include "vlt/server/Password.h"

namespace vlt::server::test {

namespace {

using Code = StoreError::Code;

// Two different well-formed record keys, 32 lower-case hex digits each.
constexpr const char* kKeyA = "0123456789abcdef0123456789abcdef";
constexpr const char* kKeyB = "fedcba9876543210fedcba9876543210";

// Opening brings an empty database to version 2. Opening it again must find that version, leave
// the data alone and not start over.
TEST_P(StoreTest, FreshDatabaseIsAtTheCurrentVersionAndReopensWithItsData)
{
    auto version = store().schemaVersion();
    ASSERT_TRUE(version);
    EXPECT_EQ(*version, 2);
    ASSERT_TRUE(store().addCompany({"C1", "First"}));
    m_store.reset();

    auto reopened = openStore(database().url());
    ASSERT_TRUE(reopened) << reopened.error().detail;
    EXPECT_EQ((*reopened)->schemaVersion().value_or(-1), 2);
    auto company = (*reopened)->findCompany("C1");
    ASSERT_TRUE(company);
    // The ASSERT before it covers the query; this one covers the row. Both are needed before the
    // name can be read through two dereferences.
    ASSERT_TRUE(company->has_value());
    EXPECT_EQ((*company)->name, "First");
}

TEST_P(StoreTest, DatabaseOfANewerProgramIsRefused)
{
    m_store.reset();
    // One above the current version 2, as if a later program had already migrated the database.
    ASSERT_TRUE(database().execRaw("INSERT INTO schema_version (version) VALUES (3)"));
    auto reopened = openStore(database().url());
    ASSERT_FALSE(reopened);
    EXPECT_EQ(reopened.error().code, Code::TooNew);
}

TEST_P(StoreTest, SeveralProcessesOpeningAnEmptyDatabaseAtOnceMigrateItOnce)
{
    m_store.reset();
    // The fixture has already migrated this database, so the tables are dropped to make it empty
    // again. schema_version has to go too, or the openers would take the schema as present. A new
    // table in a migration must be added to this list.
    ASSERT_TRUE(database().execRaw("DROP TABLE pc_reports; DROP TABLE schedules;"
                                   "DROP TABLE action_updates; DROP TABLE scan_periods; DROP TABLE search_logs;"
                                   "DROP TABLE user_logs; DROP TABLE failed_logins; DROP TABLE sessions;"
                                   "DROP TABLE users; DROP TABLE policies; DROP TABLE departments;"
                                   "DROP TABLE companies; DROP TABLE schema_version;"));
    constexpr int kOpeners = 4;
    // One slot for each thread, sized before the threads start. The threads write to different
    // elements and the vector does not grow, so no lock is needed.
    std::vector<std::string> failures(kOpeners);
    std::vector<std::thread> threads;
    threads.reserve(kOpeners);
    for (int i = 0; i < kOpeners; ++i) {
        // `i` is captured by value because the loop goes on changing it while the thread runs; the
        // rest is captured by reference and outlives the join below.
        threads.emplace_back([&, i] {
            auto opened = openStore(database().url());
            if (!opened) {
                failures[static_cast<std::size_t>(i)] = opened.error().detail;
            }
        });
    }
    for (auto& thread : threads) {
        // All threads must have finished before their slots in `failures` are read.
        thread.join();
    }
    for (const auto& failure : failures) {
        EXPECT_EQ(failure, "");
    }
    auto reopened = openStore(database().url());
    ASSERT_TRUE(reopened);
    // Turns the number of rows in schema_version into a company id that the store can look up. Two
    // migrations give "rows2"; if one of them had been recorded twice, the id would be "rows3" and
    // the lookup below would find nothing.
    ASSERT_TRUE(
        database().execRaw("INSERT INTO companies (id, name) SELECT 'rows' || COUNT(*), 'x' FROM schema_version"));
    EXPECT_TRUE((*reopened)->findCompany("rows2").value_or(std::nullopt).has_value())
        << "schema_version should hold one row per migration";
}

TEST_P(StoreTest, ADatabaseOfTheFirstVersionIsBroughtUpToDateWithItsData)
{
    // The data goes in while the schema is current, and the schema is then taken back to version
    // 1.
    addCompanyDeptUser("C1", "D1", "u1");
    m_store.reset();
    // Undoes the second migration by hand: its two tables go, and so does its row in
    // schema_version. The next open then sees version 1 and has to run that migration alone,
    // leaving the user in place.
    ASSERT_TRUE(database().execRaw(
        "DROP TABLE pc_reports; DROP TABLE schedules; DELETE FROM schema_version WHERE version = 2"));

    auto reopened = openStore(database().url());
    ASSERT_TRUE(reopened) << reopened.error().detail;
    Store& upgraded = **reopened;
    EXPECT_EQ(upgraded.schemaVersion().value_or(-1), 2);
    EXPECT_TRUE(upgraded.findUser("C1", "u1").value().has_value());
    Schedule daily;
    daily.company = "C1";
    // The new table starts empty, so the first schedule gets id 1. The value -1 stands for a
    // failed call.
    EXPECT_EQ(upgraded.addSchedule(daily).value_or(-1), 1);
    PcReport report;
    report.company = "C1";
    report.userId = "u1";
    report.clientId = "52:54:00:12:34:56";
    EXPECT_TRUE(upgraded.putPcReport(report));
}

TEST_P(StoreTest, UnknownStoreAddressesAreRefused)
{
    // An empty address, an unknown scheme, a scheme with nothing after it, and a server that
    // cannot be reached. All four give the same code, so callers cannot tell a mistyped address
    // from a server that is down by the code alone.
    for (const char* url : {"", "mysql:db", "sqlite:", "postgresql:host=/nonexistent/socket dbname=x"}) {
        auto opened = openStore(url);
        ASSERT_FALSE(opened) << url;
        EXPECT_EQ(opened.error().code, Code::Unavailable) << url;
    }
}

// Pins down which code goes with which refusal: Conflict for an id already taken, NotFound for a
// missing company, and Invalid for a department that the company does not have.
TEST_P(StoreTest, CompaniesDepartmentsAndUsersKeepTheirRules)
{
    ASSERT_TRUE(store().addCompany({"C1", "First"}));
    EXPECT_EQ(store().addCompany({"C1", "Again"}).error().code, Code::Conflict);
    EXPECT_EQ(store().addDepartment({"NOPE", "D1", "x"}).error().code, Code::NotFound);
    ASSERT_TRUE(store().addDepartment({"C1", "D1", "Sales"}));
    EXPECT_EQ(store().addDepartment({"C1", "D1", "Again"}).error().code, Code::Conflict);

    User user;
    user.company = "C1";
    user.userId = "u1";
    user.name = "Kim";
    user.deptCode = "D9";
    EXPECT_EQ(store().addUser(user).error().code, Code::Invalid) << "unknown department";
    user.deptCode = "D1";
    // Department D1 does not exist under NOPE either, so this also shows that the missing company
    // is reported ahead of the missing department.
    user.company = "NOPE";
    EXPECT_EQ(store().addUser(user).error().code, Code::NotFound) << "unknown company";
    user.company = "C1";
    ASSERT_TRUE(store().addUser(user));
    EXPECT_EQ(store().addUser(user).error().code, Code::Conflict);
    User noDept = user;
    noDept.userId = "u2";
    noDept.deptCode.clear();
    ASSERT_TRUE(store().addUser(noDept)) << "a user need not belong to a department";

    auto users = store().listUsers("C1");
    ASSERT_TRUE(users);
    ASSERT_EQ(users->size(), 2U);
    EXPECT_EQ((*users)[0].userId, "u1");
    EXPECT_EQ((*users)[1].deptCode, "");
    // Listing a company that does not exist succeeds with an empty list, unlike adding to one,
    // which gives NotFound.
    EXPECT_TRUE(store().listUsers("C2").value().empty()) << "users of another company";
}

TEST_P(StoreTest, UserStatusAndPasswordChangesAreKept)
{
    addCompanyDeptUser("C1", "D1", "u1");
    auto verifier = hashPassword("correct horse");
    ASSERT_TRUE(verifier);
    // The last argument becomes the user's firstIssued flag; false marks a password that is no
    // longer the first-issued one.
    ASSERT_TRUE(store().setUserPassword("C1", "u1", *verifier, false));
    auto user = store().findUser("C1", "u1").value();
    ASSERT_TRUE(user);
    EXPECT_FALSE(user->firstIssued);
    EXPECT_TRUE(verifyPassword(user->verifier, "correct horse"));
    EXPECT_FALSE(verifyPassword(user->verifier, "correct horsE"));
    EXPECT_EQ(user->status, UserStatus::Active);

    // Ends with Deleted followed by Active, so a deleted user can be made active again and its row
    // must survive deletion.
    for (UserStatus status : {UserStatus::Disabled, UserStatus::Deleted, UserStatus::Active}) {
        ASSERT_TRUE(store().setUserStatus("C1", "u1", status));
        EXPECT_EQ(store().findUser("C1", "u1").value()->status, status);
    }
    // Changing an unknown user is an error, while looking one up below succeeds and returns an
    // empty optional.
    EXPECT_EQ(store().setUserStatus("C1", "ghost", UserStatus::Disabled).error().code, Code::NotFound);
    EXPECT_EQ(store().setUserPassword("C1", "ghost", *verifier, true).error().code, Code::NotFound);
    EXPECT_FALSE(store().findUser("C1", "ghost").value().has_value());
}

// Builds a session in company C1 whose creation and last-seen times are both `at`. The user must
// exist before the session is opened, and the hash must not have been used before.
Session sessionOf(const std::string& hash, const std::string& user, UnixTime at)
{
    Session session;
    session.tokenHash = hash;
    session.company = "C1";
    session.userId = user;
    session.lastIp = "192.0.2.10";
    session.lastClientId = "client-1";
    session.created = at;
    session.lastSeen = at;
    return session;
}

TEST_P(StoreTest, ANewLoginEndsTheUsersOtherSessions)
{
    addCompanyDeptUser("C1", "D1", "u1");
    // With true as the second argument, opening a session also ends the user's other ones. The
    // test then opens h2 the same way, which should leave h2 as the live session.
    ASSERT_TRUE(store().openSession(sessionOf("h1", "u1", 100), true));
    Session second = sessionOf("h2", "u1", 200);
    second.lastIp = "192.0.2.20";
    ASSERT_TRUE(store().openSession(second, true));

    // An ended session can still be found by its hash; it is its live flag that changes.
    EXPECT_FALSE(store().findSession("h1").value()->live);
    auto live = store().findLiveSession("C1", "u1").value();
    ASSERT_TRUE(live);
    EXPECT_EQ(live->tokenHash, "h2");
    EXPECT_EQ(live->lastIp, "192.0.2.20");

    ASSERT_TRUE(store().openSession(sessionOf("h3", "u1", 300), false));
    EXPECT_TRUE(store().findSession("h2").value()->live) << "endOthers=false keeps the other session";
    // Counts the sessions that this call ended: h2 and h3 were live, while h1 had ended earlier
    // and is not counted again.
    EXPECT_EQ(store().endUserSessions("C1", "u1").value(), 2);
    EXPECT_FALSE(store().findLiveSession("C1", "u1").value().has_value());
    // h1 ended long before, yet its hash is still taken, because ended sessions stay stored.
    EXPECT_EQ(store().openSession(sessionOf("h1", "u1", 400), true).error().code, Code::Conflict)
        << "a token hash is used once";
    EXPECT_EQ(store().openSession(sessionOf("h9", "ghost", 400), true).error().code, Code::NotFound);
}

// Keeps the times apart, at 100, 150 and 160, so that each call can be seen to change its own
// field: touchSession moves lastSeen but not created, and recordPasswordCheck leaves lastSeen at
// 150.
TEST_P(StoreTest, SessionRecordsRequestsAndPasswordChecks)
{
    addCompanyDeptUser("C1", "D1", "u1");
    ASSERT_TRUE(store().openSession(sessionOf("h1", "u1", 100), true));
    ASSERT_TRUE(store().touchSession("h1", 150, "198.51.100.7", "client-2"));
    ASSERT_TRUE(store().recordPasswordCheck("h1", 160));
    auto session = store().findSession("h1").value();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->created, 100);
    EXPECT_EQ(session->lastSeen, 150);
    EXPECT_EQ(session->lastIp, "198.51.100.7");
    EXPECT_EQ(session->lastClientId, "client-2");
    EXPECT_EQ(session->lastPasswordCheck, 160);
    EXPECT_TRUE(session->live);

    EXPECT_EQ(store().touchSession("nope", 1, "x", "y").error().code, Code::NotFound);
    EXPECT_EQ(store().recordPasswordCheck("nope", 1).error().code, Code::NotFound);
    EXPECT_EQ(store().endSession("nope").error().code, Code::NotFound);
    ASSERT_TRUE(store().endSession("h1"));
    EXPECT_FALSE(store().findSession("h1").value()->live);
}

TEST_P(StoreTest, DisablingOrDeletingAUserEndsItsLiveSession)
{
    addCompanyDeptUser("C1", "D1", "u1");
    for (UserStatus status : {UserStatus::Disabled, UserStatus::Deleted}) {
        // In the second round the user is still disabled from the first, so it is made active
        // again before a session is opened.
        ASSERT_TRUE(store().setUserStatus("C1", "u1", UserStatus::Active));
        // Each round needs a hash of its own, since a token hash is accepted once even after its
        // session has ended.
        const std::string hash = status == UserStatus::Disabled ? "hd" : "hx";
        ASSERT_TRUE(store().openSession(sessionOf(hash, "u1", 100), true));
        ASSERT_TRUE(store().setUserStatus("C1", "u1", status));
        EXPECT_FALSE(store().findSession(hash).value()->live);
    }
}

// A scope is a plain string that groups failures, here one for an account and one for a source
// address. Counting takes a scope and a start time, and the start time itself is included: from
// 200 on, the entries at 200 and 300 make 2.
TEST_P(StoreTest, FailedLoginsAreCountedPerScopeSinceATime)
{
    const std::string account = "account:C1/u1";
    const std::string source = "source:192.0.2.1";
    for (UnixTime at : {100, 200, 300}) {
        ASSERT_TRUE(store().recordFailedLogin(account, at));
    }
    ASSERT_TRUE(store().recordFailedLogin(source, 300));
    EXPECT_EQ(store().countFailedLogins(account, 0).value(), 3);
    EXPECT_EQ(store().countFailedLogins(account, 200).value(), 2) << "the boundary time counts";
    EXPECT_EQ(store().countFailedLogins(account, 301).value(), 0);
    EXPECT_EQ(store().countFailedLogins(source, 0).value(), 1);
    EXPECT_EQ(store().countFailedLogins("account:C1/u", 0).value(), 0) << "scopes match whole, not by prefix";

    // Pruning drops entries older than the given time in every scope. Of 100, 200 and 300 only 300
    // remains for the account, and the source's entry, also at 300, survives.
    ASSERT_TRUE(store().pruneFailedLogins(250));
    EXPECT_EQ(store().countFailedLogins(account, 0).value(), 1);
    ASSERT_TRUE(store().clearFailedLogins(account));
    EXPECT_EQ(store().countFailedLogins(account, 0).value(), 0);
    EXPECT_EQ(store().countFailedLogins(source, 0).value(), 1) << "clearing one scope keeps the others";
}

ReceivedMeta metaOf(const std::string& key)
{
    // The time is fixed because expectAll compares the stored one with the same number; change
    // both together.
    return ReceivedMeta{key, "C1", "u1", 1700000000};
}

// The add calls return a bool inside their result: true when the record was stored, false when its
// key was already there. A repeat is thus a success and not an error, which lets a sender repeat a
// record without creating a second one.
TEST_P(StoreTest, ARecordSentTwiceIsStoredOnce)
{
    UserLogRecord userLog;
    userLog.meta = metaOf(kKeyA);
    userLog.logType = "1";
    SearchLogRecord searchLog;
    searchLog.meta = metaOf(kKeyA);
    ScanPeriodRecord scanPeriod;
    scanPeriod.meta = metaOf(kKeyA);
    ActionUpdateRecord actionUpdate;
    actionUpdate.meta = metaOf(kKeyA);

    EXPECT_TRUE(store().addUserLog(userLog).value());
    EXPECT_TRUE(store().addSearchLog(searchLog).value()) << "the same key in another kind is another record";
    EXPECT_TRUE(store().addScanPeriod(scanPeriod).value());
    EXPECT_TRUE(store().addActionUpdate(actionUpdate).value());

    // Changes the content but not the key, to show that a repeat neither overwrites nor merges
    // with the stored record.
    userLog.logType = "2";
    EXPECT_FALSE(store().addUserLog(userLog).value());
    EXPECT_EQ(store().findUserLog(kKeyA).value()->logType, "1") << "the first copy is kept";
    userLog.meta.key = "0123456789ABCDEF0123456789ABCDEF";
    EXPECT_FALSE(store().addUserLog(userLog).value()) << "hex digits in upper case are the same key";
    EXPECT_FALSE(store().addSearchLog(searchLog).value());
    EXPECT_FALSE(store().addScanPeriod(scanPeriod).value());
    EXPECT_FALSE(store().addActionUpdate(actionUpdate).value());

    userLog.meta.key = kKeyB;
    EXPECT_TRUE(store().addUserLog(userLog).value());

    auto counts = store().countLogs().value();
    // Four user logs were sent, two of them repeats of the first key in lower or upper case, which
    // leaves 2.
    EXPECT_EQ(counts.userLogs, 2);
    EXPECT_EQ(counts.searchLogs, 1);
    EXPECT_EQ(counts.scanPeriods, 1);
    EXPECT_EQ(counts.actionUpdates, 1);
}

TEST_P(StoreTest, RecordKeysThatAreNot32HexDigitsAreRefused)
{
    UserLogRecord record;
    // Nothing at all, one digit too few, one too many, the right length with a "g" in it, and a
    // piece of SQL. The refusal is an Invalid error, unlike a repeated key, which succeeds with
    // false.
    for (const char* key : {"",
                            "0123456789abcdef0123456789abcde",
                            "0123456789abcdef0123456789abcdef0",
                            "0123456789abcdef0123456789abcdeg",
                            "' OR '1'='1' --                  "}) {
        record.meta = metaOf(key);
        auto added = store().addUserLog(record);
        ASSERT_FALSE(added) << key;
        EXPECT_EQ(added.error().code, Code::Invalid) << key;
    }
    EXPECT_EQ(store().countLogs().value().userLogs, 0);
}

// Texts that break naive SQL, XML or encoding handling.
const std::vector<std::string>& awkwardTexts()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and each call gives the same list in the same order.
    static const std::vector<std::string> texts = {
        "O'Brien'; DROP TABLE users; --",
        "]]><injected/>",
        "개인정보 검출 홍길동 부서",
        R"("quoted" \ back\slash % _ ?1 $1 :name @p)",
        "<![CDATA[x]]>&amp;",
    };
    return texts;
}

TEST_P(StoreTest, AwkwardTextRoundTripsUnchangedInEveryField)
{
    int n = 0;
    for (const std::string& text : awkwardTexts()) {
        SCOPED_TRACE(text);
        // The number keeps company ids distinct, whatever the texts are. Each company gets its own
        // user, department and policy, so these can use the bare text as their key.
        const std::string company = text + std::to_string(n);
        ASSERT_TRUE(store().addCompany({company, text}));
        ASSERT_TRUE(store().addDepartment({company, text, text}));
        User user;
        user.company = company;
        user.userId = text;
        user.name = text;
        user.deptCode = text;
        user.policy = text;
        user.verifier = text;
        ASSERT_TRUE(store().addUser(user));
        Policy policy;
        policy.company = company;
        policy.name = text;
        // Member pointers let one loop set every listed field. A text field added to Policy has to
        // be added here to be covered.
        for (auto field : {&Policy::decordingpermissionflag,
                           &Policy::forcedterminationflag,
                           &Policy::forcedterminationpwd,
                           &Policy::realtimeobservationflag,
                           &Policy::needchangepasswordflag,
                           &Policy::exclusionsearchfolders,
                           &Policy::systempasswordsetupflag,
                           &Policy::systempasswordminlength,
                           &Policy::systempasswordexpirationperiod,
                           &Policy::screensaveractivationflag,
                           &Policy::screensaverwaitingminutes,
                           &Policy::jobprocessingtype}) {
            policy.*field = text;
        }
        ASSERT_TRUE(store().putPolicy(policy));
        // The text doubles as token hash, which must be unique in the whole store; this works
        // because the texts differ from one another. The helper sets company C1, so the company is
        // replaced on the next line.
        Session session = sessionOf(text, text, 1);
        session.company = company;
        session.lastIp = text;
        session.lastClientId = text;
        ASSERT_TRUE(store().openSession(session, true));

        EXPECT_EQ(store().findCompany(company).value()->name, text);
        EXPECT_EQ(store().findDepartment(company, text).value()->name, text);
        auto readUser = store().findUser(company, text).value();
        ASSERT_TRUE(readUser);
        EXPECT_EQ(readUser->name, text);
        EXPECT_EQ(readUser->deptCode, text);
        EXPECT_EQ(readUser->policy, text);
        EXPECT_EQ(readUser->verifier, text);
        auto readPolicy = store().findPolicy(company, text).value();
        ASSERT_TRUE(readPolicy);
        EXPECT_EQ(readPolicy->exclusionsearchfolders, text);
        EXPECT_EQ(readPolicy->forcedterminationpwd, text);
        EXPECT_EQ(readPolicy->jobprocessingtype, text);
        EXPECT_EQ(readPolicy->screensaverwaitingminutes, text);
        auto readSession = store().findLiveSession(company, text).value();
        ASSERT_TRUE(readSession);
        EXPECT_EQ(readSession->tokenHash, text);
        EXPECT_EQ(readSession->lastIp, text);
        EXPECT_EQ(readSession->lastClientId, text);
        ASSERT_TRUE(store().recordFailedLogin("account:" + text, 5));
        EXPECT_EQ(store().countFailedLogins("account:" + text, 0).value(), 1);
        ++n;
    }
    // One company was added for each text. A different count would mean that part of a text had
    // been run as SQL.
    EXPECT_EQ(store().listCompanies().value().size(), awkwardTexts().size()) << "no statement ran twice or not at all";
}

// Fills every text field of a record with `text` (keys and times excepted).
template <class R> void fillAll(R& record, const std::string& text, std::initializer_list<std::string R::*> fields)
{
    for (auto field : fields) {
        record.*field = text;
    }
    // These sit inside `meta`, out of reach of pointers to members of the record itself, so they
    // are set by name.
    record.meta.senderCompany = text;
    record.meta.senderUser = text;
}

// Counterpart of fillAll and meant to be given the same field list, so that each field written is
// also read back. A member pointer has no name to print, so a failure gives its position from 0:
// with scanFields, "field 3" is userId.
template <class R>
void expectAll(const R& record, const std::string& text, std::initializer_list<std::string R::*> fields)
{
    int index = 0;
    for (auto field : fields) {
        EXPECT_EQ(record.*field, text) << "field " << index;
        ++index;
    }
    EXPECT_EQ(record.meta.senderCompany, text);
    EXPECT_EQ(record.meta.senderUser, text);
    EXPECT_EQ(record.meta.received, 1700000000);
}

TEST_P(StoreTest, AwkwardTextRoundTripsUnchangedInEveryLogField)
{
    using U = UserLogRecord;
    using S = SearchLogRecord;
    using P = ScanPeriodRecord;
    using A = ActionUpdateRecord;
    // Each list goes to both fillAll and expectAll. The lists are written by hand, so a text field
    // added to a record is not tested until it is added here as well.
    const auto userFields = {
        &U::companyId, &U::deptCode, &U::deptName, &U::userId, &U::userName, &U::userType, &U::logType, &U::logData};
    const auto searchFields = {
        &S::companyId,           &S::deptCode,    &S::deptName,    &S::userId,     &S::userName,  &S::userType,
        &S::searchType,          &S::searchId,    &S::searchSeqNo, &S::searchDate, &S::patternId, &S::patternSubId,
        &S::patternCategoryName, &S::patternName, &S::searchWord,  &S::searchPath, &S::result,    &S::fileType,
        &S::ipAddress,           &S::clientId,    &S::fileId};
    const auto scanFields = {&P::companyId,
                             &P::deptCode,
                             &P::deptName,
                             &P::userId,
                             &P::userName,
                             &P::userType,
                             &P::searchType,
                             &P::searchId,
                             &P::startDateTime,
                             &P::endDateTime,
                             &P::ipAddress,
                             &P::clientId};
    const auto actionFields = {&A::companyId,
                               &A::userId,
                               &A::searchId,
                               &A::searchSeqNo,
                               &A::searchPath,
                               &A::result,
                               &A::ipAddress,
                               &A::clientId};
    int n = 0;
    for (const std::string& text : awkwardTexts()) {
        SCOPED_TRACE(text);
        std::string key = std::to_string(n++);
        // Pads the counter to the 32 digits a key needs: for 3, the one digit gets 31 zeros in
        // front. The four kinds of record can share the key because keys are unique within a kind.
        key.insert(0, 32 - key.size(), '0');
        U userLog;
        // Has to come before fillAll, which then replaces the sender fields; the other way round,
        // C1 and u1 would overwrite the text that expectAll looks for.
        userLog.meta = metaOf(key);
        fillAll(userLog, text, userFields);
        S searchLog;
        searchLog.meta = metaOf(key);
        fillAll(searchLog, text, searchFields);
        P scanPeriod;
        scanPeriod.meta = metaOf(key);
        fillAll(scanPeriod, text, scanFields);
        A actionUpdate;
        actionUpdate.meta = metaOf(key);
        fillAll(actionUpdate, text, actionFields);
        ASSERT_TRUE(store().addUserLog(userLog).value());
        ASSERT_TRUE(store().addSearchLog(searchLog).value());
        ASSERT_TRUE(store().addScanPeriod(scanPeriod).value());
        ASSERT_TRUE(store().addActionUpdate(actionUpdate).value());

        auto readUser = store().findUserLog(key).value();
        ASSERT_TRUE(readUser);
        expectAll(*readUser, text, userFields);
        auto readSearch = store().findSearchLog(key).value();
        ASSERT_TRUE(readSearch);
        expectAll(*readSearch, text, searchFields);
        auto readScan = store().findScanPeriod(key).value();
        ASSERT_TRUE(readScan);
        expectAll(*readScan, text, scanFields);
        auto readAction = store().findActionUpdate(key).value();
        ASSERT_TRUE(readAction);
        expectAll(*readAction, text, actionFields);
    }
}

// putPolicy creates a policy or replaces the one with the same company and name. The whole object
// is written, so a caller that wants to change one tag must pass the others with their current
// values.
TEST_P(StoreTest, PolicyIsReplacedWhole)
{
    ASSERT_TRUE(store().addCompany({"C1", "First"}));
    Policy policy;
    policy.company = "C1";
    policy.name = "default";
    policy.screensaverwaitingminutes = "10";
    policy.exclusionsearchfolders = "/tmp;/var/tmp";
    ASSERT_TRUE(store().putPolicy(policy));
    policy.screensaverwaitingminutes = "15";
    policy.jobprocessingtype = "4";
    ASSERT_TRUE(store().putPolicy(policy));
    auto read = store().findPolicy("C1", "default").value();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->screensaverwaitingminutes, "15");
    EXPECT_EQ(read->jobprocessingtype, "4");
    // Unchanged because the second object still carried it, not because the store merged the two.
    EXPECT_EQ(read->exclusionsearchfolders, "/tmp;/var/tmp");
    // The second put replaced the row and did not add another.
    EXPECT_EQ(store().listPolicies("C1").value().size(), 1U);
    policy.company = "NOPE";
    EXPECT_EQ(store().putPolicy(policy).error().code, Code::NotFound);
}

// Fills in values for every kind, all within range, whichever kind is asked for. A test can then
// spoil one of them, or check that the store drops those the kind does not use.
Schedule scheduleOf(const std::string& company, const std::string& dept, ScheduleKind kind)
{
    Schedule schedule;
    schedule.company = company;
    schedule.deptCode = dept;
    schedule.kind = kind;
    schedule.hour = 9;
    schedule.minute = 30;
    schedule.dayOfWeek = 2;
    schedule.nthWeek = 1;
    schedule.date = "2031-05-06";
    return schedule;
}

// Keeps the order of the input, so comparing the result checks the order of a list as well as its
// content.
std::vector<std::int64_t> idsOf(const std::vector<Schedule>& schedules)
{
    std::vector<std::int64_t> ids;
    ids.reserve(schedules.size());
    for (const Schedule& schedule : schedules) {
        ids.push_back(schedule.id);
    }
    return ids;
}

// An empty department code means the whole company. In C1 schedule 2 is of that sort, 1 and 4
// belong to D1 and 3 to D2, so D1 gets 1, 2 and 4 while D2 gets 2 and 3.
TEST_P(StoreTest, SchedulesApplyToTheWholeCompanyOrOneDepartmentInTheOrderOfAdding)
{
    addCompanyDeptUser("C1", "D1", "u1");
    ASSERT_TRUE(store().addDepartment({"C1", "D2", "Other"}));
    addCompanyDeptUser("C2", "D1", "u1");

    ASSERT_EQ(store().addSchedule(scheduleOf("C1", "D1", ScheduleKind::Weekly)).value_or(-1), 1);
    ASSERT_EQ(store().addSchedule(scheduleOf("C1", "", ScheduleKind::Daily)).value_or(-1), 2);
    ASSERT_EQ(store().addSchedule(scheduleOf("C1", "D2", ScheduleKind::Monthly)).value_or(-1), 3);
    ASSERT_EQ(store().addSchedule(scheduleOf("C2", "", ScheduleKind::OnDate)).value_or(-1), 1)
        << "each company counts its own ids";
    ASSERT_EQ(store().addSchedule(scheduleOf("C1", "D1", ScheduleKind::OnDate)).value_or(-1), 4);

    EXPECT_EQ(idsOf(store().schedulesFor("C1", "D1").value()), (std::vector<std::int64_t>{1, 2, 4}));
    EXPECT_EQ(idsOf(store().schedulesFor("C1", "D2").value()), (std::vector<std::int64_t>{2, 3}));
    EXPECT_EQ(idsOf(store().schedulesFor("C1", "").value()), (std::vector<std::int64_t>{2}))
        << "a user of no department gets the whole company's";
    // An unknown department is no error here: it has no schedules of its own and gets the
    // company-wide one.
    EXPECT_EQ(idsOf(store().schedulesFor("C1", "D9").value()), (std::vector<std::int64_t>{2}));
    EXPECT_EQ(idsOf(store().schedulesFor("C2", "D1").value()), (std::vector<std::int64_t>{1}));
    EXPECT_EQ(idsOf(store().listSchedules("C1").value()), (std::vector<std::int64_t>{1, 2, 3, 4}));

    // Only the values of a schedule's kind are kept.
    const auto all = store().listSchedules("C1").value();
    ASSERT_EQ(all.size(), 4U);
    // scheduleOf set all the values, so the zeros and the empty date below show what the store
    // discarded: a weekly schedule keeps its day but neither the week of the month nor the date.
    const Schedule& weekly = all[0];
    EXPECT_EQ(weekly.kind, ScheduleKind::Weekly);
    EXPECT_EQ(weekly.deptCode, "D1");
    EXPECT_EQ(weekly.dayOfWeek, 2);
    EXPECT_EQ(weekly.nthWeek, 0);
    EXPECT_EQ(weekly.date, "");
    const Schedule& daily = all[1];
    EXPECT_EQ(daily.deptCode, "");
    EXPECT_EQ(daily.dayOfWeek, 0);
    EXPECT_EQ(daily.hour, 9);
    EXPECT_EQ(daily.minute, 30);
    EXPECT_EQ(all[2].nthWeek, 1);
    EXPECT_EQ(all[2].dayOfWeek, 2);
    EXPECT_EQ(all[3].date, "2031-05-06");
    EXPECT_EQ(all[3].dayOfWeek, 0);

    // Schedule 2 exists in C1 but not in C2, which has just schedule 1. The id alone must not be
    // enough to remove it.
    EXPECT_EQ(store().removeSchedule("C2", 2).error().code, Code::NotFound) << "another company's id";
    ASSERT_TRUE(store().removeSchedule("C1", 2));
    EXPECT_EQ(store().removeSchedule("C1", 2).error().code, Code::NotFound);
    EXPECT_EQ(idsOf(store().schedulesFor("C1", "D1").value()), (std::vector<std::int64_t>{1, 4}));
    EXPECT_EQ(idsOf(store().listSchedules("C2").value()), (std::vector<std::int64_t>{1}));
    // Ids 1, 3 and 4 are left, and the new one is 5: the gap at 2 is not filled, because ids also
    // give the order of the list.
    EXPECT_EQ(store().addSchedule(scheduleOf("C1", "", ScheduleKind::Daily)).value_or(-1), 5)
        << "added after the others, so listed after them";
}

TEST_P(StoreTest, SchedulesOutOfRangeOrInUnknownPlacesAreRefused)
{
    addCompanyDeptUser("C1", "D1", "u1");

    struct Case
    {
        const char* what;
        Schedule schedule;
        Code code;
    };

    // Starts from a valid company-wide schedule of the given kind and applies one change, so that
    // a refusal can be due to nothing else. For this to work, the changed value has to be one that
    // the kind uses.
    const auto with = [](ScheduleKind kind, auto change) {
        Schedule schedule = scheduleOf("C1", "", kind);
        change(schedule);
        return schedule;
    };
    // Numbers are tried one step outside their range on both sides where that applies. The dates
    // include days missing from the calendar as well as wrong spellings. The last two rows differ
    // in code: an unknown department is Invalid, an unknown company NotFound.
    const std::vector<Case> cases = {
        {"hour 24", with(ScheduleKind::Daily, [](Schedule& s) { s.hour = 24; }), Code::Invalid},
        {"hour -1", with(ScheduleKind::Daily, [](Schedule& s) { s.hour = -1; }), Code::Invalid},
        {"minute 60", with(ScheduleKind::OnDate, [](Schedule& s) { s.minute = 60; }), Code::Invalid},
        {"weekday 0", with(ScheduleKind::Weekly, [](Schedule& s) { s.dayOfWeek = 0; }), Code::Invalid},
        {"weekday 8", with(ScheduleKind::Monthly, [](Schedule& s) { s.dayOfWeek = 8; }), Code::Invalid},
        {"week 0", with(ScheduleKind::Monthly, [](Schedule& s) { s.nthWeek = 0; }), Code::Invalid},
        {"week 6", with(ScheduleKind::Monthly, [](Schedule& s) { s.nthWeek = 6; }), Code::Invalid},
        {"29 February of a common year",
         with(ScheduleKind::OnDate, [](Schedule& s) { s.date = "2027-02-29"; }),
         Code::Invalid},
        {"31 April", with(ScheduleKind::OnDate, [](Schedule& s) { s.date = "2031-04-31"; }), Code::Invalid},
        {"month 13", with(ScheduleKind::OnDate, [](Schedule& s) { s.date = "2031-13-01"; }), Code::Invalid},
        {"short year", with(ScheduleKind::OnDate, [](Schedule& s) { s.date = "31-05-06"; }), Code::Invalid},
        {"one-digit month", with(ScheduleKind::OnDate, [](Schedule& s) { s.date = "2031-5-06"; }), Code::Invalid},
        {"slashes", with(ScheduleKind::OnDate, [](Schedule& s) { s.date = "2031/05/06"; }), Code::Invalid},
        {"no date", with(ScheduleKind::OnDate, [](Schedule& s) { s.date.clear(); }), Code::Invalid},
        {"unknown department", with(ScheduleKind::Daily, [](Schedule& s) { s.deptCode = "D9"; }), Code::Invalid},
        {"unknown company", with(ScheduleKind::Daily, [](Schedule& s) { s.company = "C9"; }), Code::NotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto added = store().addSchedule(c.schedule);
        ASSERT_FALSE(added);
        EXPECT_EQ(added.error().code, c.code);
    }
    // None of the refused schedules may have left a row behind.
    EXPECT_TRUE(store().listSchedules("C1").value().empty());

    // The edges that are in range.
    EXPECT_TRUE(store().addSchedule(with(ScheduleKind::OnDate, [](Schedule& s) {
        // 2028 is a leap year, so this day exists, in contrast to the refused 2027-02-29. The time
        // is the last minute of the day.
        s.date = "2028-02-29";
        s.hour = 23;
        s.minute = 59;
    })));
    EXPECT_TRUE(store().addSchedule(with(ScheduleKind::Monthly, [](Schedule& s) {
        // Highest week and day together with the earliest time; the weekly case below takes the
        // lowest day.
        s.nthWeek = 5;
        s.dayOfWeek = 7;
        s.hour = 0;
        s.minute = 0;
    })));
    EXPECT_TRUE(store().addSchedule(with(ScheduleKind::Weekly, [](Schedule& s) { s.dayOfWeek = 1; })));
}

TEST_P(StoreTest, ACompanyHoldsAtMostAHundredSchedules)
{
    addCompanyDeptUser("C1", "D1", "u1");
    addCompanyDeptUser("C2", "D1", "u1");
    for (int i = 0; i < 100; ++i) {
        // Even numbers add company-wide schedules and odd ones add schedules for D1, fifty of
        // each. The limit must therefore apply to the company's total and not to each department.
        ASSERT_TRUE(store().addSchedule(scheduleOf("C1", i % 2 == 0 ? "" : "D1", ScheduleKind::Daily))) << i;
    }
    auto refused = store().addSchedule(scheduleOf("C1", "D1", ScheduleKind::Daily));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, Code::Invalid);
    EXPECT_TRUE(store().addSchedule(scheduleOf("C2", "", ScheduleKind::Daily))) << "another company is not limited";
    // Frees one place. The limit is on schedules present now, not on how many were ever added, so
    // the next add succeeds.
    ASSERT_TRUE(store().removeSchedule("C1", 50));
    EXPECT_TRUE(store().addSchedule(scheduleOf("C1", "", ScheduleKind::Daily)));
}

// Picking the next id and storing the row must act as one step across connections. If two servers
// could read the same highest id, one add would fail or an id would be given twice.
TEST_P(StoreTest, ServersAddingSchedulesAtOnceGiveEachItsOwnId)
{
    addCompanyDeptUser("C1", "D1", "u1");
    constexpr int kServers = 4;
    constexpr int kEach = 10;
    std::vector<std::string> failures(kServers);
    std::vector<std::thread> threads;
    threads.reserve(kServers);
    for (int i = 0; i < kServers; ++i) {
        threads.emplace_back([&, i] {
            // Each thread opens a store of its own, as separate server processes would, so no
            // store object is shared between threads.
            auto opened = openStore(database().url());
            if (!opened) {
                failures[static_cast<std::size_t>(i)] = opened.error().detail;
                return;
            }
            for (int n = 0; n < kEach; ++n) {
                auto added = (*opened)->addSchedule(scheduleOf("C1", "", ScheduleKind::Daily));
                if (!added) {
                    // Keeps the first error and stops. The main thread reports it after the join,
                    // and an empty string means that all ten adds worked.
                    failures[static_cast<std::size_t>(i)] = added.error().detail;
                    return;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const auto& failure : failures) {
        EXPECT_EQ(failure, "");
    }
    // Four servers with ten adds each should give exactly the ids 1 to 40, without gaps or
    // repeats. The total has to stay below the limit of 100 schedules per company.
    std::vector<std::int64_t> expected(std::size_t{kServers} * kEach);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(idsOf(store().listSchedules("C1").value()), expected);
}

// Takes the values that tests vary as arguments and fills the rest with fixed ones. The user must
// exist in C1, or the store refuses the report.
PcReport reportOf(const std::string& user, const std::string& clientId, const std::string& host, UnixTime received)
{
    PcReport report;
    report.company = "C1";
    report.userId = user;
    report.clientId = clientId;
    report.hostName = host;
    report.ipAddress = "192.0.2.10";
    report.osName = "Debian GNU/Linux 12 (bookworm)";
    report.kernel = "6.1.0-18-amd64";
    report.cpu = "Test CPU @ 2.00GHz";
    report.cpuCount = 4;
    report.memoryMb = 7936;
    report.disks = "/:100000:40000";
    report.received = received;
    return report;
}

// A report is identified by company, user and client id together. Four are stored, but the last
// has the user and client of the first and replaces it, which leaves three.
TEST_P(StoreTest, APcReportReplacesTheEarlierOneOfTheSameUserAndClient)
{
    addCompanyDeptUser("C1", "D1", "u1");
    User second;
    second.company = "C1";
    second.userId = "u0";
    second.name = "Second";
    ASSERT_TRUE(store().addUser(second));

    ASSERT_TRUE(store().putPcReport(reportOf("u1", "52:54:00:00:00:0a", "pc-old", 100)));
    ASSERT_TRUE(store().putPcReport(reportOf("u1", "52:54:00:00:00:0b", "laptop", 110)));
    // The same client id as the first report but another user, so it must be kept as a separate
    // row.
    ASSERT_TRUE(store().putPcReport(reportOf("u0", "52:54:00:00:00:0a", "shared", 120)));
    PcReport newer = reportOf("u1", "52:54:00:00:00:0a", "pc-new", 200);
    newer.cpuCount = 16;
    newer.memoryMb = 65536;
    newer.disks = "/:1:0;/home:2:1";
    newer.osName = "Ubuntu 24.04 LTS";
    ASSERT_TRUE(store().putPcReport(newer));

    const auto reports = store().listPcReports("C1").value();
    ASSERT_EQ(reports.size(), 3U);
    // u0 was added after u1 and reported later, yet comes first: the list goes by user id and then
    // by client id.
    EXPECT_EQ(reports[0].userId, "u0");
    EXPECT_EQ(reports[0].hostName, "shared");
    EXPECT_EQ(reports[1].clientId, "52:54:00:00:00:0a");
    EXPECT_EQ(reports[1].hostName, "pc-new");
    EXPECT_EQ(reports[1].osName, "Ubuntu 24.04 LTS");
    EXPECT_EQ(reports[1].cpuCount, 16);
    EXPECT_EQ(reports[1].memoryMb, 65536);
    EXPECT_EQ(reports[1].disks, "/:1:0;/home:2:1");
    EXPECT_EQ(reports[1].received, 200);
    EXPECT_EQ(reports[2].clientId, "52:54:00:00:00:0b");
    // The other client of the same user keeps its own report and time.
    EXPECT_EQ(reports[2].received, 110);

    EXPECT_EQ(store().putPcReport(reportOf("ghost", "x", "y", 1)).error().code, Code::NotFound);
    EXPECT_TRUE(store().listPcReports("C2").value().empty());
}

TEST_P(StoreTest, AwkwardTextRoundTripsUnchangedInEveryPcReportField)
{
    addCompanyDeptUser("C1", "D1", "u1");
    int n = 0;
    for (const std::string& text : awkwardTexts()) {
        SCOPED_TRACE(text);
        // The number makes the client ids distinct, so no report replaces another. The host name
        // holds the bare text, which the loop below uses as the expected value.
        PcReport report = reportOf("u1", text + std::to_string(n++), text, 1);
        report.ipAddress = text;
        report.osName = text;
        report.kernel = text;
        report.cpu = text;
        report.disks = text;
        ASSERT_TRUE(store().putPcReport(report));
    }
    const auto reports = store().listPcReports("C1").value();
    ASSERT_EQ(reports.size(), awkwardTexts().size());
    for (const PcReport& report : reports) {
        // The list is sorted and not in the order of adding, so a report cannot be matched to a
        // text by its position; it carries the expected text itself.
        const std::string& text = report.hostName;
        // Searching backwards from position 0 can match at the start alone, so this checks that
        // the client id begins with the text, whatever number follows.
        EXPECT_EQ(report.clientId.rfind(text, 0), 0U);
        EXPECT_EQ(report.ipAddress, text);
        EXPECT_EQ(report.osName, text);
        EXPECT_EQ(report.kernel, text);
        EXPECT_EQ(report.cpu, text);
        EXPECT_EQ(report.disks, text);
    }
}

// Runs every StoreTest case on both back-ends, so a rule tested above has to hold for each of them
// alike.
INSTANTIATE_TEST_SUITE_P(Backends, StoreTest, ::testing::Values("sqlite", "postgresql"), backendName);

}  // namespace

}  // namespace vlt::server::test
