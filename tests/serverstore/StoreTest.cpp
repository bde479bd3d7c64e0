#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "StoreFixture.h"
#include "vlt/server/Password.h"

namespace vlt::server::test {

namespace {

using Code = StoreError::Code;

constexpr const char* kKeyA = "0123456789abcdef0123456789abcdef";
constexpr const char* kKeyB = "fedcba9876543210fedcba9876543210";

TEST_P(StoreTest, FreshDatabaseIsAtTheCurrentVersionAndReopensWithItsData)
{
    auto version = store().schemaVersion();
    ASSERT_TRUE(version);
    EXPECT_EQ(*version, 1);
    ASSERT_TRUE(store().addCompany({"C1", "First"}));
    m_store.reset();

    auto reopened = openStore(database().url());
    ASSERT_TRUE(reopened) << reopened.error().detail;
    EXPECT_EQ((*reopened)->schemaVersion().value_or(-1), 1);
    auto company = (*reopened)->findCompany("C1");
    ASSERT_TRUE(company);
    ASSERT_TRUE(company->has_value());
    EXPECT_EQ((*company)->name, "First");
}

TEST_P(StoreTest, DatabaseOfANewerProgramIsRefused)
{
    m_store.reset();
    ASSERT_TRUE(database().execRaw("INSERT INTO schema_version (version) VALUES (2)"));
    auto reopened = openStore(database().url());
    ASSERT_FALSE(reopened);
    EXPECT_EQ(reopened.error().code, Code::TooNew);
}

TEST_P(StoreTest, SeveralProcessesOpeningAnEmptyDatabaseAtOnceMigrateItOnce)
{
    m_store.reset();
    ASSERT_TRUE(database().execRaw("DROP TABLE action_updates; DROP TABLE scan_periods; DROP TABLE search_logs;"
                                   "DROP TABLE user_logs; DROP TABLE failed_logins; DROP TABLE sessions;"
                                   "DROP TABLE users; DROP TABLE policies; DROP TABLE departments;"
                                   "DROP TABLE companies; DROP TABLE schema_version;"));
    constexpr int kOpeners = 4;
    std::vector<std::string> failures(kOpeners);
    std::vector<std::thread> threads;
    threads.reserve(kOpeners);
    for (int i = 0; i < kOpeners; ++i) {
        threads.emplace_back([&, i] {
            auto opened = openStore(database().url());
            if (!opened) {
                failures[static_cast<std::size_t>(i)] = opened.error().detail;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const auto& failure : failures) {
        EXPECT_EQ(failure, "");
    }
    auto reopened = openStore(database().url());
    ASSERT_TRUE(reopened);
    ASSERT_TRUE(
        database().execRaw("INSERT INTO companies (id, name) SELECT 'rows' || COUNT(*), 'x' FROM schema_version"));
    EXPECT_TRUE((*reopened)->findCompany("rows1").value_or(std::nullopt).has_value())
        << "schema_version should hold exactly one row";
}

TEST_P(StoreTest, UnknownStoreAddressesAreRefused)
{
    for (const char* url : {"", "mysql:db", "sqlite:", "postgresql:host=/nonexistent/socket dbname=x"}) {
        auto opened = openStore(url);
        ASSERT_FALSE(opened) << url;
        EXPECT_EQ(opened.error().code, Code::Unavailable) << url;
    }
}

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
    EXPECT_TRUE(store().listUsers("C2").value().empty()) << "users of another company";
}

TEST_P(StoreTest, UserStatusAndPasswordChangesAreKept)
{
    addCompanyDeptUser("C1", "D1", "u1");
    auto verifier = hashPassword("correct horse");
    ASSERT_TRUE(verifier);
    ASSERT_TRUE(store().setUserPassword("C1", "u1", *verifier, false));
    auto user = store().findUser("C1", "u1").value();
    ASSERT_TRUE(user);
    EXPECT_FALSE(user->firstIssued);
    EXPECT_TRUE(verifyPassword(user->verifier, "correct horse"));
    EXPECT_FALSE(verifyPassword(user->verifier, "correct horsE"));
    EXPECT_EQ(user->status, UserStatus::Active);

    for (UserStatus status : {UserStatus::Disabled, UserStatus::Deleted, UserStatus::Active}) {
        ASSERT_TRUE(store().setUserStatus("C1", "u1", status));
        EXPECT_EQ(store().findUser("C1", "u1").value()->status, status);
    }
    EXPECT_EQ(store().setUserStatus("C1", "ghost", UserStatus::Disabled).error().code, Code::NotFound);
    EXPECT_EQ(store().setUserPassword("C1", "ghost", *verifier, true).error().code, Code::NotFound);
    EXPECT_FALSE(store().findUser("C1", "ghost").value().has_value());
}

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
    ASSERT_TRUE(store().openSession(sessionOf("h1", "u1", 100), true));
    Session second = sessionOf("h2", "u1", 200);
    second.lastIp = "192.0.2.20";
    ASSERT_TRUE(store().openSession(second, true));

    EXPECT_FALSE(store().findSession("h1").value()->live);
    auto live = store().findLiveSession("C1", "u1").value();
    ASSERT_TRUE(live);
    EXPECT_EQ(live->tokenHash, "h2");
    EXPECT_EQ(live->lastIp, "192.0.2.20");

    ASSERT_TRUE(store().openSession(sessionOf("h3", "u1", 300), false));
    EXPECT_TRUE(store().findSession("h2").value()->live) << "endOthers=false keeps the other session";
    EXPECT_EQ(store().endUserSessions("C1", "u1").value(), 2);
    EXPECT_FALSE(store().findLiveSession("C1", "u1").value().has_value());
    EXPECT_EQ(store().openSession(sessionOf("h1", "u1", 400), true).error().code, Code::Conflict)
        << "a token hash is used once";
    EXPECT_EQ(store().openSession(sessionOf("h9", "ghost", 400), true).error().code, Code::NotFound);
}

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
        ASSERT_TRUE(store().setUserStatus("C1", "u1", UserStatus::Active));
        const std::string hash = status == UserStatus::Disabled ? "hd" : "hx";
        ASSERT_TRUE(store().openSession(sessionOf(hash, "u1", 100), true));
        ASSERT_TRUE(store().setUserStatus("C1", "u1", status));
        EXPECT_FALSE(store().findSession(hash).value()->live);
    }
}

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

    ASSERT_TRUE(store().pruneFailedLogins(250));
    EXPECT_EQ(store().countFailedLogins(account, 0).value(), 1);
    ASSERT_TRUE(store().clearFailedLogins(account));
    EXPECT_EQ(store().countFailedLogins(account, 0).value(), 0);
    EXPECT_EQ(store().countFailedLogins(source, 0).value(), 1) << "clearing one scope keeps the others";
}

ReceivedMeta metaOf(const std::string& key)
{
    return ReceivedMeta{key, "C1", "u1", 1700000000};
}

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
    EXPECT_EQ(counts.userLogs, 2);
    EXPECT_EQ(counts.searchLogs, 1);
    EXPECT_EQ(counts.scanPeriods, 1);
    EXPECT_EQ(counts.actionUpdates, 1);
}

TEST_P(StoreTest, RecordKeysThatAreNot32HexDigitsAreRefused)
{
    UserLogRecord record;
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
    EXPECT_EQ(store().listCompanies().value().size(), awkwardTexts().size()) << "no statement ran twice or not at all";
}

// Fills every text field of a record with `text` (keys and times excepted).
template <class R> void fillAll(R& record, const std::string& text, std::initializer_list<std::string R::*> fields)
{
    for (auto field : fields) {
        record.*field = text;
    }
    record.meta.senderCompany = text;
    record.meta.senderUser = text;
}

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
        key.insert(0, 32 - key.size(), '0');
        U userLog;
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
    EXPECT_EQ(read->exclusionsearchfolders, "/tmp;/var/tmp");
    EXPECT_EQ(store().listPolicies("C1").value().size(), 1U);
    policy.company = "NOPE";
    EXPECT_EQ(store().putPolicy(policy).error().code, Code::NotFound);
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreTest, ::testing::Values("sqlite", "postgresql"), backendName);

}  // namespace

}  // namespace vlt::server::test
