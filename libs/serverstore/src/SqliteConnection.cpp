/*
 * Backs the store's connection interface with one SQLite database handle. `openSqlite` opens the
 * file, sets it up and hands out the connection. `exec` and `query` both go through `bound`, which
 * finds or prepares the statement and binds its parameters, and then `stepAll`, which runs it;
 * `script` bypasses both and suits fixed multi-statement text. SQLite result codes that signal an
 * error are turned into store errors by `failure`, which reads the handle's last message and so
 * must run before another call on that handle.
 */
#include <string>
#include <unordered_map>

#include <sqlite3.h>

#include "Connection.h"

namespace vlt::server::detail {

namespace {

// Why: the statements are written once with PostgreSQL's $N placeholders; SQLite's ?N binds
// the same numbered parameter.
std::string toSqlitePlaceholders(const char* sql)
{
    std::string out(sql);
    // The bound `i + 1 < size` keeps the look-ahead inside the text and also skips an empty
    // string. Only the dollar sign changes, so "$12" becomes "?12" and the length stays the same.
    for (std::size_t i = 0; i + 1 < out.size(); ++i) {
        if (out[i] == '$' && out[i + 1] >= '0' && out[i + 1] <= '9') {
            out[i] = '?';
        }
    }
    return out;
}

// Owns the database handle and every statement prepared on it; both live until the destructor.
class SqliteConnection final : public Connection
{
public:
    explicit SqliteConnection(sqlite3* db)
        : m_db(db)
    {}

    ~SqliteConnection() override
    {
        // Statements go first: `sqlite3_close_v2` keeps a handle alive for as long as unfinalized
        // statements remain on it.
        for (auto& entry : m_statements) {
            sqlite3_finalize(entry.second);
        }
        sqlite3_close_v2(m_db);
    }

    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;
    SqliteConnection(SqliteConnection&&) = delete;
    SqliteConnection& operator=(SqliteConnection&&) = delete;

    StoreResult<std::int64_t> exec(const char* sql, const Params& params) override
    {
        auto statement = bound(sql, params);
        if (!statement) {
            return tl::make_unexpected(statement.error());
        }
        const int rc = stepAll(*statement, nullptr);
        if (rc != SQLITE_DONE) {
            return failure(rc);
        }
        // Counts the rows the statement changed directly; changes made by triggers or foreign key
        // actions are not included.
        return static_cast<std::int64_t>(sqlite3_changes64(m_db));
    }

    StoreResult<std::vector<Row>> query(const char* sql, const Params& params) override
    {
        auto statement = bound(sql, params);
        if (!statement) {
            return tl::make_unexpected(statement.error());
        }
        std::vector<Row> rows;
        const int rc = stepAll(*statement, &rows);
        // A failure part-way drops the rows gathered so far, so a caller gets the full result or
        // an error.
        if (rc != SQLITE_DONE) {
            return failure(rc);
        }
        return rows;
    }

    StoreStatus script(const char* sql) override
    {
        const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            return failure(rc);
        }
        return {};
    }

    // IMMEDIATE takes the write lock at the start, so contention shows up here and not at the
    // first write inside the transaction.
    StoreStatus begin() override { return script("BEGIN IMMEDIATE"); }

    StoreStatus commit() override { return script("COMMIT"); }

    void rollback() override
    {
        // Autocommit is off only while a transaction is open. SQLite ends one by itself after some
        // errors, and a ROLLBACK would then fail.
        if (sqlite3_get_autocommit(m_db) == 0) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }

    // BEGIN IMMEDIATE already holds the database's only write lock.
    StoreStatus lockForMigration() override { return {}; }

private:
    tl::unexpected<StoreError> failure(int rc) const
    {
        // The low byte of an extended code is its primary code: SQLITE_CONSTRAINT_UNIQUE is 2067,
        // and 2067 & 0xff gives 19, SQLITE_CONSTRAINT.
        const int primary = rc & 0xff;
        StoreError::Code code = StoreError::Code::Query;
        // Must be tested before the primary code, which duplicate keys share with NOT NULL, CHECK
        // and foreign key violations.
        if (rc == SQLITE_CONSTRAINT_PRIMARYKEY || rc == SQLITE_CONSTRAINT_UNIQUE) {
            code = StoreError::Code::Conflict;
        } else if (primary == SQLITE_CONSTRAINT) {
            code = StoreError::Code::Invalid;
        } else if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED || primary == SQLITE_IOERR
                   || primary == SQLITE_CANTOPEN || primary == SQLITE_FULL) {
            code = StoreError::Code::Unavailable;
        }
        return storeFail(code, std::string("sqlite: ") + sqlite3_errmsg(m_db));
    }

    StoreResult<sqlite3_stmt*> bound(const char* sql, const Params& params)
    {
        sqlite3_stmt* statement = nullptr;
        auto found = m_statements.find(sql);
        if (found != m_statements.end()) {
            statement = found->second;
        } else {
            const std::string text = toSqlitePlaceholders(sql);
            const int rc = sqlite3_prepare_v3(
                m_db, text.c_str(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
            if (rc != SQLITE_OK) {
                sqlite3_finalize(statement);
                return failure(rc);
            }
            m_statements.emplace(sql, statement);
        }
        // A cached statement may carry state from its last run. Binding needs a reset statement,
        // and a reset alone keeps the old values, so they are cleared too; a parameter left
        // unbound then reads as NULL.
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        for (std::size_t i = 0; i < params.size(); ++i) {
            // SQLite numbers parameters from 1, so `params[0]` fills ?1.
            const int index = static_cast<int>(i) + 1;
            const Param& param = params[i];
            int rc = SQLITE_OK;
            switch (param.kind) {
            case Param::Kind::Null:
                rc = sqlite3_bind_null(statement, index);
                break;
            case Param::Kind::Text:
                // SQLITE_TRANSIENT makes SQLite copy the text, because the cached statement
                // outlives `params`.
                rc = sqlite3_bind_text64(
                    statement, index, param.text.data(), param.text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
                break;
            case Param::Kind::Int:
                rc = sqlite3_bind_int64(statement, index, param.number);
                break;
            }
            if (rc != SQLITE_OK) {
                return failure(rc);
            }
        }
        return statement;
    }

    // Steps to the end and returns the code that stopped it, SQLITE_DONE on success. With null
    // `rows`, result rows are discarded.
    static int stepAll(sqlite3_stmt* statement, std::vector<Row>* rows)
    {
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            if (rows == nullptr) {
                continue;
            }
            const int columns = sqlite3_column_count(statement);
            Row row;
            row.reserve(static_cast<std::size_t>(columns));
            for (int c = 0; c < columns; ++c) {
                const auto* text = sqlite3_column_text(statement, c);
                // Asked after `sqlite3_column_text`, since that call may convert the value and the
                // size must be that of the converted text.
                const int size = sqlite3_column_bytes(statement, c);
                // NULL becomes an empty string, so callers cannot tell the two apart.
                row.emplace_back(
                    text == nullptr ? std::string()
                                    : std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size)));
            }
            rows->push_back(std::move(row));
        }
        // Ends the run so that the idle cached statement holds no read lock; `rc` already has the
        // result.
        sqlite3_reset(statement);
        return rc;
    }

    sqlite3* m_db;
    // Keyed by the address of the statement's fixed text: every statement is a literal.
    std::unordered_map<const char*, sqlite3_stmt*> m_statements;
};

}  // namespace

StoreResult<std::unique_ptr<Connection>> openSqlite(const std::string& path)
{
    // SQLite would accept an empty path and open a temporary database that vanishes on close.
    if (path.empty()) {
        return storeFail(StoreError::Code::Unavailable, "sqlite: no database path given");
    }
    sqlite3* db = nullptr;
    // NOMUTEX turns off SQLite's own locking of the handle, so two threads must not use one
    // connection at the same time.
    const int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // The message is copied before the close because its memory belongs to the handle, which
        // SQLite usually provides even when opening fails.
        std::string detail =
            std::string("sqlite: cannot open database: ") + (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        return storeFail(StoreError::Code::Unavailable, std::move(detail));
    }
    // Without extended codes `failure` would see a plain SQLITE_CONSTRAINT and could not report
    // Conflict.
    sqlite3_extended_result_codes(db, 1);
    // A locked database is retried for up to 5 seconds before SQLITE_BUSY comes back.
    sqlite3_busy_timeout(db, 5000);
    // The connection owns `db` from here on, so the early return below closes it.
    auto connection = std::make_unique<SqliteConnection>(db);
    // Why: WAL lets readers run while one server process writes; FULL sync because a record the
    // server acknowledged is removed from the client's pending log and must survive a power cut.
    if (auto status = connection->script("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                                         "PRAGMA foreign_keys=ON;");
        !status) {
        return tl::make_unexpected(StoreError{StoreError::Code::Unavailable, status.error().detail});
    }
    return std::unique_ptr<Connection>(std::move(connection));
}

}  // namespace vlt::server::detail
