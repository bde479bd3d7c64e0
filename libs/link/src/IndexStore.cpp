/*
 * Keeps an SQLite store with an index of hits per file and pattern, and search runs with their
 * result rows. Opening creates or migrates the database and verifies its columns before an
 * IndexStore exists; checking judges a store read-only and leaves its schema alone. The methods
 * that read or write an open store lock m_mutex, which guards the one connection and the prepared
 * statements kept for reuse. The helpers kept and upsertIndex take no lock and rely on their
 * caller holding it. Writes of several statements run inside BEGIN IMMEDIATE and are rolled back
 * when one of them fails.
 */
#include "vlt/link/IndexStore.h"

#include <array>
#include <span>
#include <unordered_map>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "LinkMessages.h"
#include "Sqlite.h"
#include "WalCheckpointer.h"

namespace vlt::link {
namespace {

// The tables of the current schema with the columns a store must have to be usable.
struct TableShape
{
    const char* name;
    // Points at the constant arrays below, which live as long as the program, so the span needs no
    // owner.
    std::span<const char* const> columns;
};

constexpr const char* kFileIndexColumns[] = {
    "file_path", "pattern_key", "file_date", "file_size", "hit_count", "result_path"};
constexpr const char* kSearchRunColumns[] = {"run_no", "search_id", "search_date", "pattern", "total", "target"};
constexpr const char* kSearchListColumns[] = {"row_no",
                                              "run_no",
                                              "search_seq",
                                              "file_name",
                                              "file_state",
                                              "file_type",
                                              "search_count",
                                              "company_id",
                                              "user_id",
                                              "search_path",
                                              "result_file",
                                              "encrypt_file",
                                              "result_code"};

// Only the presence of these names is verified, not column types or keys. A migration that adds a
// table or column needs an entry here as well, or missingTable will not notice its absence.
constexpr std::array kTables{
    TableShape{"file_index", kFileIndexColumns},
    TableShape{"search_run", kSearchRunColumns},
    TableShape{"search_list", kSearchListColumns},
};

// Migration from schema version i to i + 1 is kMigrations[i]; each runs inside the upgrade's
// transaction.
constexpr const char* kMigrations[] = {
    // 0 -> 1: the per-file pattern index and the result store.
    R"sql(
CREATE TABLE file_index (
    file_path   TEXT    NOT NULL,
    pattern_key TEXT    NOT NULL,
    file_date   TEXT    NOT NULL,
    file_size   INTEGER NOT NULL,
    hit_count   INTEGER NOT NULL DEFAULT 0,
    result_path TEXT    NOT NULL DEFAULT '',
    PRIMARY KEY (file_path, pattern_key)
) WITHOUT ROWID;

CREATE TABLE search_run (
    run_no      INTEGER PRIMARY KEY,
    search_id   TEXT    NOT NULL,
    search_date TEXT    NOT NULL,
    pattern     TEXT    NOT NULL DEFAULT '',
    total       INTEGER NOT NULL DEFAULT 0,
    target      INTEGER NOT NULL DEFAULT 0,
    UNIQUE (search_id, search_date)
);

CREATE TABLE search_list (
    row_no       INTEGER PRIMARY KEY,
    run_no       INTEGER NOT NULL REFERENCES search_run (run_no) ON DELETE CASCADE,
    search_seq   INTEGER NOT NULL,
    file_name    TEXT    NOT NULL,
    file_state   TEXT    NOT NULL DEFAULT '0',
    file_type    TEXT    NOT NULL DEFAULT '0',
    search_count INTEGER NOT NULL DEFAULT 0,
    company_id   TEXT    NOT NULL DEFAULT '',
    user_id      TEXT    NOT NULL DEFAULT '',
    search_path  TEXT    NOT NULL DEFAULT '',
    result_file  TEXT    NOT NULL DEFAULT '',
    encrypt_file TEXT    NOT NULL DEFAULT '',
    result_code  TEXT    NOT NULL DEFAULT ''
);
CREATE INDEX search_list_by_run ON search_list (run_no, search_seq);
CREATE INDEX search_list_by_file ON search_list (file_name);
)sql",
};

// migrate indexes kMigrations by version number up to kSchemaVersion. Adding a script without
// raising the version, or the reverse, stops the build here instead of skipping a script or
// reading past the array.
static_assert(std::size(kMigrations) == IndexStore::kSchemaVersion, "one migration per schema version");

tl::unexpected<LinkFailure> openFailure(const QString& path, const QString& reason)
{
    return fail(LinkErrc::StoreOpen, msg::storeOpen(path, reason));
}

// Opens a connection; `flags` decide whether the file may be created or written.
Result<sqlite::Connection> connect(const QString& path, int flags)
{
    sqlite3* raw = nullptr;
    // SQLITE_OPEN_NOMUTEX turns off SQLite's own lock on the connection, so two threads must not
    // use it at once. An open IndexStore ensures that with m_mutex.
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite::Connection db(raw);
    // `db` has already taken the handle at this point because SQLite usually returns one even when
    // opening fails, and the error text is read from it. Without a handle, as when memory runs
    // out, the text comes from the result code.
    if (rc != SQLITE_OK) {
        return openFailure(path, db ? sqlite::errorText(db.get()) : QString::fromUtf8(sqlite3_errstr(rc)));
    }
    sqlite3_extended_result_codes(db.get(), 1);
    // Waits up to five seconds for a lock held by another connection before a statement fails as
    // busy.
    sqlite3_busy_timeout(db.get(), 5000);
    return db;
}

// Which table of the current schema is missing or lacks a column; empty when all are in place.
Result<QString> missingTable(sqlite3* db)
{
    for (const TableShape& table : kTables) {
        Result<sqlite::Statement> statement = sqlite::Statement::prepare(db, "SELECT name FROM pragma_table_info(?1)");
        if (!statement) {
            return tl::unexpected(statement.error());
        }
        if (Status bound = statement->bind(1, QString::fromLatin1(table.name)); !bound) {
            return tl::unexpected(bound.error());
        }
        QStringList present;
        for (;;) {
            const Result<bool> row = statement->step();
            if (!row) {
                return tl::unexpected(row.error());
            }
            if (!*row) {
                break;
            }
            present.append(statement->text(0));
        }
        for (const char* column : table.columns) {
            if (!present.contains(QString::fromLatin1(column))) {
                return QString::fromLatin1(table.name);
            }
        }
    }
    return QString();
}

// Brings the schema of `db` to the current version inside one transaction.
Status migrate(sqlite3* db)
{
    // A new, empty database file reports version 0, which makes creating the schema the same path
    // as upgrading it.
    const Result<qint64> version = sqlite::queryInteger(db, "PRAGMA user_version");
    if (!version) {
        return fail(LinkErrc::StoreSchema, msg::storeNotSqlite(version.error().message));
    }
    // Migrations only lead upwards, so a store with a higher version is refused and left
    // untouched. A negative number is refused as well, since it would index before the start of
    // kMigrations.
    if (*version > IndexStore::kSchemaVersion || *version < 0) {
        return fail(LinkErrc::StoreSchema, msg::storeNewer(static_cast<int>(*version)));
    }
    if (*version == IndexStore::kSchemaVersion) {
        return {};
    }
    if (Status begun = sqlite::exec(db, "BEGIN IMMEDIATE"); !begun) {
        return begun;
    }
    // With kSchemaVersion 1, a store at version 0 runs kMigrations[0] and stops. A failing script
    // undoes the ones before it, because they share the transaction.
    for (auto step = *version; step < IndexStore::kSchemaVersion; ++step) {
        if (Status migrated = sqlite::exec(db, kMigrations[step]); !migrated) {
            (void)sqlite::exec(db, "ROLLBACK");
            return fail(LinkErrc::StoreSchema, migrated.error().message);
        }
    }
    // PRAGMA takes no bound parameter; the value is this program's own constant.
    const QByteArray setVersion = "PRAGMA user_version = " + QByteArray::number(IndexStore::kSchemaVersion);
    // The version number lives in the database header and takes part in the transaction, so the
    // tables and their number change together or not at all. Setting it after the commit could
    // leave new tables marked as old, and the next start would try to create them again.
    if (Status versioned = sqlite::exec(db, setVersion.constData()); !versioned) {
        (void)sqlite::exec(db, "ROLLBACK");
        return versioned;
    }
    return sqlite::exec(db, "COMMIT");
}

}  // namespace

// Statements kept across calls, by the address of their constant text.
struct IndexStore::Kept
{
    // The key is the pointer, not the text, so callers must pass the constants below and not a
    // temporary string. Elements of an unordered_map keep their address when it grows, which keeps
    // the pointers handed out by kept valid.
    std::unordered_map<const char*, sqlite::Statement> statements;
};

namespace {

// Resets a kept statement when its use ends, however it ends.
class ResetAfterUse
{
public:
    explicit ResetAfterUse(sqlite::Statement* statement)
        : m_statement(statement)
    {}

    // A SELECT that stopped on a row holds its read snapshot until it is reset. Left that way, a
    // kept statement would hinder checkpoints from recycling the log and could not take new
    // parameters.
    ~ResetAfterUse() { m_statement->reset(); }

    ResetAfterUse(const ResetAfterUse&) = delete;
    ResetAfterUse& operator=(const ResetAfterUse&) = delete;
    ResetAfterUse(ResetAfterUse&&) = delete;
    ResetAfterUse& operator=(ResetAfterUse&&) = delete;

private:
    sqlite::Statement* m_statement;
};

// Both columns of the primary key are given, so at most one row can match.
constexpr const char* kSelectIndex =
    "SELECT file_date, file_size, hit_count, result_path FROM file_index WHERE file_path = ?1 AND pattern_key = ?2";
constexpr const char* kSelectFileIndex =
    "SELECT pattern_key, file_date, file_size, hit_count, result_path FROM file_index WHERE file_path = ?1";
// `excluded` is the row that was to be inserted, so a conflict replaces all four values of the
// stored record rather than adding to hit_count.
constexpr const char* kUpsertIndex =
    "INSERT INTO file_index (file_path, pattern_key, file_date, file_size, hit_count, result_path) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (file_path, pattern_key) DO UPDATE SET "
    "file_date = excluded.file_date, file_size = excluded.file_size, hit_count = excluded.hit_count, "
    "result_path = excluded.result_path";
// The first row of a run inserts it with total 1, and each further one adds 1, so three recorded
// rows give total 3. On a conflict, pattern and target keep the values of the first call.
// RETURNING delivers run_no in both cases, which spares a second query.
constexpr const char* kUpsertRun =
    "INSERT INTO search_run (search_id, search_date, pattern, total, target) VALUES (?1, ?2, ?3, 1, ?4) "
    "ON CONFLICT (search_id, search_date) DO UPDATE SET total = total + 1 RETURNING run_no";
// row_no is left out so that SQLite assigns it; latestResultList uses it to order rows with equal
// search_seq.
constexpr const char* kInsertRow =
    "INSERT INTO search_list (run_no, search_seq, file_name, file_state, file_type, search_count, "
    "company_id, user_id, search_path, result_file, encrypt_file, result_code) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)";

}  // namespace

// Takes over the connection, which the destructor closes. open is expected to have prepared it:
// the schema is not looked at again here.
IndexStore::IndexStore(sqlite3* db, QString path)
    : m_db(db)
    , m_path(std::move(path))
    , m_kept(std::make_unique<Kept>())
    , m_checkpointer(std::make_unique<WalCheckpointer>(m_path))
{
    m_checkpointer->attach(m_db);
}

IndexStore::~IndexStore()
{
    // Why: the store's own connection closes last, so that it copies what is left of the log
    // into the database file and removes the log.
    m_checkpointer.reset();
    // Kept statements are finalized before the connection is closed. With statements still alive,
    // sqlite3_close_v2 would only mark the connection and put off the real close.
    m_kept.reset();
    sqlite3_close_v2(m_db);
}

// Returns the statement for `sql`, preparing it on first use. The caller must hold m_mutex, and
// should wrap the result in ResetAfterUse, since the next caller gets the same statement. The
// pointer belongs to m_kept and is valid until the store is destroyed.
Result<sqlite::Statement*> IndexStore::kept(const char* sql) const
{
    if (const auto found = m_kept->statements.find(sql); found != m_kept->statements.end()) {
        return &found->second;
    }
    Result<sqlite::Statement> prepared = sqlite::Statement::preparePersistent(m_db, sql);
    // Nothing is stored after a failed prepare, so the next call tries again.
    if (!prepared) {
        return tl::unexpected(prepared.error());
    }
    return &m_kept->statements.emplace(sql, std::move(*prepared)).first->second;
}

// Goes from folder to file, connection settings, migration and column check, and returns a store
// only if all of them succeed. The order matters: the journal mode cannot be changed inside the
// migration's transaction. foreign_keys is a setting of the connection, not of the file, and the
// cascade from search_run to search_list depends on it.
Result<std::unique_ptr<IndexStore>> IndexStore::open(const QString& path)
{
    if (path.isEmpty()) {
        return fail(LinkErrc::InvalidArgument, msg::invalidArgument());
    }
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder)) {
        return fail(LinkErrc::StoreOpen, msg::storeFolder(folder));
    }
    // Must be asked before connecting, because SQLITE_OPEN_CREATE makes the file and the answer
    // would then be lost.
    const bool created = !info.exists();
    Result<sqlite::Connection> db = connect(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (!db) {
        return tl::unexpected(db.error());
    }
    if (created) {
        // Why: the store names the user's files; it is for this user's eyes only. The journal
        // files SQLite creates beside it take the same permissions.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    // A file that is not SQLite fails on its first read, which is the journal mode switch.
    if (Status wal = sqlite::exec(db->get(),
                                  "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;"
                                  "PRAGMA foreign_keys = ON;");
        !wal) {
        return fail(LinkErrc::StoreSchema, msg::storeNotSqlite(wal.error().message));
    }
    if (Status migrated = migrate(db->get()); !migrated) {
        return tl::unexpected(migrated.error());
    }
    // Needed even after a successful migration: a database that already carries the current
    // version number is not touched by migrate, yet may lack a table or column.
    const Result<QString> missing = missingTable(db->get());
    if (!missing) {
        return tl::unexpected(missing.error());
    }
    if (!missing->isEmpty()) {
        return fail(LinkErrc::StoreSchema, msg::storeTable(*missing));
    }
    // release() hands the connection to the store. Up to here `db` owned it, so the failure
    // returns above need no closing code.
    return std::unique_ptr<IndexStore>(new IndexStore(db->release(), path));
}

// Judges a store without upgrading it. The connection is read-only and without the create flag, so
// a missing database is not brought into being by the question.
StoreCheck IndexStore::check(const QString& path)
{
    using Verdict = StoreCheck::Verdict;
    const QFileInfo info(path);
    if (!info.exists()) {
        return {Verdict::Missing, {}};
    }
    Result<sqlite::Connection> db = connect(path, SQLITE_OPEN_READONLY);
    if (!db) {
        return {Verdict::NeedsRebuild, db.error().message};
    }
    const Result<qint64> version = sqlite::queryInteger(db->get(), "PRAGMA user_version");
    if (!version) {
        return {Verdict::NeedsRebuild, msg::storeNotSqlite(version.error().message)};
    }
    // Stricter than open: an older version is reported as needing a rebuild, although open would
    // migrate it. An empty file has version 0 and ends here too.
    if (*version != kSchemaVersion) {
        return {Verdict::NeedsRebuild, msg::storeVersion(static_cast<int>(*version))};
    }
    const Result<QString> missing = missingTable(db->get());
    if (!missing) {
        return {Verdict::NeedsRebuild, missing.error().message};
    }
    if (!missing->isEmpty()) {
        return {Verdict::NeedsRebuild, msg::storeTable(*missing)};
    }
    return {Verdict::Current, {}};
}

// Adds one result row and counts it in its run, creating the run on its first row. Both changes
// share one transaction. run.total is not read; the stored total comes from counting these calls.
Status IndexStore::recordResult(const SearchRun& run, const ResultRow& row)
{
    const std::lock_guard lock(m_mutex);
    // IMMEDIATE takes the write lock at once, so a busy database fails here, before any work, and
    // not halfway through at the first write.
    if (Status begun = sqlite::exec(m_db, "BEGIN IMMEDIATE"); !begun) {
        return begun;
    }
    // The steps sit in a lambda so that each early return leads to the single ROLLBACK below. Its
    // end also resets both kept statements, so neither is still active when the transaction is
    // closed.
    auto body = [&]() -> Status {
        const Result<sqlite::Statement*> upsertRun = kept(kUpsertRun);
        if (!upsertRun) {
            return tl::unexpected(upsertRun.error());
        }
        sqlite::Statement& runStatement = **upsertRun;
        const ResetAfterUse runReset(&runStatement);
        // The list is built before the loop starts, so all four binds are made, in order, and the
        // loop then returns the first failure among them.
        for (const Status& bound : {runStatement.bind(1, run.searchId),
                                    runStatement.bind(2, run.searchDate),
                                    runStatement.bind(3, run.pattern),
                                    runStatement.bind(4, run.target)}) {
            if (!bound) {
                return bound;
            }
        }
        const Result<bool> runRow = runStatement.step();
        // The upsert should yield exactly one row, the run number. No row and no error is still
        // treated as a failure, because the result row would have no run to belong to.
        if (!runRow || !*runRow) {
            return runRow ? fail(LinkErrc::StoreQuery, msg::storeQuery(QStringLiteral("no run")))
                          : tl::unexpected(runRow.error());
        }
        // Copied out before the statement is run to its end, since its current row is gone after
        // that.
        const qint64 runNo = runStatement.integer(0);
        if (Status finished = runStatement.run(); !finished) {
            return finished;
        }

        const Result<sqlite::Statement*> insertRow = kept(kInsertRow);
        if (!insertRow) {
            return tl::unexpected(insertRow.error());
        }
        sqlite::Statement& insert = **insertRow;
        const ResetAfterUse insertReset(&insert);
        for (const Status& bound : {insert.bind(1, runNo),
                                    insert.bind(2, row.searchSeq),
                                    insert.bind(3, row.fileName),
                                    insert.bind(4, row.fileState),
                                    insert.bind(5, row.fileType),
                                    insert.bind(6, row.searchCount),
                                    insert.bind(7, row.companyId),
                                    insert.bind(8, row.userId),
                                    insert.bind(9, row.searchPath),
                                    insert.bind(10, row.resultFile),
                                    insert.bind(11, row.encryptFile),
                                    insert.bind(12, row.result)}) {
            if (!bound) {
                return bound;
            }
        }
        return insert.run();
    };
    // The rollback also takes back the increment of the run's total, so a row that could not be
    // stored is not counted.
    if (Status done = body(); !done) {
        (void)sqlite::exec(m_db, "ROLLBACK");
        return done;
    }
    return sqlite::exec(m_db, "COMMIT");
}

// Returns the run with the highest run_no together with its rows that have hits. The two
// statements are prepared for this call alone, not kept.
Result<std::optional<ResultListData>> IndexStore::latestResultList() const
{
    const std::lock_guard lock(m_mutex);
    Result<sqlite::Statement> latest =
        sqlite::Statement::prepare(m_db,
                                   "SELECT run_no, search_id, search_date, pattern, total, target FROM search_run "
                                   "ORDER BY run_no DESC LIMIT 1");
    if (!latest) {
        return tl::unexpected(latest.error());
    }
    const Result<bool> found = latest->step();
    if (!found) {
        return tl::unexpected(found.error());
    }
    // A store without runs is a success with an empty optional, which callers can tell from a
    // failed query.
    if (!*found) {
        return std::optional<ResultListData>();
    }
    ResultListData list;
    const qint64 runNo = latest->integer(0);
    list.run = SearchRun{latest->text(1), latest->text(2), latest->text(3), latest->integer(4), latest->integer(5)};

    // Rows without hits are left out, so the list can be shorter than the run's total: counts of
    // 2, 0 and 5 give total 3 but two rows. `latest` still stands on its row, which keeps the read
    // transaction open, so both queries see the same state even if another connection writes in
    // between.
    Result<sqlite::Statement> rows = sqlite::Statement::prepare(
        m_db,
        "SELECT file_name, file_state, file_type, search_count, search_seq, company_id, user_id, search_path, "
        "result_file, encrypt_file, result_code FROM search_list "
        "WHERE run_no = ?1 AND search_count > 0 ORDER BY search_seq, row_no");
    if (!rows) {
        return tl::unexpected(rows.error());
    }
    if (Status bound = rows->bind(1, runNo); !bound) {
        return tl::unexpected(bound.error());
    }
    for (;;) {
        const Result<bool> row = rows->step();
        if (!row) {
            return tl::unexpected(row.error());
        }
        if (!*row) {
            break;
        }
        // Filled by position: the order of the selected columns, the indexes here and the order of
        // ResultRow's fields must change together.
        list.rows.push_back(ResultRow{rows->text(0),
                                      rows->text(1),
                                      rows->text(2),
                                      rows->integer(3),
                                      rows->integer(4),
                                      rows->text(5),
                                      rows->text(6),
                                      rows->text(7),
                                      rows->text(8),
                                      rows->text(9),
                                      rows->text(10)});
    }
    return std::optional<ResultListData>(std::move(list));
}

// Compares a file's present size and date with its index record. Size is tested first, so a file
// that differs in both gives SizeDiffers: a record with size 100 against a file of 120 bytes never
// gets to the date.
IndexVerdict compareWithIndex(const std::optional<IndexRecord>& record, const QString& date, qint64 size)
{
    if (!record) {
        return IndexVerdict::NotIndexed;
    }
    if (record->fileSize != size) {
        return IndexVerdict::SizeDiffers;
    }
    // Passing kAnyFileDate as the date skips this test, and an equal size alone then counts as
    // Existing.
    if (date != kAnyFileDate && record->fileDate != date) {
        return IndexVerdict::DateDiffers;
    }
    return IndexVerdict::Existing;
}

Result<std::optional<IndexRecord>> IndexStore::findIndex(const QString& filePath, const QString& patternKey) const
{
    const std::lock_guard lock(m_mutex);
    const Result<sqlite::Statement*> prepared = kept(kSelectIndex);
    if (!prepared) {
        return tl::unexpected(prepared.error());
    }
    sqlite::Statement& select = **prepared;
    const ResetAfterUse reset(&select);
    for (const Status& bound : {select.bind(1, filePath), select.bind(2, patternKey)}) {
        if (!bound) {
            return tl::unexpected(bound.error());
        }
    }
    const Result<bool> found = select.step();
    if (!found) {
        return tl::unexpected(found.error());
    }
    // No record for this pair is a normal answer, an empty optional, which compareWithIndex turns
    // into NotIndexed.
    if (!*found) {
        return std::optional<IndexRecord>();
    }
    // The record is built before `reset` runs at the end of the scope, while the statement still
    // stands on its row.
    return std::optional<IndexRecord>(
        IndexRecord{select.text(0), select.integer(1), select.integer(2), select.text(3)});
}

// Fetches the records of all patterns for one file in a single query, keyed by pattern. Column 0
// is the pattern key here, so the record's fields sit one column further right than in findIndex.
Result<std::map<QString, IndexRecord>> IndexStore::findFileIndex(const QString& filePath) const
{
    const std::lock_guard lock(m_mutex);
    const Result<sqlite::Statement*> prepared = kept(kSelectFileIndex);
    if (!prepared) {
        return tl::unexpected(prepared.error());
    }
    sqlite::Statement& select = **prepared;
    const ResetAfterUse reset(&select);
    if (Status bound = select.bind(1, filePath); !bound) {
        return tl::unexpected(bound.error());
    }
    std::map<QString, IndexRecord> records;
    for (;;) {
        const Result<bool> row = select.step();
        if (!row) {
            return tl::unexpected(row.error());
        }
        if (!*row) {
            // The normal end of the loop; a file without records gives an empty map, not an error.
            return records;
        }
        records.insert_or_assign(select.text(0),
                                 IndexRecord{select.text(1), select.integer(2), select.integer(3), select.text(4)});
    }
}

// Takes no lock because both callers already hold m_mutex. Called from putIndex the statement
// commits by itself; called from putFileIndex it joins the open transaction.
Status IndexStore::upsertIndex(const QString& filePath, const QString& patternKey, const IndexRecord& record)
{
    const Result<sqlite::Statement*> prepared = kept(kUpsertIndex);
    if (!prepared) {
        return tl::unexpected(prepared.error());
    }
    sqlite::Statement& upsert = **prepared;
    // putFileIndex calls this repeatedly with the same kept statement. SQLite refuses to bind to a
    // statement that has been stepped but not reset, so the reset at the end of one record makes
    // the next one possible.
    const ResetAfterUse reset(&upsert);
    for (const Status& bound : {upsert.bind(1, filePath),
                                upsert.bind(2, patternKey),
                                upsert.bind(3, record.fileDate),
                                upsert.bind(4, record.fileSize),
                                upsert.bind(5, record.hitCount),
                                upsert.bind(6, record.resultPath)}) {
        if (!bound) {
            return bound;
        }
    }
    return upsert.run();
}

Status IndexStore::putIndex(const QString& filePath, const QString& patternKey, const IndexRecord& record)
{
    const std::lock_guard lock(m_mutex);
    return upsertIndex(filePath, patternKey, record);
}

// Stores all records of a file or none. One transaction also means one commit for the whole list
// instead of one per record. If a pattern key occurs twice, the later entry overwrites the earlier
// one.
Status IndexStore::putFileIndex(const QString& filePath, const std::vector<std::pair<QString, IndexRecord>>& records)
{
    const std::lock_guard lock(m_mutex);
    if (Status begun = sqlite::exec(m_db, "BEGIN IMMEDIATE"); !begun) {
        return begun;
    }
    for (const auto& [patternKey, record] : records) {
        if (Status stored = upsertIndex(filePath, patternKey, record); !stored) {
            (void)sqlite::exec(m_db, "ROLLBACK");
            return stored;
        }
    }
    // A commit that fails, for instance because the database is busy, can leave the transaction
    // open. The rollback closes it, as the next BEGIN on this connection would otherwise fail.
    if (Status committed = sqlite::exec(m_db, "COMMIT"); !committed) {
        (void)sqlite::exec(m_db, "ROLLBACK");
        return committed;
    }
    return {};
}

// Changes the rows of this file name in all runs, not just the latest. With only fileState given,
// encrypt_file, search_path and result_code keep their values in each row.
Result<qint64> IndexStore::updateFileRows(const FileRowUpdate& update)
{
    // Why: one fixed statement; a NULL parameter keeps its column as it is.
    const std::lock_guard lock(m_mutex);
    Result<sqlite::Statement> statement = sqlite::Statement::prepare(
        m_db,
        "UPDATE search_list SET file_state = coalesce(?2, file_state), "
        "encrypt_file = coalesce(?3, encrypt_file), search_path = coalesce(?4, search_path), "
        "result_code = coalesce(?5, result_code) WHERE file_name = ?1");
    if (!statement) {
        return tl::unexpected(statement.error());
    }
    for (const Status& bound : {statement->bind(1, update.fileName),
                                statement->bind(2, update.fileState),
                                statement->bind(3, update.encryptFile),
                                statement->bind(4, update.searchPath),
                                statement->bind(5, update.resultCode)}) {
        if (!bound) {
            return tl::unexpected(bound.error());
        }
    }
    if (Status done = statement->run(); !done) {
        return tl::unexpected(done.error());
    }
    // Counts the rows the WHERE clause matched, including those whose values stayed the same; 0
    // means the file name is unknown and is not an error. It must be read under the lock, before
    // another statement on this connection replaces the count.
    return static_cast<qint64>(sqlite3_changes(m_db));
}

}  // namespace vlt::link
