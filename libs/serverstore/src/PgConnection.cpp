/*
 * Carries the store's statements to a PostgreSQL server through libpq, behind the Connection
 * interface. openPostgres makes the connection and hands it to a PgConnection, which owns it from
 * then on. exec and query share run, which binds the parameters as text, prepares a statement on
 * its first use and executes it; script sends plain SQL, and begin and commit go through it. A
 * broken connection is reset before the next statement, and the cache of prepared names is emptied
 * with it, since those names exist only in the old server session. Failures are sorted by SQLSTATE
 * into the codes of StoreError.
 */
#include <cstring>
#include <string>
#include <unordered_map>

#include <libpq-fe.h>

#include "Connection.h"

namespace vlt::server::detail {

namespace {

// Any fixed key shared by every server process of the deployment.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(7260417001)";

struct ResultDeleter
{
    // Lets unique_ptr free a result on each return path; PQclear accepts a null pointer, which
    // libpq returns when it runs out of memory.
    void operator()(PGresult* result) const { PQclear(result); }
};

using ResultPtr = std::unique_ptr<PGresult, ResultDeleter>;

class PgConnection final : public Connection
{
public:
    // Takes ownership of the handle, so the caller must not finish it afterwards.
    explicit PgConnection(PGconn* conn)
        : m_conn(conn)
    {}

    ~PgConnection() override { PQfinish(m_conn); }

    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;
    PgConnection(PgConnection&&) = delete;
    PgConnection& operator=(PgConnection&&) = delete;

    StoreResult<std::int64_t> exec(const char* sql, const Params& params) override
    {
        auto result = run(sql, params);
        if (!result) {
            return tl::make_unexpected(result.error());
        }
        // PQcmdTuples points into the result, so the text must be read while the result is alive.
        // It is empty for a statement that counts no rows and otherwise decimal: "3" gives 3, and
        // a skipped ON CONFLICT insert gives "0".
        const char* changed = PQcmdTuples(result->get());
        return changed[0] == '\0' ? std::int64_t{0} : std::stoll(changed);
    }

    StoreResult<std::vector<Row>> query(const char* sql, const Params& params) override
    {
        auto result = run(sql, params);
        if (!result) {
            return tl::make_unexpected(result.error());
        }
        PGresult* res = result->get();
        const int rowCount = PQntuples(res);
        const int columns = PQnfields(res);
        std::vector<Row> rows;
        rows.reserve(static_cast<std::size_t>(rowCount));
        for (int r = 0; r < rowCount; ++r) {
            Row row;
            row.reserve(static_cast<std::size_t>(columns));
            for (int c = 0; c < columns; ++c) {
                // For NULL libpq returns an empty string of length 0, which gives the empty text
                // that Row promises. The bytes are copied here because they belong to the result.
                row.emplace_back(PQgetvalue(res, r, c), static_cast<std::size_t>(PQgetlength(res, r, c)));
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

    // A migration holds many statements in one string. PQexec accepts that, while a prepared
    // statement may hold just one. The server stops at the first statement that fails, and that
    // failure is the result seen here.
    StoreStatus script(const char* sql) override
    {
        reconnectIfIdle();
        ResultPtr result(PQexec(m_conn, sql));
        if (!ok(result.get())) {
            return failure(result.get());
        }
        return {};
    }

    // A plain BEGIN locks no rows, so work that reads and then writes on the strength of it takes
    // its own lock, as addSchedule does on the company's row.
    StoreStatus begin() override { return script("BEGIN"); }

    StoreStatus commit() override { return script("COMMIT"); }

    void rollback() override
    {
        // When BEGIN failed or the transaction has already ended there is nothing to undo, and the
        // server would answer ROLLBACK with a warning.
        if (PQtransactionStatus(m_conn) != PQTRANS_IDLE) {
            ResultPtr result(PQexec(m_conn, "ROLLBACK"));
        }
    }

    // The advisory lock lasts until the transaction ends, so begin must come first; outside a
    // transaction it would be released as soon as this statement finished.
    StoreStatus lockForMigration() override
    {
        auto rows = query(kMigrationLock, {});
        if (!rows) {
            return tl::make_unexpected(rows.error());
        }
        return {};
    }

private:
    static bool ok(const PGresult* result)
    {
        const auto status = PQresultStatus(result);
        // Statements without rows report COMMAND_OK and those that return rows report TUPLES_OK,
        // so one test serves exec, query, script and the prepare step.
        return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    }

    // Why: a database restart drops the connection; outside a transaction nothing is lost by
    // connecting again before the next statement.
    void reconnectIfIdle()
    {
        if (PQstatus(m_conn) == CONNECTION_BAD) {
            PQreset(m_conn);
            m_prepared.clear();
        }
    }

    // Call this before another statement runs on the connection, because the message text is the
    // connection's latest. Examples: "57P01" gives Unavailable, "23505" (a duplicate key)
    // Conflict, "23503" (a missing referenced row) Invalid, and "42601" stays Query.
    tl::unexpected<StoreError> failure(const PGresult* result) const
    {
        const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        StoreError::Code code = StoreError::Code::Query;
        // Why: class 08 is a connection failure, 57 an operator intervention (e.g. shutdown).
        const bool lost =
            PQstatus(m_conn) == CONNECTION_BAD || result == nullptr
            || (state != nullptr && (std::strncmp(state, "08", 2) == 0 || std::strncmp(state, "57", 2) == 0));
        if (lost) {
            code = StoreError::Code::Unavailable;
        } else if (state != nullptr && std::strcmp(state, "23505") == 0) {
            code = StoreError::Code::Conflict;
        } else if (state != nullptr && std::strncmp(state, "23", 2) == 0) {
            code = StoreError::Code::Invalid;
        }
        return storeFail(code, std::string("postgresql: ") + PQerrorMessage(m_conn));
    }

    StoreResult<ResultPtr> run(const char* sql, const Params& params)
    {
        reconnectIfIdle();
        // Sized up front and never grown, so the pointers that values keeps into these strings
        // stay valid until the statement has run. An entry left null in values is sent as SQL
        // NULL.
        std::vector<std::string> numbers(params.size());
        std::vector<const char*> values(params.size(), nullptr);
        std::vector<int> lengths(params.size(), 0);
        for (std::size_t i = 0; i < params.size(); ++i) {
            const Param& param = params[i];
            if (param.kind == Param::Kind::Text) {
                values[i] = param.text.c_str();
                lengths[i] = static_cast<int>(param.text.size());
            } else if (param.kind == Param::Kind::Int) {
                numbers[i] = std::to_string(param.number);
                values[i] = numbers[i].c_str();
                lengths[i] = static_cast<int>(numbers[i].size());
            }
        }
        // Must follow reconnectIfIdle, or a name from the lost session could be used on the new
        // one.
        auto name = prepared(sql, static_cast<int>(params.size()));
        if (!name) {
            return tl::make_unexpected(name.error());
        }
        ResultPtr result(PQexecPrepared(
            m_conn, name->c_str(), static_cast<int>(params.size()), values.data(), lengths.data(), nullptr, 0));
        if (!ok(result.get())) {
            if (PQstatus(m_conn) == CONNECTION_BAD) {
                m_prepared.clear();
            }
            return failure(result.get());
        }
        return result;
    }

    // The statement text must live, unchanged, as long as the connection, since the lookup
    // compares addresses and not characters. Names count up from "s1"; a failed prepare stores
    // nothing, so its number is used again. Parameter types are left for the server to infer.
    StoreResult<std::string> prepared(const char* sql, int paramCount)
    {
        auto found = m_prepared.find(sql);
        if (found != m_prepared.end()) {
            return found->second;
        }
        std::string name = "s" + std::to_string(m_prepared.size() + 1);
        ResultPtr result(PQprepare(m_conn, name.c_str(), sql, paramCount, nullptr));
        if (!ok(result.get())) {
            return failure(result.get());
        }
        m_prepared.emplace(sql, name);
        return name;
    }

    PGconn* m_conn;
    // Prepared statement names, keyed by the address of the statement's fixed text.
    std::unordered_map<const char*, std::string> m_prepared;
};

}  // namespace

StoreResult<std::unique_ptr<Connection>> openPostgres(const std::string& conninfo)
{
    // Why: keywords are applied in order. A connect timeout goes first so the conninfo may override
    // it; the client encoding goes last so that it holds for every connection, reconnects included.
    const char* const keywords[] = {"connect_timeout", "dbname", "client_encoding", nullptr};
    // The final argument 1 below makes libpq expand dbname, which is how a whole conninfo string
    // or URI can be passed in that one slot.
    const char* const values[] = {"10", conninfo.c_str(), "UTF8", nullptr};
    PGconn* conn = PQconnectdbParams(keywords, values, 1);
    if (conn == nullptr) {
        return storeFail(StoreError::Code::Unavailable, "postgresql: out of memory");
    }
    if (PQstatus(conn) != CONNECTION_OK) {
        // The message belongs to the connection, so it is copied before PQfinish frees it. A
        // failed connection is still an allocated object and has to be finished.
        std::string detail = std::string("postgresql: cannot connect: ") + PQerrorMessage(conn);
        PQfinish(conn);
        return storeFail(StoreError::Code::Unavailable, std::move(detail));
    }
    // Why: the default notice processor writes notices (e.g. "already exists, skipping") to stderr.
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    return std::unique_ptr<Connection>(std::make_unique<PgConnection>(conn));
}

}  // namespace vlt::server::detail
