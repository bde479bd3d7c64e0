/*
 * Gives each test its own database for the back-end named by the test parameter, and opens a store
 * on it. SetUp must succeed before store() or database() is used, since both dereference pointers
 * that it fills.
 */
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "TestStores.h"
#include "vlt/server/Store.h"

namespace vlt::server::test {

// A test run once per back-end against a fresh database, with an open store.
class StoreTest : public ::testing::TestWithParam<std::string>
{
protected:
    void SetUp() override
    {
        m_database = makeTestDatabase(GetParam());
        ASSERT_NE(m_database, nullptr);
        auto opened = openStore(m_database->url());
        ASSERT_TRUE(opened) << opened.error().detail;
        m_store = std::move(*opened);
    }

    Store& store() { return *m_store; }

    TestDatabase& database() { return *m_database; }

    void addCompanyDeptUser(const std::string& company, const std::string& dept, const std::string& user)
    {
        ASSERT_TRUE(store().addCompany({company, company + " Inc."}));
        ASSERT_TRUE(store().addDepartment({company, dept, "Dept " + dept}));
        User u;
        u.company = company;
        u.userId = user;
        u.name = "Test User";
        u.deptCode = dept;
        ASSERT_TRUE(store().addUser(u));
    }

    std::unique_ptr<TestDatabase> m_database;
    // Declared after m_database so that it is destroyed first: the store closes before its
    // database object goes away.
    std::unique_ptr<Store> m_store;
};

inline std::string backendName(const ::testing::TestParamInfo<std::string>& info)
{
    // Used as the end of a test name, so a back-end name may contain just letters, digits and
    // underscores.
    return info.param;
}

}  // namespace vlt::server::test
