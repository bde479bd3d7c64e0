/*
 * Keeps an SQLite statement handle in a Statement object and turns SQLite return codes into Result
 * and Status values. A statement is prepared, bound, then driven by step or run, and needs reset
 * before it is used again. Failures carry the connection's error text, read straight after the
 * failing call because a later call on that connection may replace it.
 */
#include "Sqlite.h"

#include <utility>

#include "LinkMessages.h"

namespace vlt::link::sqlite {

QString errorText(sqlite3* db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

Result<Statement> Statement::prepare(sqlite3* db, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        // A failed prepare leaves the handle null, and finalizing null does nothing, so the error
        // text read next is still that of the prepare.
        sqlite3_finalize(statement);
        return fail(LinkErrc::StoreQuery, msg::storeQuery(errorText(db)));
    }
    return Statement(db, statement);
}

Result<Statement> Statement::preparePersistent(sqlite3* db, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return fail(LinkErrc::StoreQuery, msg::storeQuery(errorText(db)));
    }
    return Statement(db, statement);
}

Statement::Statement(sqlite3* db, sqlite3_stmt* statement)
    : m_db(db)
    , m_statement(statement)
{}

Statement::Statement(Statement&& other) noexcept
    : m_db(other.m_db)
    , m_statement(std::exchange(other.m_statement, nullptr))
{}

Statement::~Statement()
{
    sqlite3_finalize(m_statement);
}

Status Statement::checkBind(int rc) const
{
    if (rc != SQLITE_OK) {
        return fail(LinkErrc::StoreQuery, msg::storeQuery(errorText(m_db)));
    }
    return {};
}

Status Statement::bind(int index, const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which die with utf8 on return.
    return checkBind(sqlite3_bind_text64(
        m_statement, index, utf8.constData(), static_cast<sqlite3_uint64>(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8));
}

Status Statement::bind(int index, qint64 value)
{
    return checkBind(sqlite3_bind_int64(m_statement, index, value));
}

Status Statement::bind(int index, const std::optional<QString>& value)
{
    return value ? bind(index, *value) : checkBind(sqlite3_bind_null(m_statement, index));
}

Result<bool> Statement::step()
{
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    return fail(LinkErrc::StoreQuery, msg::storeQuery(errorText(m_db)));
}

Status Statement::run()
{
    for (;;) {
        const Result<bool> row = step();
        if (!row) {
            return tl::unexpected(row.error());
        }
        // A false value means the statement is done; a true one is a row to skip.
        if (!*row) {
            return {};
        }
    }
}

void Statement::reset()
{
    // The result code is dropped because it repeats the failure step has already reported.
    // Resetting alone keeps the old bindings, hence the second call.
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

QString Statement::text(int column) const
{
    // The text is fetched before its length, since this call may convert the column to UTF-8 and
    // change the byte count.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    return QString::fromUtf8(bytes, sqlite3_column_bytes(m_statement, column));
}

qint64 Statement::integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

Status exec(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        // The message is copied before sqlite3_free releases it.
        const QString reason = error != nullptr ? QString::fromUtf8(error) : errorText(db);
        sqlite3_free(error);
        return fail(LinkErrc::StoreQuery, msg::storeQuery(reason));
    }
    return {};
}

Result<qint64> queryInteger(sqlite3* db, const char* sql)
{
    Result<Statement> statement = Statement::prepare(db, sql);
    if (!statement) {
        return tl::unexpected(statement.error());
    }
    const Result<bool> row = statement->step();
    if (!row) {
        return tl::unexpected(row.error());
    }
    // A missing row is a failure, so it can't be mistaken for a stored 0.
    if (!*row) {
        return fail(LinkErrc::StoreQuery, msg::storeQuery(QStringLiteral("no row")));
    }
    return statement->integer(0);
}

}  // namespace vlt::link::sqlite
