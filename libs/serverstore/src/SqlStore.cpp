/*
 * Implements the Store interface in SQL that runs on both SQLite and PostgreSQL. openStore picks
 * the back-end from the address prefix, wraps its Connection in a SqlStore and brings the schema
 * up to date before handing the store out. One mutex serialises the use of that connection, and
 * work made of several dependent statements runs through inTransaction, so it takes effect as a
 * whole or not at all. Rows are read by position, so each column list, the parameters bound to it
 * and the function that maps its rows must keep the same order. Expected outcomes such as a
 * duplicate or a missing row are told from the count of changed rows and returned as StoreError
 * codes.
 */
#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <mutex>
#include <string>
#include <utility>

#include "Connection.h"
#include "Schema.h"

namespace vlt::server {

namespace detail {

namespace {

// migrate indexes the array by version number, so a migration added without raising
// kSchemaVersion, or the reverse, stops the build here.
static_assert(kMigrations.size() == static_cast<std::size_t>(kSchemaVersion), "one migration per schema version");

using Code = StoreError::Code;

// Reads the leading decimal number and reports no error: "42" gives 42, while empty text (a NULL
// column), text without a number and a value too large for 64 bits give 0.
std::int64_t toInt(const std::string& text)
{
    std::int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// These words are stored in users.status, so they must match both statusFrom and the CHECK
// constraint in the schema; a new status needs a migration too.
const char* statusText(UserStatus status)
{
    switch (status) {
    case UserStatus::Active:
        return "active";
    case UserStatus::Disabled:
        return "disabled";
    case UserStatus::Deleted:
        return "deleted";
    }
    return "active";
}

// Inverse of statusText. The column's CHECK constraint admits three words, so the fall-through at
// the end stands for "active".
UserStatus statusFrom(const std::string& text)
{
    if (text == "disabled") {
        return UserStatus::Disabled;
    }
    if (text == "deleted") {
        return UserStatus::Deleted;
    }
    return UserStatus::Active;
}

// A record key is 32 hex digits; it is kept in lower case so that the same key in either case is
// one record.
std::optional<std::string> normalisedKey(std::string_view key)
{
    // The length is tested before anything is copied; a key written with dashes has more than 32
    // characters and is refused here.
    if (key.size() != 32) {
        return std::nullopt;
    }
    std::string out(key);
    for (char& c : out) {
        // Shifts A to F to lower case, so 'C' becomes 'C' - 'A' + 'a' = 'c'. One character outside
        // the hex digits rejects the whole key.
        if (c >= 'A' && c <= 'F') {
            c = static_cast<char>(c - 'A' + 'a');
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return std::nullopt;
        }
    }
    return out;
}

// Pairs a column name with a pointer to the record member that holds its value. One list can then
// drive the SQL text, the binding of parameters and the reading of rows for a record type.
template <class R> using FieldList = std::vector<std::pair<const char*, std::string R::*>>;

// Left undefined on purpose of the specialisations below: a record type without its own field list
// fails to compile instead of reaching the database.
template <class R> struct RecordTable;

// Lists the columns that come from the record itself; the key, the receipt time and the sender are
// added by RecordSql. A name here must exist in the table's CREATE statement, so a new field also
// needs a new migration.
template <> struct RecordTable<UserLogRecord>
{
    using R = UserLogRecord;
    static constexpr const char* kTable = "user_logs";

    static const FieldList<R>& fields()
    {
        // Built on first use and then shared; C++ makes this initialisation thread-safe, which
        // matters because addRecord reads the list before it takes the store's mutex.
        static const FieldList<R> list = {
            {"companyid", &R::companyId},
            {"deptcode", &R::deptCode},
            {"deptname", &R::deptName},
            {"userid", &R::userId},
            {"username", &R::userName},
            {"usertype", &R::userType},
            {"logtype", &R::logType},
            {"logdata", &R::logData},
        };
        return list;
    }
};

// The widest record: its 21 fields follow the four common columns, so its insert runs from $1 to
// $25. Fields may be reordered freely, since the insert, the select and the row reader all walk
// this same list.
template <> struct RecordTable<SearchLogRecord>
{
    using R = SearchLogRecord;
    static constexpr const char* kTable = "search_logs";

    static const FieldList<R>& fields()
    {
        static const FieldList<R> list = {
            {"companyid", &R::companyId},
            {"deptcode", &R::deptCode},
            {"deptname", &R::deptName},
            {"userid", &R::userId},
            {"username", &R::userName},
            {"usertype", &R::userType},
            {"searchtype", &R::searchType},
            {"searchid", &R::searchId},
            {"searchseqno", &R::searchSeqNo},
            {"searchdate", &R::searchDate},
            {"patternid", &R::patternId},
            {"patternsubid", &R::patternSubId},
            {"patterncategoryname", &R::patternCategoryName},
            {"patternname", &R::patternName},
            {"searchword", &R::searchWord},
            {"searchpath", &R::searchPath},
            {"result", &R::result},
            {"filetype", &R::fileType},
            {"ipaddress", &R::ipAddress},
            {"clientid", &R::clientId},
            {"fileid", &R::fileId},
        };
        return list;
    }
};

// Holds one scan's start and end as text, just as the record carries them; nothing here parses or
// compares the two times.
template <> struct RecordTable<ScanPeriodRecord>
{
    using R = ScanPeriodRecord;
    static constexpr const char* kTable = "scan_periods";

    static const FieldList<R>& fields()
    {
        static const FieldList<R> list = {
            {"companyid", &R::companyId},
            {"deptcode", &R::deptCode},
            {"deptname", &R::deptName},
            {"userid", &R::userId},
            {"username", &R::userName},
            {"usertype", &R::userType},
            {"searchtype", &R::searchType},
            {"searchid", &R::searchId},
            {"startdatetime", &R::startDateTime},
            {"enddatetime", &R::endDateTime},
            {"ipaddress", &R::ipAddress},
            {"clientid", &R::clientId},
        };
        return list;
    }
};

// Carries no department or user names, unlike the other three record tables, so the list starts
// with the company and goes straight to the user.
template <> struct RecordTable<ActionUpdateRecord>
{
    using R = ActionUpdateRecord;
    static constexpr const char* kTable = "action_updates";

    static const FieldList<R>& fields()
    {
        static const FieldList<R> list = {
            {"companyid", &R::companyId},
            {"userid", &R::userId},
            {"searchid", &R::searchId},
            {"searchseqno", &R::searchSeqNo},
            {"searchpath", &R::searchPath},
            {"result", &R::result},
            {"ipaddress", &R::ipAddress},
            {"clientid", &R::clientId},
        };
        return list;
    }
};

// The statements of a record table, built once from the fixed column names.
template <class R> struct RecordSql
{
    // Takes the key as $1, receipt time as $2, sender as $3 and $4, and the record's fields from
    // $5 on; addRecord must bind in that order.
    std::string insert;
    // Takes the key as $1 and returns receipt time, sender company and sender user before the
    // record's fields.
    std::string select;

    static const RecordSql& get()
    {
        // There is one static object for each record type. Its strings stay at a fixed address for
        // the life of the program, which the PostgreSQL connection needs because it caches
        // prepared statements by the address of their text.
        static const RecordSql sql = [] {
            RecordSql s;
            std::string columns = "record_key, received, sender_company, sender_user";
            std::string values = "$1, $2, $3, $4";
            std::string selected = "received, sender_company, sender_user";
            // Number of the last placeholder used so far; the loop raises it before use, so the
            // first field gets $5.
            int n = 4;
            // Names and placeholders are appended in the same step so they can't drift apart. For
            // a user log the columns end in logdata and the values in $12, which is 4 + 8 fields.
            for (const auto& field : RecordTable<R>::fields()) {
                columns += std::string(", ") + field.first;
                values += ", $" + std::to_string(++n);
                selected += std::string(", ") + field.first;
            }
            // A key that is already present makes the insert change no rows instead of failing.
            // addRecord turns that count into its true or false answer, so sending the same record
            // twice does no harm.
            s.insert = std::string("INSERT INTO ") + RecordTable<R>::kTable + " (" + columns + ") VALUES (" + values
                       + ") ON CONFLICT (record_key) DO NOTHING";
            // The key is left out of the selected columns because the caller already has it; the
            // first column read back is therefore the receipt time.
            s.select = "SELECT " + selected + " FROM " + RecordTable<R>::kTable + " WHERE record_key = $1";
            return s;
        }();
        return sql;
    }
};

// Ties a column to its member of Policy, so that the upsert, the selects and the row reader share
// one list and a new setting is added in one place beside its migration.
struct PolicyColumn
{
    const char* name;
    std::string Policy::*field;
};

// The policy's columns in table order; the first two are its key.
constexpr std::array<PolicyColumn, 14> kPolicyColumnList = {{
    {"company", &Policy::company},
    {"name", &Policy::name},
    {"decordingpermissionflag", &Policy::decordingpermissionflag},
    {"forcedterminationflag", &Policy::forcedterminationflag},
    {"forcedterminationpwd", &Policy::forcedterminationpwd},
    {"realtimeobservationflag", &Policy::realtimeobservationflag},
    {"needchangepasswordflag", &Policy::needchangepasswordflag},
    {"exclusionsearchfolders", &Policy::exclusionsearchfolders},
    {"systempasswordsetupflag", &Policy::systempasswordsetupflag},
    {"systempasswordminlength", &Policy::systempasswordminlength},
    {"systempasswordexpirationperiod", &Policy::systempasswordexpirationperiod},
    {"screensaveractivationflag", &Policy::screensaveractivationflag},
    {"screensaverwaitingminutes", &Policy::screensaverwaitingminutes},
    {"jobprocessingtype", &Policy::jobprocessingtype},
}};

// Joins the names with commas once and returns a reference to the static text. The order is that
// of kPolicyColumnList, which putPolicy and policyFrom also follow.
const std::string& policyColumns()
{
    static const std::string columns = [] {
        std::string s;
        for (const PolicyColumn& column : kPolicyColumnList) {
            if (!s.empty()) {
                s += ", ";
            }
            s += column.name;
        }
        return s;
    }();
    return columns;
}

// The id comes first here although the table declares the company first. scheduleFrom and the
// insert in addSchedule depend on this order, not on the table's.
constexpr const char* kScheduleColumns = "id, company, dept_code, kind, nth_week, day_of_week, on_date, hour, minute";
// Twelve names, matching $1 to $12 in putPcReport and row[0] to row[11] in pcReportFrom; change
// the three together.
constexpr const char* kPcReportColumns = "company, user_id, client_id, host_name, ip_address, os_name, kernel, cpu, "
                                         "cpu_count, memory_mb, disks, received";

// Expects a row selected with kScheduleColumns. A NULL department arrives as empty text, so an
// empty deptCode means that the schedule applies to the whole company.
Schedule scheduleFrom(const Row& row)
{
    Schedule schedule;
    schedule.id = toInt(row[0]);
    schedule.company = row[1];
    schedule.deptCode = row[2];
    // The enumeration is stored as its number, so the numbers of existing kinds must not change
    // once rows exist. The schema limits the column to 0 to 3.
    schedule.kind = static_cast<ScheduleKind>(toInt(row[3]));
    schedule.nthWeek = static_cast<int>(toInt(row[4]));
    schedule.dayOfWeek = static_cast<int>(toInt(row[5]));
    schedule.date = row[6];
    schedule.hour = static_cast<int>(toInt(row[7]));
    schedule.minute = static_cast<int>(toInt(row[8]));
    return schedule;
}

// The schedule with only the values of its kind; the others are zero or empty.
Schedule onlyItsValues(const Schedule& schedule)
{
    // The id is not carried over because addSchedule assigns it. Clearing unused values also
    // matters for the schema: a daily schedule with dayOfWeek 99 passes scheduleValuesValid, which
    // ignores that field, but the stored 99 would break the CHECK of 0 to 7.
    Schedule out;
    out.company = schedule.company;
    out.deptCode = schedule.deptCode;
    out.kind = schedule.kind;
    out.hour = schedule.hour;
    out.minute = schedule.minute;
    switch (schedule.kind) {
    // A monthly schedule is the one kind that needs both the week of the month and the weekday.
    case ScheduleKind::Monthly:
        out.nthWeek = schedule.nthWeek;
        out.dayOfWeek = schedule.dayOfWeek;
        break;
    case ScheduleKind::Weekly:
        out.dayOfWeek = schedule.dayOfWeek;
        break;
    case ScheduleKind::Daily:
        break;
    case ScheduleKind::OnDate:
        out.date = schedule.date;
        break;
    }
    return out;
}

// Expects a row selected with kPcReportColumns; the processor count, the memory size and the
// receipt time are turned back from decimal text into numbers.
PcReport pcReportFrom(const Row& row)
{
    PcReport report;
    report.company = row[0];
    report.userId = row[1];
    report.clientId = row[2];
    report.hostName = row[3];
    report.ipAddress = row[4];
    report.osName = row[5];
    report.kernel = row[6];
    report.cpu = row[7];
    report.cpuCount = toInt(row[8]);
    report.memoryMb = toInt(row[9]);
    report.disks = row[10];
    report.received = toInt(row[11]);
    return report;
}

// Order shared by the insert in addUser and the indexes in userFrom.
constexpr const char* kUserColumns =
    "company, user_id, name, dept_code, user_type, verifier, first_issued, status, policy";
// Order shared by the insert in openSession and the indexes in sessionFrom.
constexpr const char* kSessionColumns =
    "token_hash, company, user_id, live, last_ip, last_client_id, created, last_seen, last_password_check";

// Undoes the conversions of addUser: a NULL department becomes empty text again, the stored 0 or 1
// a bool, and the status word an enumeration value.
User userFrom(const Row& row)
{
    User user;
    user.company = row[0];
    user.userId = row[1];
    user.name = row[2];
    user.deptCode = row[3];
    user.userType = row[4];
    user.verifier = row[5];
    user.firstIssued = toInt(row[6]) != 0;
    user.status = statusFrom(row[7]);
    user.policy = row[8];
    return user;
}

// The three times are kept as integers, and live is stored as 0 or 1 because both back-ends accept
// an INTEGER there.
Session sessionFrom(const Row& row)
{
    Session session;
    session.tokenHash = row[0];
    session.company = row[1];
    session.userId = row[2];
    session.live = toInt(row[3]) != 0;
    session.lastIp = row[4];
    session.lastClientId = row[5];
    session.created = toInt(row[6]);
    session.lastSeen = toInt(row[7]);
    session.lastPasswordCheck = toInt(row[8]);
    return session;
}

// Works without fixed indexes: the selects use policyColumns(), so column i of the row belongs to
// entry i of the list.
Policy policyFrom(const Row& row)
{
    Policy policy;
    for (std::size_t i = 0; i < kPolicyColumnList.size(); ++i) {
        policy.*kPolicyColumnList.at(i).field = row[i];
    }
    return policy;
}

// The mutex is not recursive, so a public method that holds it must not call another one that
// locks it. Of the private helpers, addRecord and findRecord take the lock themselves; the others
// expect the caller to hold it.
class SqlStore final : public Store
{
public:
    explicit SqlStore(std::unique_ptr<Connection> connection)
        : m_db(std::move(connection))
    {}

    // Must succeed before the other methods are used, since they rely on the tables it creates.
    // Everything happens in one transaction, so a migration that fails halfway leaves the database
    // at the version it had.
    StoreStatus migrate()
    {
        const std::lock_guard lock(m_mutex);
        return inTransaction([&]() -> StoreStatus {
            // Taken before the version is read. A second server starting at the same time waits
            // here, then reads the version the first one recorded and finds nothing left to apply.
            if (auto locked = m_db->lockForMigration(); !locked) {
                return locked;
            }
            // Has to precede currentVersion, which reads this table. On a new database it creates
            // the table empty; on later starts it changes nothing.
            if (auto made = m_db->script("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
                !made) {
                return made;
            }
            auto current = currentVersion();
            if (!current) {
                return tl::make_unexpected(current.error());
            }
            // An older program can't know what later migrations changed, so it refuses to work on
            // the newer layout.
            if (*current > kSchemaVersion) {
                return storeFail(Code::TooNew,
                                 "the database is at schema version " + std::to_string(*current)
                                     + ", newer than this program's " + std::to_string(kSchemaVersion));
            }
            // Version N is stored at index N - 1. A new database runs indexes 0 and 1; one at
            // version 1 runs just index 1; one that is up to date skips the loop.
            for (int version = *current + 1; version <= kSchemaVersion; ++version) {
                if (auto applied = m_db->script(kMigrations.at(static_cast<std::size_t>(version - 1))); !applied) {
                    return applied;
                }
                // Adds a row per applied version instead of updating a single one, and
                // currentVersion takes the highest. The row commits together with the changes it
                // describes.
                auto recorded =
                    m_db->exec("INSERT INTO schema_version (version) VALUES ($1)", {Param::of(std::int64_t{version})});
                if (!recorded) {
                    return tl::make_unexpected(recorded.error());
                }
            }
            return {};
        });
    }

    StoreResult<int> schemaVersion() override
    {
        const std::lock_guard lock(m_mutex);
        return currentVersion();
    }

    StoreStatus addCompany(const Company& company) override
    {
        const std::lock_guard lock(m_mutex);
        // A single statement is atomic by itself, so no transaction is needed. DO NOTHING turns an
        // existing id into a count of 0, reported below as Conflict, and leaves the stored name as
        // it was.
        auto added = m_db->exec("INSERT INTO companies (id, name) VALUES ($1, $2) ON CONFLICT (id) DO NOTHING",
                                {Param::of(company.id), Param::of(company.name)});
        if (!added) {
            return tl::make_unexpected(added.error());
        }
        if (*added == 0) {
            return storeFail(Code::Conflict, "the company exists");
        }
        return {};
    }

    // A company that isn't there is an empty optional and not an error; errors are kept for
    // failures of the database. The other find methods follow the same rule.
    StoreResult<std::optional<Company>> findCompany(std::string_view id) override
    {
        const std::lock_guard lock(m_mutex);
        return one<Company>("SELECT id, name FROM companies WHERE id = $1", {Param::of(id)}, [](const Row& row) {
            return Company{row[0], row[1]};
        });
    }

    StoreResult<std::vector<Company>> listCompanies() override
    {
        const std::lock_guard lock(m_mutex);
        return all<Company>("SELECT id, name FROM companies ORDER BY id", {}, [](const Row& row) {
            return Company{row[0], row[1]};
        });
    }

    // The company is looked up first so that a missing one is reported as NotFound; left to the
    // foreign key, it would come back as a general constraint failure.
    StoreStatus addDepartment(const Department& department) override
    {
        const std::lock_guard lock(m_mutex);
        return inTransaction([&]() -> StoreStatus {
            if (auto known = requireCompany(department.company); !known) {
                return known;
            }
            auto added =
                m_db->exec("INSERT INTO departments (company, code, name) VALUES ($1, $2, $3) ON CONFLICT (company, "
                           "code) DO NOTHING",
                           {Param::of(department.company), Param::of(department.code), Param::of(department.name)});
            if (!added) {
                return tl::make_unexpected(added.error());
            }
            // The code is unique within its company, so two companies may use the same one without
            // a conflict.
            if (*added == 0) {
                return storeFail(Code::Conflict, "the department exists");
            }
            return {};
        });
    }

    StoreResult<std::optional<Department>> findDepartment(std::string_view company, std::string_view code) override
    {
        const std::lock_guard lock(m_mutex);
        return one<Department>("SELECT company, code, name FROM departments WHERE company = $1 AND code = $2",
                               {Param::of(company), Param::of(code)},
                               [](const Row& row) {
                                   return Department{row[0], row[1], row[2]};
                               });
    }

    StoreResult<std::vector<Department>> listDepartments(std::string_view company) override
    {
        const std::lock_guard lock(m_mutex);
        return all<Department>("SELECT company, code, name FROM departments WHERE company = $1 ORDER BY code",
                               {Param::of(company)},
                               [](const Row& row) {
                                   return Department{row[0], row[1], row[2]};
                               });
    }

    // The order of the checks decides which error the caller sees: NotFound for the company, then
    // Invalid for the department, then Conflict for a user id already in use in that company.
    StoreStatus addUser(const User& user) override
    {
        const std::lock_guard lock(m_mutex);
        return inTransaction([&]() -> StoreStatus {
            if (auto known = requireCompany(user.company); !known) {
                return known;
            }
            // A user without a department is allowed. The empty text is stored as NULL further
            // down, and a foreign key with a NULL column is not checked.
            if (!user.deptCode.empty()) {
                auto dept = m_db->query("SELECT 1 FROM departments WHERE company = $1 AND code = $2",
                                        {Param::of(user.company), Param::of(user.deptCode)});
                if (!dept) {
                    return tl::make_unexpected(dept.error());
                }
                if (dept->empty()) {
                    return storeFail(Code::Invalid, "the department does not exist");
                }
            }
            // Static so that the text keeps one address. The PostgreSQL connection looks
            // statements up by address, and a temporary string could leave its address to a
            // different statement. The other assembled statements in this class are static for the
            // same reason.
            static const std::string sql = std::string("INSERT INTO users (") + kUserColumns
                                           + ") VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)"
                                             " ON CONFLICT (company, user_id) DO NOTHING";
            auto added = m_db->exec(sql.c_str(),
                                    {Param::of(user.company),
                                     Param::of(user.userId),
                                     Param::of(user.name),
                                     Param::orNull(user.deptCode),
                                     Param::of(user.userType),
                                     Param::of(user.verifier),
                                     Param::of(std::int64_t{user.firstIssued ? 1 : 0}),
                                     Param::of(statusText(user.status)),
                                     Param::of(user.policy)});
            if (!added) {
                return tl::make_unexpected(added.error());
            }
            // Nothing is overwritten: the existing user keeps their name, verifier and status.
            // This also covers a user whose status is "deleted", because that row still holds the
            // id.
            if (*added == 0) {
                return storeFail(Code::Conflict, "the user exists");
            }
            return {};
        });
    }

    // Applies no status filter, so disabled and deleted users are returned as well; the caller has
    // to look at the status before letting someone in.
    StoreResult<std::optional<User>> findUser(std::string_view company, std::string_view userId) override
    {
        const std::lock_guard lock(m_mutex);
        static const std::string sql =
            std::string("SELECT ") + kUserColumns + " FROM users WHERE company = $1 AND user_id = $2";
        return one<User>(sql.c_str(), {Param::of(company), Param::of(userId)}, userFrom);
    }

    // Like findUser, includes users of any status; the order by user id makes the result
    // repeatable.
    StoreResult<std::vector<User>> listUsers(std::string_view company) override
    {
        const std::lock_guard lock(m_mutex);
        static const std::string sql =
            std::string("SELECT ") + kUserColumns + " FROM users WHERE company = $1 ORDER BY user_id";
        return all<User>(sql.c_str(), {Param::of(company)}, userFrom);
    }

    // Even "deleted" is just a status here. The row stays, and so do the sessions and PC reports
    // that refer to it. The status and the sessions change in one transaction, so no one can see a
    // disabled user with sessions still open.
    StoreStatus setUserStatus(std::string_view company, std::string_view userId, UserStatus status) override
    {
        const std::lock_guard lock(m_mutex);
        return inTransaction([&]() -> StoreStatus {
            auto changed = m_db->exec("UPDATE users SET status = $3 WHERE company = $1 AND user_id = $2",
                                      {Param::of(company), Param::of(userId), Param::of(statusText(status))});
            if (!changed) {
                return tl::make_unexpected(changed.error());
            }
            if (*changed == 0) {
                return storeFail(Code::NotFound, "the user does not exist");
            }
            // Why: a user who may no longer log in must not keep working through an open session.
            if (status != UserStatus::Active) {
                // A user without open sessions gives a count of 0, which is fine and is not
                // checked. Setting the user active again later doesn't reopen the sessions ended
                // here.
                auto ended = m_db->exec("UPDATE sessions SET live = 0 WHERE company = $1 AND user_id = $2 AND live = 1",
                                        {Param::of(company), Param::of(userId)});
                if (!ended) {
                    return tl::make_unexpected(ended.error());
                }
            }
            return {};
        });
    }

    // Stores the verifier exactly as it is passed in, without hashing it, and sets the
    // first-issued mark in the same update so the two can't disagree. A changed count of 0 means
    // that no such user exists.
    StoreStatus setUserPassword(std::string_view company,
                                std::string_view userId,
                                std::string_view verifier,
                                bool firstIssued) override
    {
        const std::lock_guard lock(m_mutex);
        auto changed = m_db->exec(
            "UPDATE users SET verifier = $3, first_issued = $4 WHERE company = $1 AND user_id = $2",
            {Param::of(company), Param::of(userId), Param::of(verifier), Param::of(std::int64_t{firstIssued ? 1 : 0})});
        if (!changed) {
            return tl::make_unexpected(changed.error());
        }
        if (*changed == 0) {
            return storeFail(Code::NotFound, "the user does not exist");
        }
        return {};
    }

    // Adds the policy or replaces the one with the same company and name; the caller isn't told
    // which happened. Settings are replaced as a whole, so an empty member overwrites the stored
    // value with empty text.
    StoreStatus putPolicy(const Policy& policy) override
    {
        const std::lock_guard lock(m_mutex);
        return inTransaction([&]() -> StoreStatus {
            if (auto known = requireCompany(policy.company); !known) {
                return known;
            }
            static const std::string sql = [] {
                std::string s = "INSERT INTO policies (";
                s += policyColumns();
                s += ") VALUES (";
                // Writes one placeholder per column with no comma before the first: "$1, $2" and
                // so on up to "$14".
                for (std::size_t i = 1; i <= kPolicyColumnList.size(); ++i) {
                    s += i > 1 ? ", $" : "$";
                    s += std::to_string(i);
                }
                s += ") ON CONFLICT (company, name) DO UPDATE SET ";
                // Starts at index 2 to leave out company and name, the key by which the row was
                // found. Each later column becomes "x = excluded.x", where excluded stands for the
                // row that the insert tried to add.
                for (std::size_t i = 2; i < kPolicyColumnList.size(); ++i) {
                    const std::string column = kPolicyColumnList.at(i).name;
                    s += i > 2 ? ", " : "";
                    s += column;
                    s += " = excluded.";
                    s += column;
                }
                return s;
            }();
            Params params;
            params.reserve(kPolicyColumnList.size());
            // Walks the same list that produced the placeholders, so parameter i matches column i.
            for (const PolicyColumn& column : kPolicyColumnList) {
                params.push_back(Param::of(policy.*column.field));
            }
            auto put = m_db->exec(sql.c_str(), params);
            if (!put) {
                return tl::make_unexpected(put.error());
            }
            return {};
        });
    }

    // Looks for this exact name and offers no fallback: a user may carry a policy name for which
    // no row exists, since users.policy has no foreign key.
    StoreResult<std::optional<Policy>> findPolicy(std::string_view company, std::string_view name) override
    {
        const std::lock_guard lock(m_mutex);
        static const std::string sql = "SELECT " + policyColumns() + " FROM policies WHERE company = $1 AND name = $2";
        return one<Policy>(sql.c_str(), {Param::of(company), Param::of(name)}, policyFrom);
    }

    StoreResult<std::vector<Policy>> listPolicies(std::string_view company) override
    {
        const std::lock_guard lock(m_mutex);
        static const std::string sql = "SELECT " + policyColumns() + " FROM policies WHERE company = $1 ORDER BY name";
        return all<Policy>(sql.c_str(), {Param::of(company)}, policyFrom);
    }

    // Ending the old sessions and adding the new one share a transaction; if the insert fails, the
    // old sessions stay open.
    StoreStatus openSession(const Session& session, bool endOthers) override
    {
        const std::lock_guard lock(m_mutex);
        return inTransaction([&]() -> StoreStatus {
            // Must come before the insert, because the update matches on company and user and
            // would otherwise end the new session too.
            if (endOthers) {
                auto ended = m_db->exec("UPDATE sessions SET live = 0 WHERE company = $1 AND user_id = $2 AND live = 1",
                                        {Param::of(session.company), Param::of(session.userId)});
                if (!ended) {
                    return tl::make_unexpected(ended.error());
                }
            }
            static const std::string sql = std::string("INSERT INTO sessions (") + kSessionColumns
                                           + ") VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)";
            auto added = m_db->exec(sql.c_str(),
                                    {Param::of(session.tokenHash),
                                     Param::of(session.company),
                                     Param::of(session.userId),
                                     Param::of(std::int64_t{session.live ? 1 : 0}),
                                     Param::of(session.lastIp),
                                     Param::of(session.lastClientId),
                                     Param::of(session.created),
                                     Param::of(session.lastSeen),
                                     Param::of(session.lastPasswordCheck)});
            if (!added) {
                // The values bound here are non-NULL and live is 0 or 1, so the constraint that
                // can still fail in this way is the foreign key to users. The general code is
                // therefore turned into a more exact one.
                if (added.error().code == Code::Invalid) {
                    return storeFail(Code::NotFound, "the user does not exist");
                }
                return tl::make_unexpected(added.error());
            }
            return {};
        });
    }

    // Returns ended sessions too, so the caller must check live before accepting the token.
    StoreResult<std::optional<Session>> findSession(std::string_view tokenHash) override
    {
        const std::lock_guard lock(m_mutex);
        static const std::string sql =
            std::string("SELECT ") + kSessionColumns + " FROM sessions WHERE token_hash = $1";
        return one<Session>(sql.c_str(), {Param::of(tokenHash)}, sessionFrom);
    }

    // A user can have several live sessions when they were opened without endOthers. The one seen
    // last is chosen, and the later created wins when two were seen at the same time.
    StoreResult<std::optional<Session>> findLiveSession(std::string_view company, std::string_view userId) override
    {
        const std::lock_guard lock(m_mutex);
        static const std::string sql = std::string("SELECT ") + kSessionColumns
                                       + " FROM sessions WHERE company = $1 AND user_id = $2 AND live = 1"
                                         " ORDER BY last_seen DESC, created DESC LIMIT 1";
        return one<Session>(sql.c_str(), {Param::of(company), Param::of(userId)}, sessionFrom);
    }

    StoreStatus
    touchSession(std::string_view tokenHash, UnixTime now, std::string_view ip, std::string_view clientId) override
    {
        const std::lock_guard lock(m_mutex);
        // The match is on the token hash alone, so NotFound means that the row doesn't exist and
        // says nothing about whether the session is still live.
        return changeOne("UPDATE sessions SET last_seen = $2, last_ip = $3, last_client_id = $4 WHERE token_hash = $1",
                         {Param::of(tokenHash), Param::of(now), Param::of(ip), Param::of(clientId)},
                         "the session does not exist");
    }

    StoreStatus recordPasswordCheck(std::string_view tokenHash, UnixTime now) override
    {
        const std::lock_guard lock(m_mutex);
        // Leaves last_seen alone: the time of the last password check is kept apart from the time
        // of the last activity.
        return changeOne("UPDATE sessions SET last_password_check = $2 WHERE token_hash = $1",
                         {Param::of(tokenHash), Param::of(now)},
                         "the session does not exist");
    }

    StoreStatus endSession(std::string_view tokenHash) override
    {
        const std::lock_guard lock(m_mutex);
        // Ending a session twice succeeds, because both databases count a matched row as changed
        // even if live was already 0. The row stays and can still be found by its hash.
        return changeOne(
            "UPDATE sessions SET live = 0 WHERE token_hash = $1", {Param::of(tokenHash)}, "the session does not exist");
    }

    // The live = 1 condition makes the count the number of sessions really ended. An unknown user
    // or one with no open session gives 0 and no error.
    StoreResult<std::int64_t> endUserSessions(std::string_view company, std::string_view userId) override
    {
        const std::lock_guard lock(m_mutex);
        return m_db->exec("UPDATE sessions SET live = 0 WHERE company = $1 AND user_id = $2 AND live = 1",
                          {Param::of(company), Param::of(userId)});
    }

    // Adds a row for each failure. The table has no unique key, so two failures of one scope in
    // the same second count as two.
    StoreStatus recordFailedLogin(std::string_view scope, UnixTime at) override
    {
        const std::lock_guard lock(m_mutex);
        auto added = m_db->exec("INSERT INTO failed_logins (scope, failed_at) VALUES ($1, $2)",
                                {Param::of(scope), Param::of(at)});
        if (!added) {
            return tl::make_unexpected(added.error());
        }
        return {};
    }

    // The start time is included: with failures at 100, 105 and 110, a since of 105 gives 2.
    StoreResult<std::int64_t> countFailedLogins(std::string_view scope, UnixTime since) override
    {
        const std::lock_guard lock(m_mutex);
        auto rows = m_db->query("SELECT COUNT(*) FROM failed_logins WHERE scope = $1 AND failed_at >= $2",
                                {Param::of(scope), Param::of(since)});
        if (!rows) {
            return tl::make_unexpected(rows.error());
        }
        return rows->empty() ? std::int64_t{0} : toInt(rows->front().at(0));
    }

    // Removes the failures of this scope and no others. Having nothing to remove counts as
    // success.
    StoreStatus clearFailedLogins(std::string_view scope) override
    {
        const std::lock_guard lock(m_mutex);
        auto removed = m_db->exec("DELETE FROM failed_logins WHERE scope = $1", {Param::of(scope)});
        if (!removed) {
            return tl::make_unexpected(removed.error());
        }
        return {};
    }

    // Works across scopes and keeps rows at exactly the given time. This fits countFailedLogins:
    // pruning with the same time that is used as since removes no row that would still be counted.
    StoreStatus pruneFailedLogins(UnixTime before) override
    {
        const std::lock_guard lock(m_mutex);
        auto removed = m_db->exec("DELETE FROM failed_logins WHERE failed_at < $1", {Param::of(before)});
        if (!removed) {
            return tl::make_unexpected(removed.error());
        }
        return {};
    }

    // Like the three methods after it, leaves the work to addRecord, where the record's type
    // selects the table. True means the record was stored, false that its key was there already.
    StoreResult<bool> addUserLog(const UserLogRecord& record) override { return addRecord(record); }

    StoreResult<bool> addSearchLog(const SearchLogRecord& record) override { return addRecord(record); }

    StoreResult<bool> addScanPeriod(const ScanPeriodRecord& record) override { return addRecord(record); }

    StoreResult<bool> addActionUpdate(const ActionUpdateRecord& record) override { return addRecord(record); }

    // The result can't show the type by itself from a key, so each find method names the record
    // type, and with it the table to search.
    StoreResult<std::optional<UserLogRecord>> findUserLog(std::string_view key) override
    {
        return findRecord<UserLogRecord>(key);
    }

    StoreResult<std::optional<SearchLogRecord>> findSearchLog(std::string_view key) override
    {
        return findRecord<SearchLogRecord>(key);
    }

    StoreResult<std::optional<ScanPeriodRecord>> findScanPeriod(std::string_view key) override
    {
        return findRecord<ScanPeriodRecord>(key);
    }

    StoreResult<std::optional<ActionUpdateRecord>> findActionUpdate(std::string_view key) override
    {
        return findRecord<ActionUpdateRecord>(key);
    }

    StoreResult<LogCounts> countLogs() override
    {
        const std::lock_guard lock(m_mutex);
        // A single statement reads the four tables, so the counts belong to the same moment even
        // while another server is adding records.
        auto rows = m_db->query("SELECT (SELECT COUNT(*) FROM user_logs), (SELECT COUNT(*) FROM search_logs),"
                                " (SELECT COUNT(*) FROM scan_periods), (SELECT COUNT(*) FROM action_updates)",
                                {});
        if (!rows) {
            return tl::make_unexpected(rows.error());
        }
        // The row is read by index below, so its width is checked first.
        if (rows->empty() || rows->front().size() != 4) {
            return storeFail(Code::Query, "the log counts came back malformed");
        }
        const Row& row = rows->front();
        return LogCounts{toInt(row[0]), toInt(row[1]), toInt(row[2]), toInt(row[3])};
    }

    // Returns the id given to the new schedule, counted separately for each company. Values are
    // checked and trimmed before the mutex is taken, because that needs no database.
    StoreResult<std::int64_t> addSchedule(const Schedule& schedule) override
    {
        if (!scheduleValuesValid(schedule)) {
            return storeFail(Code::Invalid, "a schedule value is out of range");
        }
        // From here on the trimmed copy is used, not the argument, so leftovers of another kind
        // aren't stored.
        const Schedule values = onlyItsValues(schedule);
        const std::lock_guard lock(m_mutex);
        // Declared outside the transaction body so it can be returned afterwards; it is handed out
        // only when the commit has succeeded.
        std::int64_t id = 0;
        auto added = inTransaction([&]() -> StoreStatus {
            // Why: the empty update locks the company's row until the end of the transaction, so
            // two servers on one PostgreSQL database never pick the same next id of a company
            // (SQLite's write lock already does that).
            auto locked = m_db->exec("UPDATE companies SET name = name WHERE id = $1", {Param::of(values.company)});
            if (!locked) {
                return tl::make_unexpected(locked.error());
            }
            // The locking update also serves as the existence check: a matched company counts as
            // one changed row even though its name stays the same, so requireCompany isn't needed.
            if (*locked == 0) {
                return storeFail(Code::NotFound, "the company does not exist");
            }
            // Without a department the schedule applies to the whole company and is stored with a
            // NULL dept_code.
            if (!values.deptCode.empty()) {
                auto dept = m_db->query("SELECT 1 FROM departments WHERE company = $1 AND code = $2",
                                        {Param::of(values.company), Param::of(values.deptCode)});
                if (!dept) {
                    return tl::make_unexpected(dept.error());
                }
                if (dept->empty()) {
                    return storeFail(Code::Invalid, "the department does not exist");
                }
            }
            // One query supplies both the number of schedules for the limit and the highest id for
            // the next one. They differ once a schedule has been removed: ids 1, 2 and 5 give a
            // count of 3 and a maximum of 5.
            auto taken = m_db->query("SELECT COUNT(*), COALESCE(MAX(id), 0) FROM schedules WHERE company = $1",
                                     {Param::of(values.company)});
            if (!taken) {
                return tl::make_unexpected(taken.error());
            }
            if (taken->empty() || taken->front().size() != 2) {
                return storeFail(Code::Query, "the schedule count came back malformed");
            }
            // The test comes before the insert, so a company that already has exactly the maximum
            // is refused.
            if (toInt(taken->front()[0]) >= static_cast<std::int64_t>(kMaxSchedulesPerCompany)) {
                return storeFail(Code::Invalid, "the company has the most schedules it may have");
            }
            // With no schedules COALESCE gives 0 and the first id is 1. Gaps aren't filled, but
            // removing the highest id frees it: after 1, 2, 3 lose 3, the next is 3 again, so an
            // id is unique among existing schedules and not over time.
            id = toInt(taken->front()[1]) + 1;
            static const std::string sql = std::string("INSERT INTO schedules (") + kScheduleColumns
                                           + ") VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)";
            // The parameters follow kScheduleColumns, which puts the id before the company.
            auto inserted = m_db->exec(sql.c_str(),
                                       {Param::of(id),
                                        Param::of(values.company),
                                        Param::orNull(values.deptCode),
                                        Param::of(std::int64_t{static_cast<int>(values.kind)}),
                                        Param::of(std::int64_t{values.nthWeek}),
                                        Param::of(std::int64_t{values.dayOfWeek}),
                                        Param::of(values.date),
                                        Param::of(std::int64_t{values.hour}),
                                        Param::of(std::int64_t{values.minute})});
            if (!inserted) {
                return tl::make_unexpected(inserted.error());
            }
            return {};
        });
        if (!added) {
            return tl::make_unexpected(added.error());
        }
        return id;
    }

    StoreResult<std::vector<Schedule>> listSchedules(std::string_view company) override
    {
        const std::lock_guard lock(m_mutex);
        static const std::string sql =
            std::string("SELECT ") + kScheduleColumns + " FROM schedules WHERE company = $1 ORDER BY id";
        return all<Schedule>(sql.c_str(), {Param::of(company)}, scheduleFrom);
    }

    // Returns the schedules that apply to one department: the company-wide ones with a NULL
    // dept_code and its own. An empty deptCode yields just the company-wide ones, because
    // addSchedule stores an empty department as NULL and not as empty text.
    StoreResult<std::vector<Schedule>> schedulesFor(std::string_view company, std::string_view deptCode) override
    {
        const std::lock_guard lock(m_mutex);
        static const std::string sql = std::string("SELECT ") + kScheduleColumns
                                       + " FROM schedules WHERE company = $1 AND (dept_code IS NULL OR dept_code = $2)"
                                         " ORDER BY id";
        return all<Schedule>(sql.c_str(), {Param::of(company), Param::of(deptCode)}, scheduleFrom);
    }

    StoreStatus removeSchedule(std::string_view company, std::int64_t id) override
    {
        const std::lock_guard lock(m_mutex);
        // The company is part of the condition because ids are counted per company; id 1 may exist
        // in many of them.
        return changeOne("DELETE FROM schedules WHERE company = $1 AND id = $2",
                         {Param::of(company), Param::of(id)},
                         "the schedule does not exist");
    }

    // Keeps the latest report for each company, user and client; a new one replaces the stored
    // values and no history remains. Being a single statement, it needs no transaction.
    StoreStatus putPcReport(const PcReport& report) override
    {
        const std::lock_guard lock(m_mutex);
        // The update part names the nine columns outside the key. A column added to the list must
        // be added there too, or it would keep its first value for good.
        static const std::string sql =
            std::string("INSERT INTO pc_reports (") + kPcReportColumns
            + ") VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12)"
              " ON CONFLICT (company, user_id, client_id) DO UPDATE SET host_name = excluded.host_name,"
              " ip_address = excluded.ip_address, os_name = excluded.os_name, kernel = excluded.kernel,"
              " cpu = excluded.cpu, cpu_count = excluded.cpu_count, memory_mb = excluded.memory_mb,"
              " disks = excluded.disks, received = excluded.received";
        auto put = m_db->exec(sql.c_str(),
                              {Param::of(report.company),
                               Param::of(report.userId),
                               Param::of(report.clientId),
                               Param::of(report.hostName),
                               Param::of(report.ipAddress),
                               Param::of(report.osName),
                               Param::of(report.kernel),
                               Param::of(report.cpu),
                               Param::of(report.cpuCount),
                               Param::of(report.memoryMb),
                               Param::of(report.disks),
                               Param::of(report.received)});
        if (!put) {
            // The table has no CHECK and no NULL is bound, so a constraint failure here comes from
            // the foreign key to users.
            if (put.error().code == Code::Invalid) {
                return storeFail(Code::NotFound, "the user does not exist");
            }
            return tl::make_unexpected(put.error());
        }
        return {};
    }

    // Lists by user and then client, so the reports of one user's PCs stand together.
    StoreResult<std::vector<PcReport>> listPcReports(std::string_view company) override
    {
        const std::lock_guard lock(m_mutex);
        static const std::string sql = std::string("SELECT ") + kPcReportColumns
                                       + " FROM pc_reports WHERE company = $1 ORDER BY user_id, client_id";
        return all<PcReport>(sql.c_str(), {Param::of(company)}, pcReportFrom);
    }

private:
    // Runs body between begin and commit, with the mutex already held by the caller. The body must
    // return the first error it meets: after a failed statement PostgreSQL refuses further ones,
    // and its COMMIT would then roll back without reporting an error. Calls must not be nested, as
    // there is one transaction per connection.
    template <class Fn> StoreStatus inTransaction(Fn&& body)
    {
        if (auto started = m_db->begin(); !started) {
            return started;
        }
        StoreStatus status = body();
        if (!status) {
            // Rollback reports nothing itself, so the caller gets the error that stopped the work.
            m_db->rollback();
            return status;
        }
        if (auto committed = m_db->commit(); !committed) {
            // A commit that failed may leave the transaction open, and the next begin on this
            // connection would then start inside it.
            m_db->rollback();
            return committed;
        }
        return {};
    }

    // An empty table gives 0, meaning that no migration has been applied. The table itself must
    // exist, which migrate takes care of first.
    StoreResult<int> currentVersion()
    {
        auto rows = m_db->query("SELECT COALESCE(MAX(version), 0) FROM schema_version", {});
        if (!rows) {
            return tl::make_unexpected(rows.error());
        }
        return rows->empty() ? 0 : static_cast<int>(toInt(rows->front().at(0)));
    }

    // Gives callers a clear NotFound before they insert a row that refers to the company. It is
    // called inside a transaction so that the check and the insert belong together.
    StoreStatus requireCompany(std::string_view company)
    {
        auto rows = m_db->query("SELECT 1 FROM companies WHERE id = $1", {Param::of(company)});
        if (!rows) {
            return tl::make_unexpected(rows.error());
        }
        if (rows->empty()) {
            return storeFail(Code::NotFound, "the company does not exist");
        }
        return {};
    }

    // For updates and deletes whose condition picks a row by its primary key, where a count of 0
    // can only mean that the row is missing. The text in missing becomes the error detail.
    StoreStatus changeOne(const char* sql, const Params& params, const char* missing)
    {
        auto changed = m_db->exec(sql, params);
        if (!changed) {
            return tl::make_unexpected(changed.error());
        }
        if (*changed == 0) {
            return storeFail(Code::NotFound, missing);
        }
        return {};
    }

    // Maps the first row and ignores others, so the statement should match on a whole primary key
    // or limit itself to one row, as findLiveSession does. The three outcomes are an error, an
    // empty optional and a value.
    template <class T, class Map> StoreResult<std::optional<T>> one(const char* sql, const Params& params, Map map)
    {
        auto rows = m_db->query(sql, params);
        if (!rows) {
            return tl::make_unexpected(rows.error());
        }
        if (rows->empty()) {
            return std::optional<T>();
        }
        return std::optional<T>(map(rows->front()));
    }

    // Keeps the order of the rows, so sorting is left to the statement. No rows gives an empty
    // vector and not an error.
    template <class T, class Map> StoreResult<std::vector<T>> all(const char* sql, const Params& params, Map map)
    {
        auto rows = m_db->query(sql, params);
        if (!rows) {
            return tl::make_unexpected(rows.error());
        }
        std::vector<T> out;
        out.reserve(rows->size());
        for (const Row& row : *rows) {
            out.push_back(map(row));
        }
        return out;
    }

    // Stores a record of any type that has a RecordTable. The record tables have no foreign keys,
    // so a record is accepted even if its company or user isn't known to the store.
    template <class R> StoreResult<bool> addRecord(const R& record)
    {
        // Normalising before the insert is what lets the primary key catch a repeat sent in the
        // other letter case.
        const auto key = normalisedKey(record.meta.key);
        if (!key) {
            return storeFail(Code::Invalid, "the record key is not 32 hex digits");
        }
        Params params;
        // The four extra places are for the key, the receipt time and the two sender values, bound
        // first to match $1 to $4.
        params.reserve(RecordTable<R>::fields().size() + 4);
        params.push_back(Param::of(*key));
        params.push_back(Param::of(record.meta.received));
        params.push_back(Param::of(record.meta.senderCompany));
        params.push_back(Param::of(record.meta.senderUser));
        for (const auto& field : RecordTable<R>::fields()) {
            params.push_back(Param::of(record.*field.second));
        }
        const std::lock_guard lock(m_mutex);
        auto added = m_db->exec(RecordSql<R>::get().insert.c_str(), params);
        if (!added) {
            return tl::make_unexpected(added.error());
        }
        // One changed row means the record is new. With 0 the key existed, and the stored record
        // stays as it was even if the new one has different contents.
        return *added == 1;
    }

    // A malformed key can't have been stored, so it is answered with "not found" without asking
    // the database; addRecord treats the same key as Invalid.
    template <class R> StoreResult<std::optional<R>> findRecord(std::string_view keyText)
    {
        const auto key = normalisedKey(keyText);
        if (!key) {
            return std::optional<R>();
        }
        const std::lock_guard lock(m_mutex);
        return one<R>(RecordSql<R>::get().select.c_str(), {Param::of(*key)}, [&](const Row& row) {
            R record;
            // Taken from the normalised key, since the select doesn't return it; the caller may
            // thus get back lower case where upper case was asked for.
            record.meta.key = *key;
            record.meta.received = toInt(row[0]);
            record.meta.senderCompany = row[1];
            record.meta.senderUser = row[2];
            // Columns 0 to 2 hold the receipt time and the sender; the record's own fields start
            // at 3, in the order of the field list.
            std::size_t i = 3;
            for (const auto& field : RecordTable<R>::fields()) {
                record.*field.second = row[i++];
            }
            return record;
        });
    }

    // The connection has a single transaction state, so without this lock a statement from another
    // thread could land inside a transaction that is then rolled back.
    std::mutex m_mutex;
    // Owned by the store; the connection closes when the store is destroyed.
    std::unique_ptr<Connection> m_db;
};

}  // namespace

}  // namespace detail

// Accepts exactly YYYY-MM-DD with a day that exists: "2024-02-29" passes, while "2023-02-29",
// "2024-2-9" and "2024-13-01" don't.
bool isCalendarDate(std::string_view text)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return false;
    }
    // The digit test comes first because from_chars accepts a minus sign; without it the "-5" in
    // "2024--5-01" would be read as a number.
    const auto number = [&](std::size_t at, std::size_t length, int& out) {
        const char* first = text.data() + at;
        const char* last = first + length;
        return std::all_of(first, last, [](char c) { return c >= '0' && c <= '9'; })
               && std::from_chars(first, last, out).ptr == last;
    };
    int year = 0;
    int month = 0;
    int day = 0;
    if (!number(0, 4, year) || !number(5, 2, month) || !number(8, 2, day)) {
        return false;
    }
    // Two digits give at most 99, which month and day can hold, so out-of-range values reach ok()
    // unchanged and are refused there, leap years included.
    return std::chrono::year_month_day(std::chrono::year(year),
                                       std::chrono::month(static_cast<unsigned>(month)),
                                       std::chrono::day(static_cast<unsigned>(day)))
        .ok();
}

// Checks the time of day for every kind, then just the values that kind uses. A weekly schedule
// with a meaningless date is valid, because onlyItsValues drops the date before storing.
bool scheduleValuesValid(const Schedule& schedule)
{
    if (schedule.hour < 0 || schedule.hour > 23 || schedule.minute < 0 || schedule.minute > 59) {
        return false;
    }
    // Weekdays run from 1 to 7. The 0 that the schema also admits marks a kind that has no
    // weekday, so it is refused for monthly and weekly schedules.
    const bool weekday = schedule.dayOfWeek >= 1 && schedule.dayOfWeek <= 7;
    switch (schedule.kind) {
    case ScheduleKind::Monthly:
        return weekday && schedule.nthWeek >= 1 && schedule.nthWeek <= 5;
    case ScheduleKind::Weekly:
        return weekday;
    case ScheduleKind::Daily:
        return true;
    case ScheduleKind::OnDate:
        return isCalendarDate(schedule.date);
    }
    // Reached when kind holds a number outside the enumeration, for example after a cast from
    // input; such a schedule is refused.
    return false;
}

// Returns a store that is ready for use, with its schema at kSchemaVersion, or the first error met
// while connecting or migrating.
StoreResult<std::unique_ptr<Store>> openStore(const std::string& url)
{
    using detail::storeFail;
    constexpr std::string_view kSqlite = "sqlite:";
    constexpr std::string_view kPostgres = "postgresql:";
    // Starts out as the error for an unknown prefix, so an address that matches neither branch
    // fails in the same check as a connection that can't be opened.
    StoreResult<std::unique_ptr<detail::Connection>> connection =
        storeFail(StoreError::Code::Unavailable, "unknown store address; use sqlite:<file> or postgresql:<conninfo>");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // "sqlite:data.db" opens "data.db".
    if (url.rfind(kSqlite, 0) == 0) {
        connection = detail::openSqlite(url.substr(kSqlite.size()));
    } else if (url.rfind(kPostgres, 0) == 0) {
        // Why: libpq takes both key=value conninfo and postgresql:// URIs; a URI is passed whole.
        const std::string rest = url.substr(kPostgres.size());
        // "postgresql:host=db dbname=main" passes on "host=db dbname=main". When two slashes
        // follow the colon the prefix is part of the URI, so the full text goes through.
        connection = detail::openPostgres(rest.rfind("//", 0) == 0 ? url : rest);
    }
    if (!connection) {
        return tl::make_unexpected(connection.error());
    }
    auto store = std::make_unique<detail::SqlStore>(std::move(*connection));
    // Runs before anyone else can reach the store. If it fails, the store is destroyed on return
    // and its connection closes with it.
    if (auto migrated = store->migrate(); !migrated) {
        return tl::make_unexpected(migrated.error());
    }
    return std::unique_ptr<Store>(std::move(store));
}

}  // namespace vlt::server
