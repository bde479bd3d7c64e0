#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vlt/server/Store.h"

namespace vlt::server::detail {

// One bound statement parameter: text, a 64-bit integer or NULL.
struct Param
{
    enum class Kind
    {
        Null,
        Text,
        Int
    };
    std::string text;
    std::int64_t number = 0;
    Kind kind = Kind::Null;

    static Param null() { return {}; }

    static Param of(std::string_view value) { return Param{std::string(value), 0, Kind::Text}; }

    static Param of(std::int64_t value) { return Param{{}, value, Kind::Int}; }

    // Empty text becomes NULL (optional references such as a user's department).
    static Param orNull(std::string_view value) { return value.empty() ? null() : of(value); }
};

using Params = std::vector<Param>;
// One result row; NULL reads as empty text, integers as their decimal text.
using Row = std::vector<std::string>;

// A database connection that runs statements written with $1, $2, ... placeholders.
class Connection
{
public:
    virtual ~Connection() = default;
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    Connection(Connection&&) = delete;
    Connection& operator=(Connection&&) = delete;

    // Runs a statement; returns the number of rows it changed.
    virtual StoreResult<std::int64_t> exec(const char* sql, const Params& params) = 0;
    virtual StoreResult<std::vector<Row>> query(const char* sql, const Params& params) = 0;
    // Runs fixed statements without parameters (schema changes).
    virtual StoreStatus script(const char* sql) = 0;
    // Starts a transaction that holds the write lock from the start.
    virtual StoreStatus begin() = 0;
    virtual StoreStatus commit() = 0;
    virtual void rollback() = 0;
    // Serialises schema migrations between processes inside the current transaction.
    virtual StoreStatus lockForMigration() = 0;
};

StoreResult<std::unique_ptr<Connection>> openSqlite(const std::string& path);
StoreResult<std::unique_ptr<Connection>> openPostgres(const std::string& conninfo);

inline tl::unexpected<StoreError> storeFail(StoreError::Code code, std::string detail)
{
    return tl::make_unexpected(StoreError{code, std::move(detail)});
}

}  // namespace vlt::server::detail
