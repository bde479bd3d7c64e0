/*
 * Runs one administration command against the store: the first two words pick a method, which
 * checks its arguments, calls the store, prints the result and returns a status number. A problem
 * is reported on the error stream at the point where it is found, so what travels back through the
 * callers is just the status. In commands that change something, the store write comes after the
 * checks, so a refused command leaves the stored data as it was. Passwords come from the input
 * stream and reach the store only as the verifier made from them. Policy commands share one table
 * that ties a tag name to a field and to the kind of value it takes.
 */
#include "vlt/server/Admin.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <ctime>
#include <iostream>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include <sodium.h>

#include "vlt/server/Password.h"
#include "vlt/server/Store.h"

namespace vlt::server {

namespace {

constexpr int kOk = 0;
// Covers a storage error or a failed password hash. A name that does not exist or already exists
// counts as kBadInput instead, because the store answered and it is the request that cannot be
// met.
constexpr int kFailed = 1;
constexpr int kBadInput = 2;

// The length limits count bytes, not characters, so a name in UTF-8 with accented or Asian letters
// reaches them with fewer letters than the number suggests.
constexpr std::size_t kMaxIdLength = 64;
constexpr std::size_t kMaxNameLength = 200;
constexpr std::size_t kMaxFoldersLength = 4096;
constexpr std::size_t kMaxPasswordLength = 1024;
constexpr std::size_t kMaxNumberDigits = 6;
// The largest 18-digit number, 999999999999999999, is below the 64-bit signed maximum of
// 9223372036854775807, so an id within this limit cannot overflow when scheduleRemove parses it.
constexpr std::size_t kMaxScheduleIdDigits = 18;

// The command methods repeat their own argument form in their error messages, so a change to a
// command's arguments has to be made both here and there.
constexpr std::string_view kUsage =
    "usage: company add <id> <name> | company list\n"
    "       dept add <company> <code> <name> | dept list <company>\n"
    "       user add <company> <user> <name> [--dept <code>] [--type 0|1] [--policy <name>]\n"
    "       user passwd|disable|enable|delete <company> <user> | user list <company>\n"
    "       policy set <company> <policy> <tag> [<value>] | policy show <company> <policy>\n"
    "       schedule add <company> [--dept <code>] daily <HH> <MM> | weekly <DOW> <HH> <MM>\n"
    "                | monthly <NTH> <DOW> <HH> <MM> | date <YYYY-MM-DD> <HH> <MM>\n"
    "       schedule list <company> | schedule remove <company> <id>\n"
    "       pc list <company>\n"
    "       logs count\n"
    "DOW is the day of the week, 1 (Sunday) to 7 (Saturday); NTH the week of the month, 1 to 5.\n"
    "Passwords are read from the first line of standard input.";

// The kind selects the check in badValue. Password also changes where policySet takes the value
// from and how policyShow prints it.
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
    // A pointer to a string member of Policy, which lets policySet and policyShow reach the field
    // with ".*" instead of a branch for each tag. Numbers and flags are therefore kept as the text
    // that was typed.
    std::string Policy::*field;
    const char* name;
    TagKind kind;
};

// The row order is the order in which policyShow prints. The array size must match the number of
// rows: a larger size would leave a row with a null name, which findTag would then try to compare.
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

// Shown when the arguments stop before a schedule type can be read; once the type is known,
// scheduleAdd prints the form for that type alone.
constexpr const char* kScheduleForm =
    "schedule add <company> [--dept <code>] daily <HH> <MM> | weekly <DOW> <HH> <MM> | monthly <NTH> <DOW> <HH> <MM> "
    "| date <YYYY-MM-DD> <HH> <MM>";

// The position is the stored day minus one: day 1 is Sunday at index 0 and day 7 is Saturday at
// index 6. The ordinals below follow the same rule for the week of the month.
constexpr std::array<const char*, 7> kDayNames = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr std::array<const char*, 5> kOrdinals = {"1st", "2nd", "3rd", "4th", "5th"};

// Tabs and newlines count as control characters here, which matters because the list commands
// separate columns with tabs and rows with newlines. Bytes from 0x80 up pass, so UTF-8 text is
// accepted.
bool hasControl(std::string_view text)
{
    return std::ranges::any_of(text, [](char c) {
        // Where char is signed, a byte such as 0xC3 would be negative and compare below 0x20, so
        // it is converted before the test.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

bool allDigits(std::string_view text)
{
    // The empty test is needed because all_of is true for an empty range. Signs and spaces are not
    // digits, so "+5" and " 5" fail as well.
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// A whole number from `low` to `high` written with 1 to `digits` decimal digits.
std::optional<int> smallNumber(std::string_view text, std::size_t digits, int low, int high)
{
    // The digit limit is checked before parsing, which also keeps the value within int for the
    // one- and two-digit limits used here. With 2 digits and a range of 0 to 23, "09" gives 9,
    // "24" fails the range and "009" fails the length.
    if (text.size() > digits || !allDigits(text)) {
        return std::nullopt;
    }
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    if (value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

std::string twoDigits(int value)
{
    // Pads hours and minutes, so 5 becomes "05" while 12 stays "12".
    return (value < 10 ? "0" : "") + std::to_string(value);
}

// How a schedule reads in the command's output, e.g. "weekly on Tuesday at 09:05".
std::string describe(const Schedule& schedule)
{
    std::string at = " at " + twoDigits(schedule.hour) + ":" + twoDigits(schedule.minute);
    const auto day = [&] {
        // A stored day of 0 becomes -1 and then a huge unsigned index, so the single comparison
        // below catches values under and over the range. Such a day is printed as its plain number
        // rather than read outside the table.
        const auto index = static_cast<std::size_t>(schedule.dayOfWeek - 1);
        return index < kDayNames.size() ? std::string(kDayNames.at(index)) : std::to_string(schedule.dayOfWeek);
    };
    switch (schedule.kind) {
    case ScheduleKind::Daily:
        return "daily" + at;
    case ScheduleKind::Weekly:
        return "weekly on " + day() + at;
    case ScheduleKind::Monthly: {
        const auto index = static_cast<std::size_t>(schedule.nthWeek - 1);
        const std::string nth = index < kOrdinals.size() ? kOrdinals.at(index) : std::to_string(schedule.nthWeek);
        return "monthly on the " + nth + " " + day() + at;
    }
    case ScheduleKind::OnDate:
        return "on " + schedule.date + at;
    }
    // Reached only when the kind matches none of the cases above; the time is still shown, with
    // its leading space.
    return at;
}

// Text a client sent, made safe for one line of output: control characters become "?".
std::string printable(std::string_view text)
{
    // Works on a copy and replaces byte for byte, so the length is unchanged and the caller's
    // record keeps its original text: a host name of "pc", tab, "1" is shown as "pc?1".
    std::string out(text);
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            c = '?';
        }
    }
    return out;
}

std::string utcText(UnixTime seconds)
{
    const auto time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    ::gmtime_r(&time, &parts);
    std::array<char, 32> text{};
    // A date with a four-digit year takes 20 characters, as in "2024-01-31T09:05:00Z", so it fits
    // the buffer. The returned length leaves the padding zeros out of the string.
    const std::size_t length = std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%SZ", &parts);
    return {text.data(), length};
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
    // Room for the longest accepted password plus a carriage return is set aside up front, so a
    // line of that size does not make the string grow while it is read and leave an earlier copy
    // in freed memory.
    PasswordLine() { m_text.reserve(kMaxPasswordLength + 2); }

    // sodium_memzero is used because the compiler may drop an ordinary memset on memory that is
    // about to be freed. It covers the current length of the string only.
    ~PasswordLine() { sodium_memzero(m_text.data(), m_text.size()); }

    // Copying or moving would put the password into a second buffer with its own lifetime, so both
    // are disabled.
    PasswordLine(const PasswordLine&) = delete;
    PasswordLine& operator=(const PasswordLine&) = delete;
    PasswordLine(PasswordLine&&) = delete;
    PasswordLine& operator=(PasswordLine&&) = delete;

    bool read(std::istream& in)
    {
        // A last line without a newline still counts as read; failure means the input ended before
        // giving anything. A blank line succeeds with empty text, which readVerifier refuses with
        // its own message.
        if (!std::getline(in, m_text)) {
            return false;
        }
        // Input with Windows line endings leaves a carriage return that would otherwise become
        // part of the password and of its hash.
        if (!m_text.empty() && m_text.back() == '\r') {
            // The byte is overwritten before it is removed because the destructor wipes only up to
            // the current length, which no longer includes it.
            m_text.back() = '\0';
            m_text.pop_back();
        }
        return true;
    }

    // The view points into this object's buffer, so it must not be kept after the PasswordLine is
    // gone or has read again.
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

    // Expects the arguments without the program name, so that index 0 is the area and index 1 the
    // verb. The command methods receive only what follows, which is why their index 0 is usually
    // the company.
    int run(const std::vector<std::string>& args)
    {
        // Must come before the two lookups below, which would otherwise read past the end of a
        // shorter list.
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
                // Disable, enable and delete go through the same method and differ only in the
                // status stored and the word printed; delete sets a status too and makes no
                // separate removal call.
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
        } else if (area == "schedule") {
            if (verb == "add") {
                return scheduleAdd(rest);
            }
            if (verb == "list") {
                return scheduleList(rest);
            }
            if (verb == "remove") {
                return scheduleRemove(rest);
            }
        } else if (area == "pc" && verb == "list") {
            return pcList(rest);
        } else if (area == "logs" && verb == "count") {
            return logsCount(rest);
        }
        // A known area with an unknown verb falls out of the chain above and ends here as well, so
        // "user rename" and "foo bar" get the same answer.
        m_err << "unknown command \"" << area << ' ' << verb << "\"\n" << kUsage << '\n';
        return kBadInput;
    }

private:
    int usage()
    {
        m_err << kUsage << '\n';
        return kBadInput;
    }

    // Prints and returns the status in one step, so that callers can write "return refuse(...)"
    // and cannot forget either half.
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

    // True means the count was wrong and the message has already been printed, so the caller only
    // has to return kBadInput.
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
        // Callers put the returned text straight into refuse, so it has to read as a full message.
        // The value itself is left out of it, since it may be very long or hold control
        // characters.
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

    // The same checks as badId with the longer limit for display names, so that a name cannot
    // break a row of the list output either.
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
        // Lives only within this method, so the typed password is wiped on each return path below,
        // refusals included.
        PasswordLine line;
        if (!line.read(m_in)) {
            // The error side carries an exit status and not a message, because refuse has printed
            // already. Callers return verifier.error() unchanged and must not print again.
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
            // The input was acceptable and the hashing itself failed, so this reports kFailed and
            // does not go through refuse.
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
        // Store lookups answer on two levels: the outer result says whether the store could be
        // read, the inner one whether the record exists. The outer must be tested first, since the
        // inner one is there only on success.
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
            // The existence of the id is not looked up beforehand; the store reports the clash
            // itself, and that is turned into a refusal rather than a storage failure.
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
        // The total goes on its own last line, so an empty store prints "0 companies" and still
        // succeeds.
        m_out << companies->size() << " companies\n";
        return kOk;
    }

    int deptAdd(const std::vector<std::string>& args)
    {
        if (wrongCount(args, 3, "dept add <company> <code> <name>")) {
            return kBadInput;
        }
        // The company is checked before the department's own fields, so a mistyped company is
        // reported as such. The status from requireCompany is passed on unchanged, which keeps a
        // storage failure apart from a missing company.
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
        // After the three fixed arguments, options come in name and value pairs: 5 arguments are
        // one pair, while 4 leave an option without a value. The size test comes first because the
        // subtraction is unsigned and would wrap for fewer than 3.
        if (args.size() < 3 || (args.size() - 3) % 2 != 0) {
            m_err << "expected: " << kForm << '\n';
            return kBadInput;
        }
        User user;
        user.company = args[0];
        user.userId = args[1];
        user.name = args[2];
        // Reading i + 1 is within bounds because the remaining count was found to be even. An
        // option given twice keeps its last value.
        for (std::size_t i = 3; i < args.size(); i += 2) {
            const std::string& option = args[i];
            const std::string& value = args[i + 1];
            if (option == "--dept") {
                // An empty code is refused here, so an empty deptCode further down can only mean
                // that the option was not given. The policy option works the same way.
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
        // The department and the policy are looked up within the user's own company, so a code
        // that exists only in another company is refused.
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
        // Looked up ahead of the password, so that nobody has to supply one for a user that cannot
        // be added.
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
        // Set only after the other checks have passed; from here on the user record holds the
        // verifier, and the typed password has already been wiped.
        user.verifier = std::move(*verifier);
        user.firstIssued = true;
        auto added = m_store.addUser(user);
        if (!added) {
            // The earlier lookup and this insert are separate calls, so another process may add
            // the same user in between. The store's conflict then gives the same refusal as the
            // lookup would have.
            if (added.error().code == StoreError::Code::Conflict) {
                return refuse("user \"" + user.userId + "\" already exists in company \"" + user.company + "\"");
            }
            return storeFailed(added.error());
        }
        m_out << "added user \"" << user.userId << "\" (" << user.name << ") to company \"" << user.company
              << "\" with a first-issued password\n";
        return kOk;
    }

    // Shared by the password and status commands. The company is settled first, so a wrong company
    // is not reported as a missing user.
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
        // Confirms the user before the input stream is touched, so a mistyped name fails without
        // waiting for a password.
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

    // The status is what gets stored and the last argument is only the word that opens the success
    // message, so a caller has to pass a pair that belongs together.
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
            // Columns are separated by tabs in a fixed order. An empty department prints as an
            // empty column, which keeps the later columns in place, while an empty policy prints
            // as "default".
            m_out << user.userId << '\t' << user.name << '\t' << user.deptCode << '\t' << user.userType << '\t'
                  << statusName(user.status) << '\t' << (user.policy.empty() ? "default" : user.policy) << '\t'
                  << (user.firstIssued ? "first-issued" : "changed") << '\n';
        }
        m_out << users->size() << " users in company \"" << args[0] << "\"\n";
        return kOk;
    }

    // The match is exact, including case. The pointer refers to the constant table, so it stays
    // valid for the whole run, and null means that the tag is unknown.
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
            // Tested ahead of the digit check only to give a clearer message, since "-5" would
            // fail that check anyway.
            if (!value.empty() && value.front() == '-') {
                return std::string(tag.name) + " must not be negative: " + quoted;
            }
            // An empty value fails here too, because allDigits refuses it. The text is stored as
            // typed, so "007" is accepted and stays "007".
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
            // An empty value passes both checks, so the folder list can be cleared by giving "" as
            // the value.
            if (value.size() > kMaxFoldersLength) {
                return std::string(tag.name) + " is longer than " + std::to_string(kMaxFoldersLength) + " bytes";
            }
            if (hasControl(value)) {
                return std::string(tag.name) + " must not contain control characters (separate folders with \";\")";
            }
            return {};
        case TagKind::Password:
            // policySet does not send passwords through this method; readVerifier has checked
            // them, and the value stored is the verifier.
            return {};
        }
        return {};
    }

    int policySet(const std::vector<std::string>& args)
    {
        // Only a minimum can be checked at this point, because whether a fourth argument is needed
        // depends on the tag, which has not been looked up yet.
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
        // A password tag takes exactly three arguments. Refusing a fourth keeps the password out
        // of the command line, where the process list and the shell history could show it.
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
        // A policy that does not exist yet starts from the default values, so the first set
        // creates it. For an existing one the whole record is read, one field is changed and the
        // record is put back, which keeps the other tags as they were.
        Policy policy = found->value_or(Policy{});
        policy.company = args[0];
        policy.name = args[1];
        policy.*tag->field = value;
        auto put = m_store.putPolicy(policy);
        if (!put) {
            return storeFailed(put.error());
        }
        // value_or copied the record, so the lookup result still tells whether the policy existed
        // before this command. The verifier is never printed; other values are echoed in quotes,
        // which makes an empty one visible.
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
        // Walks the same table that policySet uses, so a tag added there shows up here without
        // further change.
        for (const PolicyTag& tag : kPolicyTags) {
            const std::string& value = (**found).*tag.field;
            // Only tells whether a password has been stored, so that the verifier does not end up
            // in a terminal or a log.
            if (tag.kind == TagKind::Password) {
                m_out << tag.name << " = " << (value.empty() ? "(not set)" : "(set)") << '\n';
            } else {
                m_out << tag.name << " = " << value << '\n';
            }
        }
        return kOk;
    }

    int expectedSchedule()
    {
        m_err << "expected: " << kScheduleForm << '\n';
        return kBadInput;
    }

    int scheduleAdd(const std::vector<std::string>& args)
    {
        if (args.empty()) {
            return expectedSchedule();
        }
        Schedule schedule;
        schedule.company = args[0];
        // Index of the schedule type, which moves from 1 to 3 when "--dept <code>" comes first.
        // For "acme --dept D1 weekly 3 09 05" the type is at 3 and the values are "3", "09" and
        // "05".
        std::size_t next = 1;
        const bool forDept = args.size() > 1 && args[1] == "--dept";
        if (forDept) {
            if (args.size() < 3) {
                return expectedSchedule();
            }
            schedule.deptCode = args[2];
            next = 3;
        }
        // Must precede the lookup of the type, and also keeps next + 1 from passing the end when
        // the values are copied. If the type is the last argument, the list of values is simply
        // empty.
        if (next >= args.size()) {
            return expectedSchedule();
        }
        const std::string& type = args[next];
        const std::vector<std::string> values(args.begin() + static_cast<std::ptrdiff_t>(next + 1), args.end());
        // How many values the type takes, the hour and minute included. It must agree with the
        // steps below that advance "at", because those index the values without checking bounds.
        std::size_t count = 0;
        if (type == "daily") {
            schedule.kind = ScheduleKind::Daily;
            count = 2;
        } else if (type == "weekly") {
            schedule.kind = ScheduleKind::Weekly;
            count = 3;
        } else if (type == "monthly") {
            schedule.kind = ScheduleKind::Monthly;
            count = 4;
        } else if (type == "date") {
            schedule.kind = ScheduleKind::OnDate;
            count = 3;
        } else {
            return refuse("unknown schedule type \"" + type + "\"; expected daily, weekly, monthly or date");
        }
        if (values.size() != count) {
            m_err << "expected: schedule add <company> [--dept <code>] " << type
                  << (type == "daily"     ? " <HH> <MM>"
                      : type == "weekly"  ? " <DOW> <HH> <MM>"
                      : type == "monthly" ? " <NTH> <DOW> <HH> <MM>"
                                          : " <YYYY-MM-DD> <HH> <MM>")
                  << '\n';
            return kBadInput;
        }
        if (int rc = requireCompany(schedule.company); rc != kOk) {
            return rc;
        }
        if (forDept) {
            // Refuses an empty code given with --dept, which would otherwise be taken further down
            // to mean the whole company.
            if (auto bad = badId("department code", schedule.deptCode); !bad.empty()) {
                return refuse(bad);
            }
        }
        // Moves past the values that only some types have, so that it ends on the hour with the
        // minute right after it. It ends at 0 for daily, 1 for weekly and date, and 2 for monthly,
        // which is the value count minus two in each case.
        std::size_t at = 0;
        if (schedule.kind == ScheduleKind::Monthly) {
            const auto nth = smallNumber(values[at], 1, 1, 5);
            if (!nth) {
                return refuse("week of the month must be 1 to 5, not \"" + values[at] + "\"");
            }
            schedule.nthWeek = *nth;
            ++at;
        }
        // Monthly has already used up its week number here, so both types find the day at the
        // current position. With the example above, "3" becomes day 3, which describe prints as
        // Tuesday.
        if (schedule.kind == ScheduleKind::Monthly || schedule.kind == ScheduleKind::Weekly) {
            const auto day = smallNumber(values[at], 1, 1, 7);
            if (!day) {
                return refuse("day of the week must be 1 (Sunday) to 7 (Saturday), not \"" + values[at] + "\"");
            }
            schedule.dayOfWeek = *day;
            ++at;
        }
        if (schedule.kind == ScheduleKind::OnDate) {
            // The date is kept as text once this check accepts it, and describe later prints it
            // unchanged.
            if (!isCalendarDate(values[at])) {
                return refuse("date must be a day of the calendar written YYYY-MM-DD, not \"" + values[at] + "\"");
            }
            schedule.date = values[at];
            ++at;
        }
        const auto hour = smallNumber(values[at], 2, 0, 23);
        if (!hour) {
            return refuse("hour must be a whole number from 0 to 23, not \"" + values[at] + "\"");
        }
        const auto minute = smallNumber(values[at + 1], 2, 0, 59);
        if (!minute) {
            return refuse("minute must be a whole number from 0 to 59, not \"" + values[at + 1] + "\"");
        }
        schedule.hour = *hour;
        schedule.minute = *minute;
        // Left until the values have been parsed, so a mistyped time is reported without this
        // lookup.
        if (!schedule.deptCode.empty()) {
            auto dept = m_store.findDepartment(schedule.company, schedule.deptCode);
            if (!dept) {
                return storeFailed(dept.error());
            }
            if (!*dept) {
                return refuse("department \"" + schedule.deptCode + "\" does not exist in company \"" + schedule.company
                              + "\"");
            }
        }
        auto existing = m_store.listSchedules(schedule.company);
        if (!existing) {
            return storeFailed(existing.error());
        }
        // The limit counts the schedules of the whole company together, those for single
        // departments included. Reaching it is a refusal, because the operator can clear it by
        // removing one.
        if (existing->size() >= kMaxSchedulesPerCompany) {
            return refuse("company \"" + schedule.company + "\" has " + std::to_string(kMaxSchedulesPerCompany)
                          + " schedules already; remove one first");
        }
        auto added = m_store.addSchedule(schedule);
        if (!added) {
            return storeFailed(added.error());
        }
        m_out << "added schedule " << *added << " to company \"" << schedule.company << "\" for "
              << (schedule.deptCode.empty() ? std::string("the whole company")
                                            : "department \"" + schedule.deptCode + "\"")
              << ": " << describe(schedule) << '\n';
        return kOk;
    }

    int scheduleList(const std::vector<std::string>& args)
    {
        if (wrongCount(args, 1, "schedule list <company>")) {
            return kBadInput;
        }
        if (int rc = requireCompany(args[0]); rc != kOk) {
            return rc;
        }
        auto schedules = m_store.listSchedules(args[0]);
        if (!schedules) {
            return storeFailed(schedules.error());
        }
        for (const Schedule& schedule : *schedules) {
            // A schedule without a department applies to the whole company and shows as "(all)".
            // The first column is the id that "schedule remove" takes.
            m_out << schedule.id << '\t' << (schedule.deptCode.empty() ? "(all)" : schedule.deptCode) << '\t'
                  << describe(schedule) << '\n';
        }
        m_out << schedules->size() << " schedules in company \"" << args[0] << "\"\n";
        return kOk;
    }

    int scheduleRemove(const std::vector<std::string>& args)
    {
        if (wrongCount(args, 2, "schedule remove <company> <id>")) {
            return kBadInput;
        }
        if (int rc = requireCompany(args[0]); rc != kOk) {
            return rc;
        }
        std::int64_t id = 0;
        const std::string& text = args[1];
        // The order matters: the first two tests limit the text to 1 to 18 digits, so the parse
        // cannot overflow, and the last one confirms that it used the whole text. A refused text
        // never reaches the store.
        if (!allDigits(text) || text.size() > kMaxScheduleIdDigits
            || std::from_chars(text.data(), text.data() + text.size(), id).ptr != text.data() + text.size()) {
            return refuse("schedule id must be a whole number, not \"" + text + "\"");
        }
        auto removed = m_store.removeSchedule(args[0], id);
        if (!removed) {
            // The schedule is not looked up beforehand; the store's NotFound becomes the refusal,
            // so one call both checks and removes.
            if (removed.error().code == StoreError::Code::NotFound) {
                return refuse("schedule " + text + " does not exist in company \"" + args[0] + "\"");
            }
            return storeFailed(removed.error());
        }
        m_out << "removed schedule " << id << " from company \"" << args[0] << "\"\n";
        return kOk;
    }

    int pcList(const std::vector<std::string>& args)
    {
        if (wrongCount(args, 1, "pc list <company>")) {
            return kBadInput;
        }
        if (int rc = requireCompany(args[0]); rc != kOk) {
            return rc;
        }
        auto reports = m_store.listPcReports(args[0]);
        if (!reports) {
            return storeFailed(reports.error());
        }
        for (const PcReport& report : *reports) {
            // These texts come from client machines and have not passed badId or badName, so they
            // are cleaned on output. A tab or newline in a host name would otherwise shift the
            // columns or fake a row.
            m_out << printable(report.userId) << '\t' << printable(report.clientId) << '\t'
                  << printable(report.hostName) << '\t' << printable(report.osName) << '\t' << utcText(report.received)
                  << '\n';
        }
        m_out << reports->size() << " PC reports in company \"" << args[0] << "\"\n";
        return kOk;
    }

    // Takes no company, so this is the one listing command besides "company list" that skips
    // requireCompany.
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

    // The store and the streams belong to the caller and are only referred to here, so they must
    // outlive this object. The input stream is read by readVerifier alone.
    Store& m_store;
    std::istream& m_in;
    std::ostream& m_out;
    std::ostream& m_err;
};

}  // namespace

int runAdmin(Store& store, const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err)
{
    // Built for a single command and dropped afterwards, so nothing carries over between calls
    // except what the store and the streams hold themselves.
    Admin admin(store, in, out, err);
    return admin.run(args);
}

int runAdmin(Store& store, const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    // Passwords come from the process's standard input in this form; a caller that has to supply
    // them some other way uses the overload with its own input stream.
    return runAdmin(store, args, std::cin, out, err);
}

}  // namespace vlt::server
