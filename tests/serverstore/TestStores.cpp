/*
 * Creates throwaway databases for store tests, either a SQLite file in a temporary directory or a
 * schema inside a running PostgreSQL cluster. The factory picks the kind and returns null after
 * recording a test failure if PostgreSQL can't be used. Constructors set up the storage and
 * destructors remove it, so the object must outlive any store opened from its address. Raw SQL
 * goes through a short-lived connection separate from the store's.
 */
#include "TestStores.h"

#include <atomic>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

namespace vlt::server::test {

namespace {

std::string uniqueName(const char* prefix)
{
    // The process id separates test processes running at once and the atomic counter separates
    // calls within one, so process 4711 asking for "t" first gets "t4711_1".
    static std::atomic<int> counter{0};
    return std::string(prefix) + std::to_string(::getpid()) + "_" + std::to_string(++counter);
}

class SqliteDatabase final : public TestDatabase
{
public:
    SqliteDatabase()
        : m_dir(std::filesystem::temp_directory_path() / uniqueName("vlt-store-"))
    {
        std::filesystem::create_directories(m_dir);
    }

    ~SqliteDatabase() override
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;
    SqliteDatabase(SqliteDatabase&&) = delete;
    SqliteDatabase& operator=(SqliteDatabase&&) = delete;

    [[nodiscard]] std::string url() const override { return "sqlite:" + (m_dir / "server.db").string(); }

    bool execRaw(const std::string& sql) override
    {
        sqlite3* db = nullptr;
        if (sqlite3_open((m_dir / "server.db").c_str(), &db) != SQLITE_OK) {
            // A failed open can still hand back a handle that must be closed; closing null is
            // harmless.
            sqlite3_close(db);
            return false;
        }
        // Waits up to 5000 ms for a lock held by another connection, such as the store's, before
        // giving up.
        sqlite3_busy_timeout(db, 5000);
        const bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        return ok;
    }

private:
    std::filesystem::path m_dir;
};

// Each test gets its own schema in the fixture's database, so tests of one run can go in parallel.
class PostgresDatabase final : public TestDatabase
{
public:
    PostgresDatabase(std::string conninfo)
        : m_conninfo(std::move(conninfo))
        , m_schema(uniqueName("t"))
    {
        // The search path already names the schema here, which PostgreSQL accepts before it
        // exists. If creation fails, m_ready stays false and the destructor drops nothing.
        m_ready = execRaw("CREATE SCHEMA " + m_schema);
    }

    ~PostgresDatabase() override
    {
        if (m_ready) {
            (void)execRaw("DROP SCHEMA " + m_schema + " CASCADE");
        }
    }

    PostgresDatabase(const PostgresDatabase&) = delete;
    PostgresDatabase& operator=(const PostgresDatabase&) = delete;
    PostgresDatabase(PostgresDatabase&&) = delete;
    PostgresDatabase& operator=(PostgresDatabase&&) = delete;

    [[nodiscard]] bool ready() const { return m_ready; }

    [[nodiscard]] std::string url() const override { return "postgresql:" + scopedConninfo(); }

    bool execRaw(const std::string& sql) override
    {
        PGconn* conn = PQconnectdb(scopedConninfo().c_str());
        bool ok = PQstatus(conn) == CONNECTION_OK;
        if (ok) {
            // PQexec returns the last statement's result, so the status below reflects the
            // caller's SQL, not the SET. The SET silences notices such as those from DROP ...
            // CASCADE.
            PGresult* result = PQexec(conn, ("SET client_min_messages = warning; " + sql).c_str());
            ok = PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
            if (!ok) {
                ADD_FAILURE() << PQerrorMessage(conn);
            }
            PQclear(result);
        } else {
            ADD_FAILURE() << PQerrorMessage(conn);
        }
        PQfinish(conn);
        return ok;
    }

private:
    [[nodiscard]] std::string scopedConninfo() const
    {
        // Unqualified table names resolve to this schema on every connection using the string,
        // e.g. "host=x options='-csearch_path=t4711_1'".
        return m_conninfo + " options='-csearch_path=" + m_schema + "'";
    }

    std::string m_conninfo;
    std::string m_schema;
    bool m_ready = false;
};

}  // namespace

std::unique_ptr<TestDatabase> makeTestDatabase(const std::string& backend)
{
    if (backend == "sqlite") {
        return std::make_unique<SqliteDatabase>();
    }
    // Any name other than "sqlite" ends up here, and the first line of the file is the connection
    // string.
    std::ifstream file(VLT_PG_CONNINFO_FILE);
    std::string conninfo;
    if (!file || !std::getline(file, conninfo) || conninfo.empty()) {
        ADD_FAILURE() << "no PostgreSQL test cluster: " << VLT_PG_CONNINFO_FILE
                      << " is missing; run the tests through ctest so that the cluster fixture starts it";
        return nullptr;
    }
    auto database = std::make_unique<PostgresDatabase>(conninfo);
    if (!database->ready()) {
        ADD_FAILURE() << "the PostgreSQL test cluster does not answer";
        return nullptr;
    }
    return database;
}

}  // namespace vlt::server::test
