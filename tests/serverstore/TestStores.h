#pragma once

#include <memory>
#include <string>

#include "vlt/server/Store.h"

namespace vlt::server::test {

// A fresh, empty database of one back-end for one test, removed again when the object goes.
class TestDatabase
{
public:
    virtual ~TestDatabase() = default;
    TestDatabase() = default;
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;
    TestDatabase(TestDatabase&&) = delete;
    TestDatabase& operator=(TestDatabase&&) = delete;

    // The address openStore() takes.
    [[nodiscard]] virtual std::string url() const = 0;
    // Runs SQL on the database behind the store's back (to forge states the program never writes).
    [[nodiscard]] virtual bool execRaw(const std::string& sql) = 0;
};

// "sqlite" or "postgresql". Fails the current test (never skips) when the back-end's fixture is
// missing, e.g. the PostgreSQL cluster was not started.
std::unique_ptr<TestDatabase> makeTestDatabase(const std::string& backend);

}  // namespace vlt::server::test
