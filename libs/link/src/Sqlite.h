#pragma once

#include <memory>
#include <optional>

#include <QString>

#include <sqlite3.h>

#include "vlt/link/LinkError.h"

namespace vlt::link::sqlite {

// Closes a connection (after finalising nothing: every statement is finalised by its owner).
struct ConnectionCloser
{
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};

using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;

// The connection's last error as text.
QString errorText(sqlite3* db);

// One prepared statement; parameters are bound, never spliced into the text.
class Statement
{
public:
    // Prepares `sql` on `db`.
    [[nodiscard]] static Result<Statement> prepare(sqlite3* db, const char* sql);
    // Prepares `sql` on `db` to be kept and run many times.
    [[nodiscard]] static Result<Statement> preparePersistent(sqlite3* db, const char* sql);

    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) = delete;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // Binds text (as UTF-8) or an integer to the 1-based parameter `index`.
    [[nodiscard]] Status bind(int index, const QString& value);
    [[nodiscard]] Status bind(int index, qint64 value);
    // Binds text, or NULL when `value` is unset.
    [[nodiscard]] Status bind(int index, const std::optional<QString>& value);

    // Runs one step: true when a row is ready, false when the statement is done.
    [[nodiscard]] Result<bool> step();
    // Runs the statement to its end, ignoring rows.
    [[nodiscard]] Status run();
    // Makes the statement ready to run again and clears its parameters; a statement kept for
    // later use is reset after each use, so that it holds no read transaction open.
    void reset();

    // Columns of the current row (0-based).
    [[nodiscard]] QString text(int column) const;
    [[nodiscard]] qint64 integer(int column) const;

private:
    Statement(sqlite3* db, sqlite3_stmt* statement);
    [[nodiscard]] Status checkBind(int rc) const;

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_statement = nullptr;
};

// Runs `sql` (statements without parameters, such as DDL and pragmas).
[[nodiscard]] Status exec(sqlite3* db, const char* sql);

// Runs the statement `sql` that yields one integer (such as PRAGMA user_version).
[[nodiscard]] Result<qint64> queryInteger(sqlite3* db, const char* sql);

}  // namespace vlt::link::sqlite
