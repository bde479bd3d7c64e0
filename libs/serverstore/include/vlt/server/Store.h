#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace vlt::server {

// What went wrong in the storage; `detail` is for the server's own log and never holds a secret.
struct StoreError
{
    enum class Code
    {
        Unavailable,  // cannot open or reach the database
        Query,        // a statement failed
        Conflict,     // the row exists already (add of a company, department, user)
        NotFound,     // the row to change does not exist
        Invalid,      // a value the data model refuses (e.g. a user of an unknown department)
        TooNew,       // the database was written by a newer program
    };
    Code code = Code::Query;
    std::string detail;
};

template <class T> using StoreResult = tl::expected<T, StoreError>;
using StoreStatus = tl::expected<void, StoreError>;

// Seconds since the Unix epoch (UTC).
using UnixTime = std::int64_t;

struct Company
{
    std::string id;
    std::string name;
};

struct Department
{
    std::string company;
    std::string code;
    std::string name;
};

enum class UserStatus
{
    Active,
    Disabled,
    Deleted
};

struct User
{
    std::string company;
    std::string userId;
    std::string name;
    std::string deptCode;
    std::string userType = "0";  // "0" or "1"
    std::string verifier;        // Argon2id verifier (hashPassword); empty: no password set
    std::string policy;          // policy name within the company; empty: the company's "default"
    bool firstIssued = true;     // the password was issued by the administrator and not yet changed
    UserStatus status = UserStatus::Active;
};

// The values a login reply carries, each as the text the reply sends. Flags are "0"/"1", numbers
// decimal; forcedterminationpwd is an Argon2id verifier (never the password itself).
struct Policy
{
    std::string company;
    std::string name;
    // Why "1": a client reads a reply without the flag as permission to restore kept files, and
    // a policy made for another setting must not quietly take that away.
    std::string decordingpermissionflag = "1";
    std::string forcedterminationflag = "0";
    std::string forcedterminationpwd;
    std::string realtimeobservationflag = "0";
    std::string needchangepasswordflag = "0";
    std::string exclusionsearchfolders;
    std::string systempasswordsetupflag = "0";
    std::string systempasswordminlength = "0";
    std::string systempasswordexpirationperiod = "0";
    std::string screensaveractivationflag = "0";
    std::string screensaverwaitingminutes = "0";
    std::string jobprocessingtype = "0";
};

struct Session
{
    std::string tokenHash;  // lower-case hex of SHA-256 of the token; the token itself is never stored
    std::string company;
    std::string userId;
    std::string lastIp;
    std::string lastClientId;
    UnixTime created = 0;
    UnixTime lastSeen = 0;
    UnixTime lastPasswordCheck = 0;  // 0: never
    bool live = true;
};

// Common to every received record: the record key (32 hex digits), when it arrived and the user
// of the session that sent it.
struct ReceivedMeta
{
    std::string key;
    std::string senderCompany;
    std::string senderUser;
    UnixTime received = 0;
};

struct UserLogRecord
{
    ReceivedMeta meta;
    std::string companyId, deptCode, deptName, userId, userName, userType, logType, logData;
};

struct SearchLogRecord
{
    ReceivedMeta meta;
    std::string companyId, deptCode, deptName, userId, userName, userType, searchType, searchId, searchSeqNo,
        searchDate, patternId, patternSubId, patternCategoryName, patternName, searchWord, searchPath, result, fileType,
        ipAddress, clientId, fileId;
};

struct ScanPeriodRecord
{
    ReceivedMeta meta;
    std::string companyId, deptCode, deptName, userId, userName, userType, searchType, searchId, startDateTime,
        endDateTime, ipAddress, clientId;
};

struct ActionUpdateRecord
{
    ReceivedMeta meta;
    std::string companyId, userId, searchId, searchSeqNo, searchPath, result, ipAddress, clientId;
};

// A scan schedule. The kind's value is the number the client reads as the schedule type.
enum class ScheduleKind
{
    Monthly = 0,  // nthWeek (1-5), dayOfWeek, hour, minute
    Weekly = 1,   // dayOfWeek, hour, minute
    Daily = 2,    // hour, minute
    OnDate = 3,   // date, hour, minute
};

struct Schedule
{
    std::string company;
    std::string deptCode;  // empty: the whole company
    std::string date;      // "yyyy-MM-dd" (OnDate only)
    std::int64_t id = 0;   // given by addSchedule, per company, ascending in the order of adding
    ScheduleKind kind = ScheduleKind::Daily;
    int nthWeek = 0;    // 1-5 (Monthly only)
    int dayOfWeek = 0;  // 1 Sunday to 7 Saturday (Weekly and Monthly only)
    int hour = 0;       // 0-23
    int minute = 0;     // 0-59
};

// More schedules than this in one company are refused, so that the schedule reply of any user
// stays well inside the client's reply buffer.
inline constexpr std::size_t kMaxSchedulesPerCompany = 100;

// The latest report of one PC, kept per company, user and client id.
struct PcReport
{
    std::string company;
    std::string userId;
    std::string clientId;
    std::string hostName;
    std::string ipAddress;
    std::string osName;
    std::string kernel;
    std::string cpu;
    std::string disks;  // "<mount point>:<size MB>:<free MB>" joined by ";"
    std::int64_t cpuCount = 0;
    std::int64_t memoryMb = 0;
    UnixTime received = 0;
};

struct LogCounts
{
    std::int64_t userLogs = 0;
    std::int64_t searchLogs = 0;
    std::int64_t scanPeriods = 0;
    std::int64_t actionUpdates = 0;
};

// The management server's storage. Every call reports failures as values and never throws.
// A Store may be used from several threads; its calls are serialised, so a server that wants
// parallel storage work opens one Store per worker (several processes may share a PostgreSQL
// database).
class Store
{
public:
    virtual ~Store() = default;
    Store() = default;
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;
    Store(Store&&) = delete;
    Store& operator=(Store&&) = delete;

    // The schema version this database is at (equal to kSchemaVersion after a successful open).
    [[nodiscard]] virtual StoreResult<int> schemaVersion() = 0;

    [[nodiscard]] virtual StoreStatus addCompany(const Company& company) = 0;  // Conflict if it exists
    [[nodiscard]] virtual StoreResult<std::optional<Company>> findCompany(std::string_view id) = 0;
    [[nodiscard]] virtual StoreResult<std::vector<Company>> listCompanies() = 0;

    // NotFound when the company does not exist, Conflict when the code exists.
    [[nodiscard]] virtual StoreStatus addDepartment(const Department& department) = 0;
    [[nodiscard]] virtual StoreResult<std::optional<Department>> findDepartment(std::string_view company,
                                                                                std::string_view code) = 0;
    [[nodiscard]] virtual StoreResult<std::vector<Department>> listDepartments(std::string_view company) = 0;

    // NotFound when the company does not exist, Invalid for an unknown department, Conflict when the
    // user exists (in any status).
    [[nodiscard]] virtual StoreStatus addUser(const User& user) = 0;
    [[nodiscard]] virtual StoreResult<std::optional<User>> findUser(std::string_view company,
                                                                    std::string_view userId) = 0;
    [[nodiscard]] virtual StoreResult<std::vector<User>> listUsers(std::string_view company) = 0;
    // NotFound when the user does not exist.
    [[nodiscard]] virtual StoreStatus
    setUserStatus(std::string_view company, std::string_view userId, UserStatus status) = 0;
    [[nodiscard]] virtual StoreStatus
    setUserPassword(std::string_view company, std::string_view userId, std::string_view verifier, bool firstIssued) = 0;

    // Adds or replaces the policy (company, name). NotFound when the company does not exist.
    [[nodiscard]] virtual StoreStatus putPolicy(const Policy& policy) = 0;
    [[nodiscard]] virtual StoreResult<std::optional<Policy>> findPolicy(std::string_view company,
                                                                        std::string_view name) = 0;
    [[nodiscard]] virtual StoreResult<std::vector<Policy>> listPolicies(std::string_view company) = 0;

    // Opens a session; when endOthers, the user's other live sessions end in the same transaction.
    [[nodiscard]] virtual StoreStatus openSession(const Session& session, bool endOthers) = 0;
    [[nodiscard]] virtual StoreResult<std::optional<Session>> findSession(std::string_view tokenHash) = 0;
    // The user's most recently seen live session, if any.
    [[nodiscard]] virtual StoreResult<std::optional<Session>> findLiveSession(std::string_view company,
                                                                              std::string_view userId) = 0;
    // Records a request in the session: time, source address and client id. NotFound if unknown.
    [[nodiscard]] virtual StoreStatus
    touchSession(std::string_view tokenHash, UnixTime now, std::string_view ip, std::string_view clientId) = 0;
    [[nodiscard]] virtual StoreStatus recordPasswordCheck(std::string_view tokenHash, UnixTime now) = 0;
    [[nodiscard]] virtual StoreStatus endSession(std::string_view tokenHash) = 0;
    // Ends every live session of the user; returns how many ended.
    [[nodiscard]] virtual StoreResult<std::int64_t> endUserSessions(std::string_view company,
                                                                    std::string_view userId) = 0;

    // Failed logins, by scope text such as "account:<company>/<user>" or "source:<ip>".
    [[nodiscard]] virtual StoreStatus recordFailedLogin(std::string_view scope, UnixTime at) = 0;
    [[nodiscard]] virtual StoreResult<std::int64_t> countFailedLogins(std::string_view scope, UnixTime since) = 0;
    [[nodiscard]] virtual StoreStatus clearFailedLogins(std::string_view scope) = 0;
    // Forgets failures older than `before` in every scope.
    [[nodiscard]] virtual StoreStatus pruneFailedLogins(UnixTime before) = 0;

    // Received records. Each returns true when the key was new and the record stored, false when a
    // record with that key was stored before (the new one is dropped).
    [[nodiscard]] virtual StoreResult<bool> addUserLog(const UserLogRecord& record) = 0;
    [[nodiscard]] virtual StoreResult<bool> addSearchLog(const SearchLogRecord& record) = 0;
    [[nodiscard]] virtual StoreResult<bool> addScanPeriod(const ScanPeriodRecord& record) = 0;
    [[nodiscard]] virtual StoreResult<bool> addActionUpdate(const ActionUpdateRecord& record) = 0;
    [[nodiscard]] virtual StoreResult<std::optional<UserLogRecord>> findUserLog(std::string_view key) = 0;
    [[nodiscard]] virtual StoreResult<std::optional<SearchLogRecord>> findSearchLog(std::string_view key) = 0;
    [[nodiscard]] virtual StoreResult<std::optional<ScanPeriodRecord>> findScanPeriod(std::string_view key) = 0;
    [[nodiscard]] virtual StoreResult<std::optional<ActionUpdateRecord>> findActionUpdate(std::string_view key) = 0;
    [[nodiscard]] virtual StoreResult<LogCounts> countLogs() = 0;

    // Adds a schedule and returns its id. NotFound when the company does not exist, Invalid for an
    // unknown department, a value out of range or a company that has kMaxSchedulesPerCompany.
    [[nodiscard]] virtual StoreResult<std::int64_t> addSchedule(const Schedule& schedule) = 0;
    // Every schedule of the company, in the order of adding.
    [[nodiscard]] virtual StoreResult<std::vector<Schedule>> listSchedules(std::string_view company) = 0;
    // The schedules that apply to a member of `deptCode` (empty: of no department): the whole
    // company's and the department's, in the order of adding.
    [[nodiscard]] virtual StoreResult<std::vector<Schedule>> schedulesFor(std::string_view company,
                                                                          std::string_view deptCode) = 0;
    // NotFound when the company has no schedule with that id. The id of the company's last
    // schedule, once removed, is given again to the next one added.
    [[nodiscard]] virtual StoreStatus removeSchedule(std::string_view company, std::int64_t id) = 0;

    // Keeps the report, replacing an earlier one of the same company, user and client id.
    // NotFound when the user does not exist.
    [[nodiscard]] virtual StoreStatus putPcReport(const PcReport& report) = 0;
    // The company's reports ordered by user and client id.
    [[nodiscard]] virtual StoreResult<std::vector<PcReport>> listPcReports(std::string_view company) = 0;
};

// The schema version this program writes; a database at a higher version is refused.
inline constexpr int kSchemaVersion = 2;

// Whether `text` is a date of the calendar written "yyyy-MM-dd".
[[nodiscard]] bool isCalendarDate(std::string_view text);
// Whether the values that the schedule's kind uses are in range (the others are not looked at).
[[nodiscard]] bool scheduleValuesValid(const Schedule& schedule);

// Opens (and creates or migrates) the store at `url`: "sqlite:/path/to/file.db" or
// "postgresql:<libpq conninfo>".
[[nodiscard]] StoreResult<std::unique_ptr<Store>> openStore(const std::string& url);

}  // namespace vlt::server
