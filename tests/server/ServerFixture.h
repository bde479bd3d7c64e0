#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "vlt/server/Server.h"
#include "vlt/server/Store.h"

namespace vlt::server::test {

// Made-up people and passwords; nothing here belongs to anyone.
inline constexpr const char* kCompany = "C0001";
inline constexpr const char* kCompanyName = "가나다 시험회사";
inline constexpr const char* kDept = "D10";
inline constexpr const char* kDeptName = "보안팀";
inline constexpr const char* kUser = "tester01";
inline constexpr const char* kUserName = "김시험";
inline constexpr const char* kPassword = "Start1234";
inline constexpr const char* kOtherUser = "tester02";
inline constexpr const char* kOtherPassword = "Other5678";
inline constexpr const char* kDisabledUser = "tester03";
inline constexpr const char* kExitPassword = "Exit2468";

// Converts UTF-8 text to CP949, as the client sends it.
std::string toCp949(const std::string& utf8);

// A fresh deployment in a temporary folder: certificates, an SQLite store with one company, one
// department, two active users and a disabled one, and the server running on 127.0.0.1 with a
// free port.
class ServerFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A client that trusts exactly the deployment CA.
    [[nodiscard]] std::unique_ptr<httplib::SSLClient> client() const;

    // POSTs a CP949 body made from `utf8` to /job/command.asp/<section>.
    httplib::Result post(const std::string& section,
                         const std::string& utf8,
                         const std::optional<std::string>& token = std::nullopt,
                         const std::optional<std::string>& logKey = std::nullopt) const;
    httplib::Result
    postRaw(const std::string& path, const std::string& body, const httplib::Headers& headers = {}) const;

    // The filled "[UserLogin]" request.
    static std::string loginBody(const std::string& user,
                                 const std::string& password,
                                 const std::string& ip = "10.20.30.40",
                                 const std::string& company = kCompany);
    static std::string loginStatusBody(const std::string& user, const std::string& company = kCompany);

    // Logs `user` in from `ip` and returns the session token (fails the test otherwise).
    std::string login(const std::string& user, const std::string& password, const std::string& ip = "10.20.30.40");

    // A session of `user` put straight into the store with a known token and times.
    std::string seedSession(
        const std::string& user, UnixTime created, UnixTime lastSeen, UnixTime lastCheck, bool endOthers = true);

    static UnixTime now();

    std::filesystem::path m_dir;
    std::unique_ptr<Store> m_store;
    std::unique_ptr<Server> m_server;
    std::thread m_thread;
    std::ostringstream m_log;
    int m_port = 0;
};

// The value of header `name`, or empty.
std::string header(const httplib::Result& result, const std::string& name);
// The text of the first element `tag` in `xml`, or nullopt when absent.
std::optional<std::string> element(const std::string& xml, const std::string& tag);

}  // namespace vlt::server::test
