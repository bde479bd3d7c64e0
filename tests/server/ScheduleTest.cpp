// Scan schedules and PC reports: what a user is told to scan when, and what the server keeps of
// each PC.

#include <map>

#include "ServerFixture.h"

namespace vlt::server::test {
namespace {

// Covers two exchanges of a logged-in client: fetching the scan schedules that apply to its user,
// and reporting the state of its PC. Tests put schedules in the store, log in, post a Schedule
// request and compare the whole reply; PC reports go the other way, posted first and then read
// back from the store. Small builders produce valid requests in which a test changes only the part
// it is about. RefusalTable runs both kinds of request with wrong sessions, foreign ids and
// malformed values, and ends by checking that no report was kept.
constexpr const char* kOtherDept = "D20";
// The client id in reports; two reports with this same value are about the same PC.
constexpr const char* kMac = "52:54:00:12:34:56";

// Adds to the common fixture what these tests need from outside the user's reach: a second
// department in the same company and a second company.
class ScheduleTest : public ServerFixture
{
protected:
    void SetUp() override
    {
        // Must run first, because the store used below comes from it.
        ServerFixture::SetUp();
        // A fatal failure inside the base SetUp only returns from that function, so it has to be
        // asked for here before m_store is used.
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(m_store->addDepartment({kCompany, kOtherDept, "총무팀"}));
        ASSERT_TRUE(m_store->addCompany({"C0002", "다른회사"}));
    }

    // The defaults describe the user most tests log in as; refusal rows replace the user or the
    // company. Both are inserted without escaping.
    static std::string scheduleBody(const std::string& user = kUser, const std::string& company = kCompany)
    {
        return "<?xml version=\"1.0\" encoding=\"euc-kr\"?><request type=\"Schedule\"><COMPANYID>" + company
               + "</COMPANYID><USERID>" + user + "</USERID></request>";
    }

    // Takes a copy so that it can fill in the company. Only an empty one is replaced, so a
    // schedule for "C0002" stays there. The ASSERT leaves just this helper, not the calling test.
    void addSchedule(Schedule schedule)
    {
        if (schedule.company.empty()) {
            schedule.company = kCompany;
        }
        ASSERT_TRUE(m_store->addSchedule(schedule));
    }

    // The reply body of a successful Schedule request of kUser.
    std::string schedulesOfUser(const std::string& token) const
    {
        const auto reply = post("Schedule", scheduleBody(), token);
        if (!reply) {
            // The ASSERT macros need a void function, so a missing reply is recorded by hand. The
            // empty string returned then fails the caller's comparison too.
            ADD_FAILURE() << "no reply";
            return {};
        }
        EXPECT_EQ(reply->status, 200);
        EXPECT_EQ(header(reply, "X-Vlt-Result"), "1");
        return reply->body;
    }
};

// Without a department the schedule is for the whole company. The company stays empty for
// addSchedule to fill in.
Schedule daily(int hour, int minute, const std::string& dept = {})
{
    Schedule schedule;
    schedule.deptCode = dept;
    schedule.kind = ScheduleKind::Daily;
    schedule.hour = hour;
    schedule.minute = minute;
    return schedule;
}

TEST_F(ScheduleTest, EachScheduleTypeCarriesOnlyItsOwnElements)
{
    struct Case
    {
        Schedule schedule;
        // The complete policy element expected. Numbers have no leading zeros, so 9:05 gives 9 and
        // 5, and midnight is written as 0 and 0 rather than left out.
        const char* policy;
    };

    // Sets every field whatever the kind, so each row also carries values that do not belong to
    // it.
    const auto make = [](ScheduleKind kind, int nth, int day, const char* date, int hour, int minute) {
        Schedule schedule;
        schedule.kind = kind;
        schedule.nthWeek = nth;
        schedule.dayOfWeek = day;
        schedule.date = date;
        schedule.hour = hour;
        schedule.minute = minute;
        return schedule;
    };
    // Values the kind does not use are set on purpose: they must not appear.
    const Case cases[] = {
        {make(ScheduleKind::Daily, 2, 3, "2031-01-02", 9, 5),
         "<policy><searchscheduletype>2</searchscheduletype><searchhoursforday>9</searchhoursforday>"
         "<searchminutesforday>5</searchminutesforday></policy>"},
        {make(ScheduleKind::Weekly, 2, 3, "2031-01-02", 0, 0),
         "<policy><searchscheduletype>1</searchscheduletype><dayofweekforweek>3</dayofweekforweek>"
         "<searchhoursforweek>0</searchhoursforweek><searchminutesforweek>0</searchminutesforweek></policy>"},
        {make(ScheduleKind::Monthly, 5, 7, "2031-01-02", 23, 59),
         "<policy><searchscheduletype>0</searchscheduletype><nthweekformonth>5</nthweekformonth>"
         "<dayofweekformonth>7</dayofweekformonth><searchhoursformonth>23</searchhoursformonth>"
         "<searchminutesformonth>59</searchminutesformonth></policy>"},
        {make(ScheduleKind::OnDate, 2, 3, "2028-02-29", 12, 30),
         "<policy><searchscheduletype>3</searchscheduletype><searchspecifieddate>2028-02-29</searchspecifieddate>"
         "<searchhoursforspecifieddate>12</searchhoursforspecifieddate>"
         "<searchminutesforspecifieddate>30</searchminutesforspecifieddate></policy>"},
    };
    const std::string token = login(kUser, kPassword);
    // With no schedule the list is still there, only empty.
    EXPECT_EQ(schedulesOfUser(token), "<response><policylist/></response>");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.policy);
        // Why a named result: value() of a temporary would dangle in the loop's range.
        const auto earlier = m_store->listSchedules(kCompany);
        ASSERT_TRUE(earlier);
        // Removes the previous row's schedule, so each reply holds exactly one policy.
        for (const Schedule& schedule : *earlier) {
            ASSERT_TRUE(m_store->removeSchedule(kCompany, schedule.id));
        }
        addSchedule(c.schedule);
        // Comparing the entire body catches any extra element: the daily row also sets week 2, day
        // 3 and a date, and none of them may show up.
        EXPECT_EQ(schedulesOfUser(token),
                  std::string("<response><policylist>") + c.policy + "</policylist></response>");
    }
}

TEST_F(ScheduleTest, AUserGetsTheCompanysAndOwnDepartmentsSchedulesInTheOrderAdded)
{
    // Each schedule has its own time, so the reply shows which ones came through: 1:10, 3:30 and
    // 5:50 apply, 2:20 belongs to another department and 4:40 to another company.
    addSchedule(daily(1, 10, kDept));
    addSchedule(daily(2, 20, kOtherDept));
    addSchedule(daily(3, 30));
    Schedule elsewhere = daily(4, 40);
    // Set before the call, so addSchedule leaves it alone.
    elsewhere.company = "C0002";
    addSchedule(elsewhere);
    addSchedule(daily(5, 50, kDept));

    // Spells out the expected element for a daily schedule, to be joined in the order in which the
    // schedules were added.
    const auto policy = [](int hour, int minute) {
        return "<policy><searchscheduletype>2</searchscheduletype><searchhoursforday>" + std::to_string(hour)
               + "</searchhoursforday><searchminutesforday>" + std::to_string(minute)
               + "</searchminutesforday></policy>";
    };
    const std::string token = login(kUser, kPassword);
    EXPECT_EQ(schedulesOfUser(token),
              "<response><policylist>" + policy(1, 10) + policy(3, 30) + policy(5, 50) + "</policylist></response>");

    // A user of no department gets only the whole company's.
    User loner = m_store->findUser(kCompany, kUser).value().value();
    loner.userId = "tester09";
    // With no department only 3:30 remains, the one schedule added without a department.
    loner.deptCode.clear();
    ASSERT_TRUE(m_store->addUser(loner));
    const std::string other = login("tester09", kPassword);
    const auto reply = post("Schedule", scheduleBody("tester09"), other);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, "<response><policylist>" + policy(3, 30) + "</policylist></response>");
}

// Starts from a complete, acceptable report and applies the changes by element name, so a test
// states only what differs. The map sorts by name, so the elements go out in alphabetical order.
std::string pcInfoBody(const std::map<std::string, std::string>& changes = {})
{
    std::map<std::string, std::string> fields = {
        {"COMPANYID", kCompany},
        {"USERID", kUser},
        {"CLIENTID", kMac},
        {"HOSTNAME", "pc-0001"},
        {"IPADDRESS", "10.20.30.40"},
        {"OSNAME", "Debian GNU/Linux 12 (bookworm)"},
        {"KERNEL", "6.1.0-18-amd64"},
        {"CPU", "Test CPU @ 2.00GHz"},
        {"CPUCOUNT", "4"},
        {"MEMORYMB", "7936"},
        {"DISKS", "/:100000:40000;/home:200000:150000"},
    };
    for (const auto& [name, value] : changes) {
        // The marker removes the element altogether, whereas an empty value sends an empty
        // element; the refusal table tries both for CPUCOUNT.
        if (value == "(absent)") {
            fields.erase(name);
        } else {
            fields[name] = value;
        }
    }
    std::string body = "<?xml version=\"1.0\" encoding=\"euc-kr\"?><request type=\"PCInfo\">";
    for (const auto& [name, value] : fields) {
        // Values are written without escaping, so they must not contain "<" or "&".
        body.append("<").append(name).append(">").append(value).append("</").append(name).append(">");
    }
    return body + "</request>";
}

// Needed because std::string's own fill constructor repeats a single byte, while a Korean syllable
// takes three in UTF-8.
std::string repeated(const std::string& piece, std::size_t count)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out += piece;
    }
    return out;
}

TEST_F(ScheduleTest, ASecondReportOfTheSamePcReplacesTheFirst)
{
    const std::string token = login(kUser, kPassword);
    const auto first = post("PCInfo", pcInfoBody(), token);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    EXPECT_EQ(header(first, "X-Vlt-Result"), "1");

    // 256 Korean characters are 768 bytes in UTF-8 and still within the limit.
    const std::string longName = repeated("가", 256);
    // Has the same client id as the first report and five changed fields. The mount point
    // "/srv/a:b" contains a colon itself, so the entry is valid only if the two sizes, 10 and 0,
    // are taken from its end.
    const auto second = post("PCInfo",
                             pcInfoBody({{"HOSTNAME", longName},
                                         {"OSNAME", "Ubuntu 24.04 LTS"},
                                         {"CPUCOUNT", "16"},
                                         {"MEMORYMB", "65536"},
                                         {"DISKS", "/srv/a:b:10:0"}}),
                             token);
    EXPECT_EQ(header(second, "X-Vlt-Result"), "1");
    // A different client id makes a second PC of it, although the user is the same. An empty disk
    // list is accepted.
    const auto elsewhere = post("PCInfo", pcInfoBody({{"CLIENTID", "52:54:00:ab:cd:ef"}, {"DISKS", ""}}), token);
    EXPECT_EQ(header(elsewhere, "X-Vlt-Result"), "1");

    const auto reports = m_store->listPcReports(kCompany).value();
    // Three reports leave two entries. The check is fatal because the lines below index into the
    // list.
    ASSERT_EQ(reports.size(), 2U);
    const PcReport& replaced = reports[0];
    EXPECT_EQ(replaced.clientId, kMac);
    EXPECT_EQ(replaced.userId, kUser);
    EXPECT_EQ(replaced.hostName, longName);
    EXPECT_EQ(replaced.osName, "Ubuntu 24.04 LTS");
    // Unchanged in the second report, so it keeps the default value.
    EXPECT_EQ(replaced.kernel, "6.1.0-18-amd64");
    EXPECT_EQ(replaced.cpuCount, 16);
    EXPECT_EQ(replaced.memoryMb, 65536);
    EXPECT_EQ(replaced.disks, "/srv/a:b:10:0");
    // The time of receipt is the server's own; a minute's allowance covers a slow test run.
    EXPECT_GE(replaced.received, now() - 60);
    EXPECT_EQ(reports[1].clientId, "52:54:00:ab:cd:ef");
    EXPECT_EQ(reports[1].hostName, "pc-0001");
}

TEST_F(ScheduleTest, RefusalTable)
{
    const std::string own = login(kUser, kPassword);
    // A live session of somebody else, used to ask for kUser's schedules.
    const std::string other = login(kOtherUser, kOtherPassword);

    struct Case
    {
        const char* what;
        std::string section;
        std::string body;
        // With nullopt the request goes out without a token.
        std::optional<std::string> token;
        int status;
    };

    // Each row changes one thing in a valid request, apart from the oversized schedule and the
    // schedule body posted as a report. Text values may have 256 characters, so the long ones have
    // 257; the disks row gets there as 1 + 252 + 4. The limit counts characters, not bytes: 256
    // Korean ones pass in the test above, 257 are refused here. Numbers must be plain digits,
    // without sign, blank, fraction or unit, and fit in 64 bits.
    const std::vector<Case> cases = {
        {"schedule without a session", "Schedule", scheduleBody(), std::nullopt, 401},
        {"schedule with an unknown token", "Schedule", scheduleBody(), std::string(43, 'A'), 401},
        {"schedule of another user", "Schedule", scheduleBody(kOtherUser), own, 403},
        {"schedule of another company", "Schedule", scheduleBody(kUser, "C0002"), own, 403},
        {"schedule in another user's session", "Schedule", scheduleBody(), other, 403},
        {"schedule with an oversized value",
         "Schedule",
         "<request type=\"Schedule\"><USERID>" + std::string(kUser) + "</USERID><X>" + std::string(257, 'x')
             + "</X></request>",
         own,
         400},
        {"report without a session", "PCInfo", pcInfoBody(), std::nullopt, 401},
        {"report of another user", "PCInfo", pcInfoBody({{"USERID", kOtherUser}}), own, 403},
        {"report of another company", "PCInfo", pcInfoBody({{"COMPANYID", "C0002"}}), own, 403},
        {"report as a schedule", "PCInfo", scheduleBody(), own, 400},
        {"CPU count in words", "PCInfo", pcInfoBody({{"CPUCOUNT", "four"}}), own, 400},
        {"negative CPU count", "PCInfo", pcInfoBody({{"CPUCOUNT", "-4"}}), own, 400},
        {"signed CPU count", "PCInfo", pcInfoBody({{"CPUCOUNT", "+4"}}), own, 400},
        {"CPU count with a blank", "PCInfo", pcInfoBody({{"CPUCOUNT", " 4"}}), own, 400},
        {"empty CPU count", "PCInfo", pcInfoBody({{"CPUCOUNT", ""}}), own, 400},
        {"no CPU count", "PCInfo", pcInfoBody({{"CPUCOUNT", "(absent)"}}), own, 400},
        {"fractional memory", "PCInfo", pcInfoBody({{"MEMORYMB", "7936.5"}}), own, 400},
        {"memory with a unit", "PCInfo", pcInfoBody({{"MEMORYMB", "8GB"}}), own, 400},
        {"memory beyond 64 bits", "PCInfo", pcInfoBody({{"MEMORYMB", "99999999999999999999"}}), own, 400},
        {"disk without free space", "PCInfo", pcInfoBody({{"DISKS", "/:100000"}}), own, 400},
        {"disk size in words", "PCInfo", pcInfoBody({{"DISKS", "/:big:1"}}), own, 400},
        {"negative free space", "PCInfo", pcInfoBody({{"DISKS", "/:10:-1"}}), own, 400},
        {"disk without mount point", "PCInfo", pcInfoBody({{"DISKS", ":10:1"}}), own, 400},
        {"empty disk entry", "PCInfo", pcInfoBody({{"DISKS", "/:10:1;;/home:1:1"}}), own, 400},
        {"trailing disk separator", "PCInfo", pcInfoBody({{"DISKS", "/:10:1;"}}), own, 400},
        {"no client id", "PCInfo", pcInfoBody({{"CLIENTID", "(absent)"}}), own, 400},
        {"257 characters of host name", "PCInfo", pcInfoBody({{"HOSTNAME", std::string(257, 'h')}}), own, 400},
        {"257 Korean characters of CPU", "PCInfo", pcInfoBody({{"CPU", repeated("가", 257)}}), own, 400},
        {"257 characters of disks", "PCInfo", pcInfoBody({{"DISKS", "/" + std::string(252, 'd') + ":1:1"}}), own, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto reply = post(c.section, c.body, c.token);
        ASSERT_TRUE(reply) << httplib::to_string(reply.error());
        EXPECT_EQ(reply->status, c.status);
        // As with other refusals, no result header is sent, but the body holds a text.
        EXPECT_FALSE(reply->has_header("X-Vlt-Result"));
        EXPECT_FALSE(reply->body.empty());
    }
    EXPECT_TRUE(m_store->listPcReports(kCompany).value().empty()) << "nothing of a refused report is kept";
    // Looks in the second company as well, where the report naming "C0002" would have ended up.
    EXPECT_TRUE(m_store->listPcReports("C0002").value().empty());
}

}  // namespace
}  // namespace vlt::server::test
