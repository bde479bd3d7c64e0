#include "vlt/server/Admin.h"

#include <algorithm>
#include <array>
#include <iostream>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include <sodium.h>

#include "vlt/server/Password.h"
#include "vlt/server/Store.h"

namespace vlt::server {

namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kBadInput = 2;

constexpr std::size_t kMaxIdLength = 64;
constexpr std::size_t kMaxNameLength = 200;
constexpr std::size_t kMaxFoldersLength = 4096;
constexpr std::size_t kMaxPasswordLength = 1024;
constexpr std::size_t kMaxNumberDigits = 6;

constexpr std::string_view kUsage =
    "usage: company add <id> <name> | company list\n"
    "       dept add <company> <code> <name> | dept list <company>\n"
    "       user add <company> <user> <name> [--dept <code>] [--type 0|1] [--policy <name>]\n"
    "       user passwd|disable|enable|delete <company> <user> | user list <company>\n"
    "       policy set <company> <policy> <tag> [<value>] | policy show <company> <policy>\n"
    "       logs count\n"
    "Passwords are read from the first line of standard input.";

enum class TagKind
{
    Flag,
    Number,
    Digit,
    Folders,
    Password
};

struct PolicyTag
{
    std::string Policy::*field;
    const char* name;
    TagKind kind;
};

constexpr std::array<PolicyTag, 12> kPolicyTags = {{
    {&Policy::decordingpermissionflag, "decordingpermissionflag", TagKind::Flag},
    {&Policy::forcedterminationflag, "forcedterminationflag", TagKind::Flag},
    {&Policy::forcedterminationpwd, "forcedterminationpwd", TagKind::Password},
    {&Policy::realtimeobservationflag, "realtimeobservationflag", TagKind::Flag},
    {&Policy::needchangepasswordflag, "needchangepasswordflag", TagKind::Flag},
    {&Policy::exclusionsearchfolders, "exclusionsearchfolders", TagKind::Folders},
    {&Policy::systempasswordsetupflag, "systempasswordsetupflag", TagKind::Flag},
    {&Policy::systempasswordminlength, "systempasswordminlength", TagKind::Number},
    {&Policy::systempasswordexpirationperiod, "systempasswordexpirationperiod", TagKind::Number},
    {&Policy::screensaveractivationflag, "screensaveractivationflag", TagKind::Flag},
    {&Policy::screensaverwaitingminutes, "screensaverwaitingminutes", TagKind::Number},
    {&Policy::jobprocessingtype, "jobprocessingtype", TagKind::Digit},
}};

bool hasControl(std::string_view text)
{
    return std::ranges::any_of(text, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

bool allDigits(std::string_view text)
{
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

const char* statusName(UserStatus status)
{
    switch (status) {
    case UserStatus::Active:
        return "active";
    case UserStatus::Disabled:
        return "disabled";
    case UserStatus::Deleted:
        return "deleted";
    }
    return "active";
}

// Wipes the password it holds when it goes out of scope.
class PasswordLine
{
public:
    PasswordLine() { m_text.reserve(kMaxPasswordLength + 2); }

    ~PasswordLine() { sodium_memzero(m_text.data(), m_text.size()); }

    PasswordLine(const PasswordLine&) = delete;
    PasswordLine& operator=(const PasswordLine&) = delete;
    PasswordLine(PasswordLine&&) = delete;
    PasswordLine& operator=(PasswordLine&&) = delete;

    bool read(std::istream& in)
    {
        if (!std::getline(in, m_text)) {
            return false;
        }
        if (!m_text.empty() && m_text.back() == '\r') {
            m_text.back() = '\0';
            m_text.pop_back();
        }
        return true;
    }

    [[nodiscard]] std::string_view text() const { return m_text; }

private:
    std::string m_text;
};

class Admin
{
public:
    Admin(Store& store, std::istream& in, std::ostream& out, std::ostream& err)
        : m_store(store)
        , m_in(in)
        , m_out(out)
        , m_err(err)
    {}

    int run(const std::vector<std::string>& args)
    {
        if (args.size() < 2) {
            return usage();
        }
        const std::string& area = args[0];
        const std::string& verb = args[1];
        const std::vector<std::string> rest(args.begin() + 2, args.end());
        if (area == "company") {
            if (verb == "add") {
                return companyAdd(rest);
            }
            if (verb == "list") {
                return companyList(rest);
            }
        } else if (area == "dept") {
            if (verb == "add") {
                return deptAdd(rest);
            }
            if (verb == "list") {
                return deptList(rest);
            }
        } else if (area == "user") {
            if (verb == "add") {
                return userAdd(rest);
            }
            if (verb == "passwd") {
                return userPasswd(rest);
            }
            if (verb == "disable") {
                return userStatus(rest, UserStatus::Disabled, "disabled");
            }
            if (verb == "enable") {
                return userStatus(rest, UserStatus::Active, "enabled");
            }
            if (verb == "delete") {
                return userStatus(rest, UserStatus::Deleted, "deleted");
            }
            if (verb == "list") {
                return userList(rest);
            }
        } else if (area == "policy") {
            if (verb == "set") {
                return policySet(rest);
            }
            if (verb == "show") {
                return policyShow(rest);
            }
        } else if (area == "logs" && verb == "count") {
            return logsCount(rest);
        }
        m_err << "unknown command \"" << area << ' ' << verb << "\"\n" << kUsage << '\n';
        return kBadInput;
    }

private:
    int usage()
    {
        m_err << kUsage << '\n';
        return kBadInput;
    }

    int refuse(const std::string& message)
    {
        m_err << message << '\n';
        return kBadInput;
    }

    int storeFailed(const StoreError& error)
    {
        m_err << "storage failed: " << error.detail << '\n';
        return kFailed;
    }

    bool wrongCount(const std::vector<std::string>& args, std::size_t count, const char* form)
    {
        if (args.size() != count) {
            m_err << "expected: " << form << '\n';
            return true;
        }
        return false;
    }

    // Checks an identifier (company, department code, user, policy name); empty text on success.
    static std::string badId(std::string_view what, std::string_view value)
    {
        if (value.empty()) {
            return std::string(what) + " must not be empty";
        }
        if (value.size() > kMaxIdLength) {
            return std::string(what) + " is longer than " + std::to_string(kMaxIdLength) + " bytes";
        }
        if (hasControl(value)) {
            return std::string(what) + " must not contain control characters";
        }
        return {};
    }

    static std::string badName(std::string_view what, std::string_view value)
    {
        if (value.empty()) {
            return std::string(what) + " must not be empty";
        }
        if (value.size() > kMaxNameLength) {
            return std::string(what) + " is longer than " + std::to_string(kMaxNameLength) + " bytes";
        }
        if (hasControl(value)) {
            return std::string(what) + " must not contain control characters";
        }
        return {};
    }

    // Reads the password from the first input line and returns its verifier, or refuses.
    tl::expected<std::string, int> readVerifier()
    {
        PasswordLine line;
        if (!line.read(m_in)) {
            return tl::make_unexpected(refuse("no password on standard input (give it on the first line)"));
        }
        if (line.text().empty()) {
            return tl::make_unexpected(refuse("the password must not be empty"));
        }
        if (line.text().size() > kMaxPasswordLength) {
            return tl::make_unexpected(
                refuse("the password is longer than " + std::to_string(kMaxPasswordLength) + " bytes"));
        }
        auto verifier = hashPassword(line.text());
        if (!verifier) {
            m_err << "password hashing failed: " << verifier.error() << '\n';
            return tl::make_unexpected(kFailed);
        }
        return *verifier;
    }

    int requireCompany(const std::string& company)
    {
        if (auto bad = badId("company id", company); !bad.empty()) {
            return refuse(bad);
        }
        auto found = m_store.findCompany(company);
        if (!found) {
            return storeFailed(found.error());
        }
        if (!*found) {
            return refuse("company \"" + company + "\" does not exist");
        }
        return kOk;
    }

    int companyAdd(const std::vector<std::string>& args)
    {
        if (wrongCount(args, 2, "company add <id> <name>")) {
            return kBadInput;
        }
        if (auto bad = badId("company id", args[0]); !bad.empty()) {
            return refuse(bad);
        }
        if (auto bad = badName("company name", args[1]); !bad.empty()) {
            return refuse(bad);
        }
        auto added = m_store.addCompany({args[0], args[1]});
        if (!added) {
            if (added.error().code == StoreError::Code::Conflict) {
                return refuse("company \"" + args[0] + "\" already exists");
            }
            return storeFailed(added.error());
        }
        m_out << "added company \"" << args[0] << "\" (" << args[1] << ")\n";
        return kOk;
    }

    int companyList(const std::vector<std::string>& args)
    {
        if (wrongCount(args, 0, "company list")) {
            return kBadInput;
        }
        auto companies = m_store.listCompanies();
        if (!companies) {
            return storeFailed(companies.error());
        }
        for (const Company& company : *companies) {
            m_out << company.id << '\t' << company.name << '\n';
        }
        m_out << companies->size() << " companies\n";
        return kOk;
    }

    int deptAdd(const std::vector<std::string>& args)
    {
        if (wrongCount(args, 3, "dept add <company> <code> <name>")) {
            return kBadInput;
        }
        if (int rc = requireCompany(args[0]); rc != kOk) {
            return rc;
        }
        if (auto bad = badId("department code", args[1]); !bad.empty()) {
            return refuse(bad);
        }
        if (auto bad = badName("department name", args[2]); !bad.empty()) {
            return refuse(bad);
        }
        auto added = m_store.addDepartment({args[0], args[1], args[2]});
        if (!added) {
            if (added.error().code == StoreError::Code::Conflict) {
                return refuse("department \"" + args[1] + "\" already exists in company \"" + args[0] + "\"");
            }
            return storeFailed(added.error());
        }
        m_out << "added department \"" << args[1] << "\" (" << args[2] << ") to company \"" << args[0] << "\"\n";
        return kOk;
    }

    int deptList(const std::vector<std::string>& args)
    {
        if (wrongCount(args, 1, "dept list <company>")) {
            return kBadInput;
        }
        if (int rc = requireCompany(args[0]); rc != kOk) {
            return rc;
        }
        auto departments = m_store.listDepartments(args[0]);
        if (!departments) {
            return storeFailed(departments.error());
        }
        for (const Department& department : *departments) {
            m_out << department.code << '\t' << department.name << '\n';
        }
        m_out << departments->size() << " departments in company \"" << args[0] << "\"\n";
        return kOk;
    }

    int userAdd(const std::vector<std::string>& args)
    {
        constexpr const char* kForm = "user add <company> <user> <name> [--dept <code>] [--type 0|1] [--policy <name>]";
        if (args.size() < 3 || (args.size() - 3) % 2 != 0) {
            m_err << "expected: " << kForm << '\n';
            return kBadInput;
        }
        User user;
        user.company = args[0];
        user.userId = args[1];
        user.name = args[2];
        for (std::size_t i = 3; i < args.size(); i += 2) {
            const std::string& option = args[i];
            const std::string& value = args[i + 1];
            if (option == "--dept") {
                if (auto bad = badId("department code", value); !bad.empty()) {
                    return refuse(bad);
                }
                user.deptCode = value;
            } else if (option == "--type") {
                if (value != "0" && value != "1") {
                    return refuse("user type must be \"0\" or \"1\", not \"" + value + "\"");
                }
                user.userType = value;
            } else if (option == "--policy") {
                if (auto bad = badId("policy name", value); !bad.empty()) {
                    return refuse(bad);
                }
                user.policy = value;
            } else {
                return refuse("unknown option \"" + option + "\"; expected: " + kForm);
            }
        }
        if (int rc = requireCompany(user.company); rc != kOk) {
            return rc;
        }
        if (auto bad = badId("user id", user.userId); !bad.empty()) {
            return refuse(bad);
        }
        if (auto bad = badName("user name", user.name); !bad.empty()) {
            return refuse(bad);
        }
        if (!user.deptCode.empty()) {
            auto dept = m_store.findDepartment(user.company, user.deptCode);
            if (!dept) {
                return storeFailed(dept.error());
            }
            if (!*dept) {
                return refuse("department \"" + user.deptCode + "\" does not exist in company \"" + user.company
                              + "\"");
            }
        }
        if (!user.policy.empty()) {
            auto policy = m_store.findPolicy(user.company, user.policy);
            if (!policy) {
                return storeFailed(policy.error());
            }
            if (!*policy) {
                return refuse("policy \"" + user.policy + "\" does not exist in company \"" + user.company + "\"");
            }
        }
        auto existing = m_store.findUser(user.company, user.userId);
        if (!existing) {
            return storeFailed(existing.error());
        }
        if (*existing) {
            return refuse("user \"" + user.userId + "\" already exists in company \"" + user.company + "\"");
        }
        auto verifier = readVerifier();
        if (!verifier) {
            return verifier.error();
        }
        user.verifier = std::move(*verifier);
        user.firstIssued = true;
        auto added = m_store.addUser(user);
        if (!added) {
            if (added.error().code == StoreError::Code::Conflict) {
                return refuse("user \"" + user.userId + "\" already exists in company \"" + user.company + "\"");
            }
            return storeFailed(added.error());
        }
        m_out << "added user \"" << user.userId << "\" (" << user.name << ") to company \"" << user.company
              << "\" with a first-issued password\n";
        return kOk;
    }

    int requireUser(const std::string& company, const std::string& userId)
    {
        if (int rc = requireCompany(company); rc != kOk) {
            return rc;
        }
        if (auto bad = badId("user id", userId); !bad.empty()) {
            return refuse(bad);
        }
        auto found = m_store.findUser(company, userId);
        if (!found) {
            return storeFailed(found.error());
        }
        if (!*found) {
            return refuse("user \"" + userId + "\" does not exist in company \"" + company + "\"");
        }
        return kOk;
    }

    int userPasswd(const std::vector<std::string>& args)
    {
        if (wrongCount(args, 2, "user passwd <company> <user>")) {
            return kBadInput;
        }
        if (int rc = requireUser(args[0], args[1]); rc != kOk) {
            return rc;
        }
        auto verifier = readVerifier();
        if (!verifier) {
            return verifier.error();
        }
        auto set = m_store.setUserPassword(args[0], args[1], *verifier, true);
        if (!set) {
            return storeFailed(set.error());
        }
        m_out << "issued a new password to user \"" << args[1] << "\" of company \"" << args[0] << "\"\n";
        return kOk;
    }

    int userStatus(const std::vector<std::string>& args, UserStatus status, const char* done)
    {
        if (args.size() != 2) {
            m_err << "expected: user enable|disable|delete <company> <user>\n";
            return kBadInput;
        }
        if (int rc = requireUser(args[0], args[1]); rc != kOk) {
            return rc;
        }
        auto set = m_store.setUserStatus(args[0], args[1], status);
        if (!set) {
            return storeFailed(set.error());
        }
        m_out << done << " user \"" << args[1] << "\" of company \"" << args[0] << "\"\n";
        return kOk;
    }

    int userList(const std::vector<std::string>& args)
    {
        if (wrongCount(args, 1, "user list <company>")) {
            return kBadInput;
        }
        if (int rc = requireCompany(args[0]); rc != kOk) {
            return rc;
        }
        auto users = m_store.listUsers(args[0]);
        if (!users) {
            return storeFailed(users.error());
        }
        for (const User& user : *users) {
            m_out << user.userId << '\t' << user.name << '\t' << user.deptCode << '\t' << user.userType << '\t'
                  << statusName(user.status) << '\t' << (user.policy.empty() ? "default" : user.policy) << '\t'
                  << (user.firstIssued ? "first-issued" : "changed") << '\n';
        }
        m_out << users->size() << " users in company \"" << args[0] << "\"\n";
        return kOk;
    }

    static const PolicyTag* findTag(std::string_view name)
    {
        for (const PolicyTag& tag : kPolicyTags) {
            if (name == tag.name) {
                return &tag;
            }
        }
        return nullptr;
    }

    // Checks a policy value for its tag; empty text on success.
    static std::string badValue(const PolicyTag& tag, std::string_view value)
    {
        const std::string quoted = "\"" + std::string(value) + "\"";
        switch (tag.kind) {
        case TagKind::Flag:
            if (value != "0" && value != "1") {
                return std::string(tag.name) + " must be \"0\" or \"1\", not " + quoted;
            }
            return {};
        case TagKind::Number:
            if (!value.empty() && value.front() == '-') {
                return std::string(tag.name) + " must not be negative: " + quoted;
            }
            if (!allDigits(value) || value.size() > kMaxNumberDigits) {
                return std::string(tag.name) + " must be a whole number of at most " + std::to_string(kMaxNumberDigits)
                       + " digits, not " + quoted;
            }
            return {};
        case TagKind::Digit:
            if (value.size() != 1 || !allDigits(value)) {
                return std::string(tag.name) + " must be one digit, not " + quoted;
            }
            return {};
        case TagKind::Folders:
            if (value.size() > kMaxFoldersLength) {
                return std::string(tag.name) + " is longer than " + std::to_string(kMaxFoldersLength) + " bytes";
            }
            if (hasControl(value)) {
                return std::string(tag.name) + " must not contain control characters (separate folders with \";\")";
            }
            return {};
        case TagKind::Password:
            return {};
        }
        return {};
    }

    int policySet(const std::vector<std::string>& args)
    {
        if (args.size() < 3) {
            m_err << "expected: policy set <company> <policy> <tag> [<value>]\n";
            return kBadInput;
        }
        if (int rc = requireCompany(args[0]); rc != kOk) {
            return rc;
        }
        if (auto bad = badId("policy name", args[1]); !bad.empty()) {
            return refuse(bad);
        }
        const PolicyTag* tag = findTag(args[2]);
        if (tag == nullptr) {
            return refuse("unknown policy tag \"" + args[2] + "\"");
        }
        if (tag->kind == TagKind::Password && args.size() != 3) {
            return refuse(std::string(tag->name) + " is read from standard input, not from the command line");
        }
        if (tag->kind != TagKind::Password && args.size() != 4) {
            m_err << "expected: policy set <company> <policy> " << tag->name << " <value>\n";
            return kBadInput;
        }
        std::string value;
        if (tag->kind == TagKind::Password) {
            auto verifier = readVerifier();
            if (!verifier) {
                return verifier.error();
            }
            value = std::move(*verifier);
        } else {
            value = args[3];
            if (auto bad = badValue(*tag, value); !bad.empty()) {
                return refuse(bad);
            }
        }
        auto found = m_store.findPolicy(args[0], args[1]);
        if (!found) {
            return storeFailed(found.error());
        }
        Policy policy = found->value_or(Policy{});
        policy.company = args[0];
        policy.name = args[1];
        policy.*tag->field = value;
        auto put = m_store.putPolicy(policy);
        if (!put) {
            return storeFailed(put.error());
        }
        m_out << (*found ? "set " : "created policy and set ") << tag->name << " of policy \"" << args[1]
              << "\" in company \"" << args[0] << "\" to "
              << (tag->kind == TagKind::Password ? std::string("a new verifier") : "\"" + value + "\"") << '\n';
        return kOk;
    }

    int policyShow(const std::vector<std::string>& args)
    {
        if (wrongCount(args, 2, "policy show <company> <policy>")) {
            return kBadInput;
        }
        if (int rc = requireCompany(args[0]); rc != kOk) {
            return rc;
        }
        auto found = m_store.findPolicy(args[0], args[1]);
        if (!found) {
            return storeFailed(found.error());
        }
        if (!*found) {
            return refuse("policy \"" + args[1] + "\" does not exist in company \"" + args[0] + "\"");
        }
        for (const PolicyTag& tag : kPolicyTags) {
            const std::string& value = (**found).*tag.field;
            if (tag.kind == TagKind::Password) {
                m_out << tag.name << " = " << (value.empty() ? "(not set)" : "(set)") << '\n';
            } else {
                m_out << tag.name << " = " << value << '\n';
            }
        }
        return kOk;
    }

    int logsCount(const std::vector<std::string>& args)
    {
        if (wrongCount(args, 0, "logs count")) {
            return kBadInput;
        }
        auto counts = m_store.countLogs();
        if (!counts) {
            return storeFailed(counts.error());
        }
        m_out << "user logs " << counts->userLogs << ", search logs " << counts->searchLogs << ", scan periods "
              << counts->scanPeriods << ", action updates " << counts->actionUpdates << '\n';
        return kOk;
    }

    Store& m_store;
    std::istream& m_in;
    std::ostream& m_out;
    std::ostream& m_err;
};

}  // namespace

int runAdmin(Store& store, const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err)
{
    Admin admin(store, in, out, err);
    return admin.run(args);
}

int runAdmin(Store& store, const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    return runAdmin(store, args, std::cin, out, err);
}

}  // namespace vlt::server
