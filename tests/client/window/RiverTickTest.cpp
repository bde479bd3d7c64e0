// The one-second timer with a fake clock: elapsed time, the local reservation, the server's
// schedule and the server checks.

#include "vlt/client/window/RiverTick.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "vlt/client/startup/AppSettings.h"

namespace vlt::client {
namespace {

using namespace Qt::StringLiterals;

class FakeClock final : public RiverClock
{
public:
    quint64 tickCount() override { return ms; }

    QDateTime now() override { return local; }

    quint64 ms = 1000;
    QDateTime local{QDate(2026, 12, 9), QTime(10, 30)};
};

struct TraceLine
{
    int channel;
    QString label;
    QString text;
};

class FakeHost final : public RiverHost
{
public:
    bool scanRunning() const override { return running; }

    bool fastScanChecked() const override { return fast; }

    QString SearchKind() const override { return kind; }

    QString SearchKindSub() const override { return sub; }

    void setSearchKind(const QString& value) override { kind = value; }

    void setSearchKindSub(const QString& value) override { sub = value; }

    bool startAllFolders() override
    {
        starts.append(kind + u'/' + sub);
        running = accept;
        return accept;
    }

    void showElapsed(const QString& text) override { elapsed = text; }

    void trace(int channel, const QString& label, const QString& text) override
    {
        traces.append({channel, label, text});
    }

    [[nodiscard]] bool traced(int channel, const QString& label, const QString& text) const
    {
        return std::any_of(traces.begin(), traces.end(), [&](const TraceLine& line) {
            return line.channel == channel && line.label == label && line.text == text;
        });
    }

    [[nodiscard]] qsizetype count(const QString& label) const
    {
        return std::count_if(
            traces.begin(), traces.end(), [&label](const TraceLine& line) { return line.label == label; });
    }

    bool running = false;
    bool fast = false;
    bool accept = true;
    QString kind = u"2"_s;
    QString sub;
    QString elapsed;
    QStringList starts;  // kind/sub at each start
    QList<TraceLine> traces;
};

// Records the server checks; never talks to a server.
class PollingStub final : public ServerPolling
{
public:
    QString ActionGetForceSearchID() override
    {
        ++forcedAsks;
        return forcedId;
    }

    SessionVerdict pollLoginState() override
    {
        ++sessionPolls;
        return verdict;
    }

    void ActionCheckMessage() override { ++messageChecks; }

    QString forcedId;
    SessionVerdict verdict = SessionVerdict::Stay;
    int forcedAsks = 0;
    int sessionPolls = 0;
    int messageChecks = 0;
};

class RiverTickTest : public ::testing::Test
{
protected:
    void tick(int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            river.TimerRiverProc();
        }
    }

    AppSettings settings;
    FakeClock clock;
    FakeHost host;
    PollingStub polling;
    RiverTick river{settings, clock, host, polling};
};

TEST_F(RiverTickTest, ElapsedTimeFollowsTheTickCount)
{
    struct Case
    {
        const char* name;
        QList<quint64> gaps;  // milliseconds before each tick after the first
        QString shown;
    };

    const Case cases[] = {
        {"first tick counts one second", {}, u"00:00:01"_s},
        {"a late tick of 5,500 ms adds 5 s", {5500}, u"00:00:06"_s},
        {"2,000 ms is still one tick", {2000}, u"00:00:02"_s},
        {"2,999 ms adds 2 s", {2999}, u"00:00:03"_s},
        {"59 s and one tick carry to a minute", QList<quint64>(59, 1000), u"00:01:00"_s},
        {"a gap carries hours, minutes and seconds", {3'725'000}, u"01:02:06"_s},
        {"seconds carry into minutes after a gap", QList<quint64>(57, 1000) << 62'000, u"00:02:00"_s},
        {"hours go past two digits", {360'000'000}, u"100:00:01"_s},
    };
    for (const Case& c : cases) {
        host = FakeHost();
        clock.ms = 50'000;
        river.scanStarted();
        tick();
        for (const quint64 gap : c.gaps) {
            clock.ms += gap;
            tick();
        }
        EXPECT_EQ(host.elapsed, c.shown) << c.name;
        EXPECT_TRUE(host.traced(999, u"time"_s, u"m_nTimeDur wrong: reset to 50000"_s)) << c.name;
        EXPECT_EQ(host.count(u"time"_s), 1) << c.name;
    }
}

TEST_F(RiverTickTest, ElapsedTimeStartsAgainWithEachScanAndStopsAtItsEnd)
{
    river.scanStarted();
    tick(3);
    EXPECT_EQ(host.elapsed, u"00:00:03"_s);
    river.scanEnded();
    clock.ms += 10'000;
    tick();
    EXPECT_EQ(host.elapsed, u"00:00:03"_s);
    river.scanStarted();
    clock.ms += 10'000;
    tick();
    EXPECT_EQ(host.elapsed, u"00:00:01"_s);
}

TEST_F(RiverTickTest, ReservationStartsOneScanADayAtItsHour)
{
    struct Case
    {
        const char* name;
        QString date;  // stored day "index;caption"
        QString time;  // stored time "index;caption"
        bool fast;
        QList<QDateTime> ticks;
        QStringList starts;
    };

    const QDate wednesday(2026, 12, 9);
    const QDate sunday(2026, 12, 13);
    const Case cases[] = {
        {"every day, first tick of the hour",
         u"0;매일"_s,
         u"9;오전 9:00"_s,
         false,
         {QDateTime(wednesday, QTime(8, 59, 59)), QDateTime(wednesday, QTime(9, 0, 0))},
         {u"4/"_s}},
        {"once a day however often the hour ticks",
         u"0;매일"_s,
         u"9;오전 9:00"_s,
         false,
         {QDateTime(wednesday, QTime(9, 0)), QDateTime(wednesday, QTime(9, 0, 1)), QDateTime(wednesday, QTime(9, 40))},
         {u"4/"_s}},
        {"again the next day",
         u"0;매일"_s,
         u"9;오전 9:00"_s,
         false,
         {QDateTime(wednesday, QTime(9, 0)), QDateTime(wednesday.addDays(1), QTime(9, 0))},
         {u"4/"_s, u"4/"_s}},
        {"again a month later on the same day of the month",
         u"0;매일"_s,
         u"9;오전 9:00"_s,
         false,
         {QDateTime(wednesday, QTime(9, 0)), QDateTime(wednesday.addMonths(1), QTime(9, 0))},
         {u"4/"_s, u"4/"_s}},
        {"the fast box makes it fast",
         u"0;매일"_s,
         u"13;오후 1:00"_s,
         true,
         {QDateTime(wednesday, QTime(13, 5))},
         {u"4/3"_s}},
        {"Sunday only on a Sunday",
         u"1;일요일"_s,
         u"9;오전 9:00"_s,
         false,
         {QDateTime(wednesday, QTime(9, 0)), QDateTime(sunday, QTime(9, 0))},
         {u"4/"_s}},
        {"Wednesday is item 4", u"4;수요일"_s, u"9;오전 9:00"_s, false, {QDateTime(wednesday, QTime(9, 0))}, {u"4/"_s}},
        {"an hour with a leading zero never matches",
         u"0;매일"_s,
         u"09;오전 9:00"_s,
         false,
         {QDateTime(wednesday, QTime(9, 0))},
         {}},
        {"another hour", u"0;매일"_s, u"9;오전 9:00"_s, false, {QDateTime(wednesday, QTime(10, 0))}, {}},
        {"a weekday that is no number", u"x;매일"_s, u"9;오전 9:00"_s, false, {QDateTime(wednesday, QTime(9, 0))}, {}},
    };
    for (const Case& c : cases) {
        host = FakeHost();
        host.fast = c.fast;
        host.sub = QString();
        RiverTick fresh(settings, clock, host, polling);
        settings.ReservationExec = true;
        settings.ReservationDate = c.date;
        settings.ReservationTime = c.time;
        for (const QDateTime& at : c.ticks) {
            clock.local = at;
            host.running = false;
            fresh.TimerRiverProc();
        }
        EXPECT_EQ(host.starts, c.starts) << c.name;
        EXPECT_EQ(host.count(u"check Reserv"_s), c.starts.size()) << c.name;
    }
}

TEST_F(RiverTickTest, ReservationOffOrScanRunningStartsNothing)
{
    settings.ReservationDate = u"0;매일"_s;
    settings.ReservationTime = u"10;오전 10:00"_s;
    settings.ReservationExec = false;
    tick();
    settings.ReservationExec = true;
    host.running = true;
    tick();
    EXPECT_TRUE(host.starts.isEmpty());
    EXPECT_EQ(host.count(u"check reserve"_s), 0);
    host.running = false;
    tick();
    EXPECT_EQ(host.starts, QStringList{u"4/"_s});
}

QString scheduleReply(const QString& entries)
{
    return u"<response><policylist>"_s + entries + u"</policylist></response>"_s;
}

TEST_F(RiverTickTest, ServerScheduleEntriesMatchByTheirType)
{
    struct Case
    {
        const char* name;
        QString entry;
        QDateTime at;
        QString match;  // the trace label and values of the match; empty: no scan
    };

    const QString monthly = u"<e><searchscheduletype>0</searchscheduletype><nthweekformonth>2</nthweekformonth>"
                            "<dayofweekformonth>3</dayofweekformonth><searchhoursformonth>9</searchhoursformonth>"
                            "<searchminutesformonth>5</searchminutesformonth></e>"_s;
    const QString weekly = u"<e><searchscheduletype>1</searchscheduletype><dayofweekforweek>4</dayofweekforweek>"
                           "<searchhoursforweek>14</searchhoursforweek><searchminutesforweek>0</searchminutesforweek>"
                           "</e>"_s;
    const QString daily = u"<e><searchscheduletype>2</searchscheduletype><searchhoursforday>9</searchhoursforday>"
                          "<searchminutesforday>5</searchminutesforday></e>"_s;
    const QString dailyZero = u"<e><searchscheduletype>2</searchscheduletype><searchhoursforday>09</searchhoursforday>"
                              "<searchminutesforday>5</searchminutesforday></e>"_s;
    const QString date = u"<e><searchscheduletype>3</searchscheduletype>"
                         "<searchspecifieddate>20261209</searchspecifieddate>"
                         "<searchhoursforspecifieddate>23</searchhoursforspecifieddate>"
                         "<searchminutesforspecifieddate>59</searchminutesforspecifieddate></e>"_s;
    const QTime nineFive(9, 5);
    const Case cases[] = {
        {"monthly: Tuesday the 8th", monthly, QDateTime(QDate(2026, 12, 8), nineFive), u"(0) w=2,d=3,h=9,n=5"_s},
        {"monthly: Tuesday the 10th", monthly, QDateTime(QDate(2026, 11, 10), nineFive), u"(0) w=2,d=3,h=9,n=5"_s},
        {"monthly: Tuesday the 1st is week 1", monthly, QDateTime(QDate(2026, 12, 1), nineFive), {}},
        {"monthly: Tuesday the 15th is week 3", monthly, QDateTime(QDate(2026, 12, 15), nineFive), {}},
        {"monthly: Wednesday the 9th", monthly, QDateTime(QDate(2026, 12, 9), nineFive), {}},
        {"weekly: Wednesday", weekly, QDateTime(QDate(2026, 12, 9), QTime(14, 0)), u"(1) d=4,h=14,n=0"_s},
        {"weekly: Sunday", weekly, QDateTime(QDate(2026, 12, 13), QTime(14, 0)), {}},
        {"daily", daily, QDateTime(QDate(2026, 12, 13), nineFive), u"(2) h=9,n=5"_s},
        {"daily: another minute", daily, QDateTime(QDate(2026, 12, 13), QTime(9, 6)), {}},
        {"daily: hour 09", dailyZero, QDateTime(QDate(2026, 12, 13), nineFive), {}},
        {"date", date, QDateTime(QDate(2026, 12, 9), QTime(23, 59)), u"(3) date=20261209,h=23,n=59"_s},
        {"date: the day after", date, QDateTime(QDate(2026, 12, 10), QTime(23, 59)), {}},
    };
    for (const Case& c : cases) {
        host = FakeHost();
        RiverTick fresh(settings, clock, host, polling);
        fresh.setServerSchedule(parseServerSchedule(scheduleReply(c.entry)));
        clock.local = c.at;
        fresh.TimerRiverProc();
        EXPECT_EQ(host.count(u"check Schedule"_s), 1) << c.name;
        EXPECT_EQ(host.count(u"check Reserv"_s), 1) << c.name;
        if (c.match.isEmpty()) {
            EXPECT_TRUE(host.starts.isEmpty()) << c.name;
            continue;
        }
        EXPECT_EQ(host.starts, QStringList{u"4/3"_s}) << c.name;
        const qsizetype blank = c.match.indexOf(u' ');
        EXPECT_TRUE(host.traced(0, u"match Server Reserv"_s + c.match.left(blank), c.match.mid(blank + 1))) << c.name;
    }
}

TEST_F(RiverTickTest, ServerScheduleIsReadOncePerMinuteAndStartsOneScan)
{
    const QString daily = u"<e><searchscheduletype>2</searchscheduletype><searchhoursforday>9</searchhoursforday>"
                          "<searchminutesforday>5</searchminutesforday></e>"_s;
    const QString oddWeekday =
        u"<e><searchscheduletype>1</searchscheduletype><dayofweekforweek>x</dayofweekforweek>"
        "<searchhoursforweek>9</searchhoursforweek><searchminutesforweek>5</searchminutesforweek>"
        "</e>"_s;
    const QString untyped = u"<e><searchhoursforday>9</searchhoursforday></e>"_s;
    river.setServerSchedule(parseServerSchedule(scheduleReply(untyped + oddWeekday + daily + daily)));
    clock.local = QDateTime(QDate(2026, 12, 9), QTime(9, 5, 0));
    tick();
    EXPECT_EQ(host.starts, QStringList{u"4/3"_s});
    EXPECT_EQ(host.count(u"match Server Reserv(2)"_s), 1);
    EXPECT_TRUE(host.traced(0, u"check Reserv"_s, u"weekday=4,d=9,h=9,n=5"_s));
    EXPECT_EQ(host.count(u"check Reserv"_s), 2);  // the untyped entry is passed over without a line

    host.running = false;
    clock.local = QDateTime(QDate(2026, 12, 9), QTime(9, 5, 30));
    tick();
    EXPECT_EQ(host.starts.size(), 1);
    EXPECT_EQ(host.count(u"check Schedule"_s), 1);

    clock.local = QDateTime(QDate(2026, 12, 9), QTime(9, 6, 0));
    tick();
    EXPECT_EQ(host.starts.size(), 1);
    EXPECT_EQ(host.count(u"check Schedule"_s), 2);
}

TEST_F(RiverTickTest, ScheduleReplyWithoutPolicyListGivesNoList)
{
    EXPECT_FALSE(parseServerSchedule(u"<response><other/></response>"_s));
    EXPECT_FALSE(parseServerSchedule(u"<answer><policylist/></answer>"_s));
    EXPECT_FALSE(parseServerSchedule(u"not xml"_s));
    const auto empty = parseServerSchedule(scheduleReply({}));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());
}

TEST_F(RiverTickTest, ForcedScanStartsOnlyForANewId)
{
    struct Case
    {
        const char* name;
        QString stored;
        QString answer;
        QStringList starts;
        QString storedAfter;
    };

    const Case cases[] = {
        {"a new id", u"F-1"_s, u"F-2"_s, {u"0/"_s}, u"F-2"_s},
        {"the same id with blanks around it", u"F-1"_s, u"  F-1 "_s, {}, u"F-1"_s},
        {"the stored id with blanks", u" F-1"_s, u"F-1"_s, {}, u" F-1"_s},
        {"no order", u"F-1"_s, u"   "_s, {}, u"F-1"_s},
        {"the first order", QString(), u"F-1"_s, {u"0/"_s}, u"F-1"_s},
    };
    settings.serverLinked = true;
    for (const Case& c : cases) {
        host = FakeHost();
        polling = PollingStub();
        polling.forcedId = c.answer;
        settings.main.setValue(u"LastForceTestID"_s, c.stored);
        RiverTick fresh(settings, clock, host, polling);
        for (int i = 0; i < 599; ++i) {
            fresh.TimerRiverProc();
        }
        EXPECT_EQ(polling.forcedAsks, 0) << c.name;
        fresh.TimerRiverProc();
        EXPECT_EQ(polling.forcedAsks, 1) << c.name;
        EXPECT_EQ(fresh.forcedCounter(), 0) << c.name;
        EXPECT_TRUE(host.traced(7, u"enforce search"_s, u"TimeRiver"_s)) << c.name;
        EXPECT_TRUE(host.traced(5000, c.stored, c.answer)) << c.name;
        EXPECT_EQ(host.starts, c.starts) << c.name;
        EXPECT_EQ(settings.main.value(u"LastForceTestID"_s), c.storedAfter) << c.name;
    }
}

TEST_F(RiverTickTest, ForcedScanWaitsForTheScanToEnd)
{
    settings.serverLinked = true;
    polling.forcedId = u"F-9"_s;
    river.scanStarted();
    host.running = true;
    tick(700);
    EXPECT_EQ(polling.forcedAsks, 0);
    river.scanEnded();
    host.running = false;
    tick();
    EXPECT_EQ(polling.forcedAsks, 1);
    EXPECT_EQ(host.starts, QStringList{u"0/"_s});
}

TEST_F(RiverTickTest, SessionAndMessagesAtTheirExactTicksOnly)
{
    settings.serverLinked = true;
    tick(299);
    EXPECT_EQ(polling.sessionPolls, 0);
    tick();
    EXPECT_EQ(polling.sessionPolls, 1);
    EXPECT_TRUE(host.traced(7, u"login state"_s, u"TimeRiver"_s));
    EXPECT_EQ(river.sessionCounter(), 0);
    tick(300);
    EXPECT_EQ(polling.sessionPolls, 2);
    EXPECT_EQ(polling.messageChecks, 1);
    EXPECT_TRUE(host.traced(7, u"check server message"_s, u"TimeRiver"_s));

    // A scan running at the 300th and 600th ticks suppresses both checks until a scan start resets the counter.
    river.scanStarted();
    host.running = true;
    tick(700);
    river.scanEnded();
    host.running = false;
    tick(400);
    EXPECT_EQ(polling.sessionPolls, 2);
    EXPECT_EQ(polling.messageChecks, 1);
    river.scanStarted();
    river.scanEnded();
    tick(300);
    EXPECT_EQ(polling.sessionPolls, 3);
}

TEST_F(RiverTickTest, TheSessionsEndStopsTheTimer)
{
    settings.serverLinked = true;
    settings.ReservationExec = true;
    polling.verdict = SessionVerdict::ClientEnds;
    tick(299);
    const qsizetype checks = host.count(u"check reserve"_s);
    tick(400);
    EXPECT_EQ(polling.sessionPolls, 1);
    EXPECT_EQ(host.count(u"check reserve"_s), checks);
}

TEST_F(RiverTickTest, StandAloneNeverAsksTheServer)
{
    tick(1300);
    EXPECT_EQ(polling.forcedAsks, 0);
    EXPECT_EQ(polling.sessionPolls, 0);
    EXPECT_EQ(polling.messageChecks, 0);
}

TEST_F(RiverTickTest, ARefusedStartPutsTheKindBack)
{
    settings.ReservationExec = true;
    settings.ReservationDate = u"0;매일"_s;
    settings.ReservationTime = u"10;오전 10:00"_s;
    host.fast = true;
    host.accept = false;
    host.sub = u"2"_s;
    tick();
    EXPECT_EQ(host.starts, QStringList{u"4/3"_s});
    EXPECT_EQ(host.kind, u"2"_s);
    EXPECT_EQ(host.sub, u"2"_s);
    tick();
    EXPECT_EQ(host.starts.size(), 1);  // refused or not, the day's reservation is spent
}

}  // namespace
}  // namespace vlt::client
