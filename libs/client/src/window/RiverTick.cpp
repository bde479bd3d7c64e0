/*
 * Does the periodic work of the client on a timer: it shows the elapsed time of a scan, polls the
 * server and starts forced, reserved and scheduled scans. TimerRiverProc is called per tick and
 * advances the counters that decide which poll is due; scanStarted resets most of this state when
 * a scan begins. Three checks can lead to a scan, and they share startScan, which sets the search
 * kind and puts it back if the host refuses. Polling and the reservation and schedule checks wait
 * while a scan is running.
 */
#include "vlt/client/window/RiverTick.h"

#include <chrono>

#include <QDomDocument>
#include <QDomElement>

#include "vlt/client/startup/AppSettings.h"

namespace vlt::client {
namespace {

using namespace Qt::StringLiterals;

// The first three limits count timer ticks, not seconds; the tick span is in milliseconds.
constexpr int kForcedEvery = 600;
constexpr int kSessionAt = 300;
constexpr int kMessagesAt = 600;
constexpr quint64 kOneTickSpan = 2000;

const QString kRiver = u"TimeRiver"_s;
const QString kLastForceTestID = u"LastForceTestID"_s;

QString twoDigits(int value)
{
    // Pads to at least two digits: 7 gives "07", while 123 hours stay "123".
    return QStringLiteral("%1").arg(value, 2, 10, QChar(u'0'));
}

// 1 = Sunday … 7 = Saturday.
int weekdayOf(const QDate& date)
{
    // Qt counts Monday as 1 and Sunday as 7, so Sunday becomes 7 % 7 + 1 = 1, Monday 2 and
    // Saturday 7.
    return date.dayOfWeek() % 7 + 1;
}

std::optional<int> integer(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    // Empty or non-numeric text gives nullopt, so callers can tell it from a real 0.
    return ok ? std::optional<int>(value) : std::nullopt;
}

// What a matching entry writes to the trace; nothing when `entry` does not match `now`.
// Why: a week, weekday or day that is not a number cannot match any day; the entry is passed over.
std::optional<QString> scheduleMatch(const ScheduleEntry& entry, const QDateTime& now)
{
    const QString type = entry.value(u"searchscheduletype"_s);
    // Hours and minutes are compared as text without a leading zero: nine o'clock matches "9" and
    // not "09".
    const QString hour = QString::number(now.time().hour());
    const QString minute = QString::number(now.time().minute());
    const int day = now.date().day();
    const int weekday = weekdayOf(now.date());
    const auto at = [&entry, &hour, &minute](const QString& hourKey, const QString& minuteKey) {
        return entry.value(hourKey) == hour && entry.value(minuteKey) == minute;
    };
    const auto clock = [&entry](const QString& hourKey, const QString& minuteKey) -> QString {
        return u",h="_s + entry.value(hourKey) + u",n="_s + entry.value(minuteKey);
    };
    if (type == u"0") {
        const std::optional<int> week = integer(entry.value(u"nthweekformonth"_s));
        const std::optional<int> weekdayWanted = integer(entry.value(u"dayofweekformonth"_s));
        // Week n covers days 7n - 6 to 7n, so week 2 means days 8 to 14. Together with the weekday
        // this picks the second such weekday of the month, not the second calendar week.
        if (!week || !weekdayWanted || day < 7 * *week - 6 || day > 7 * *week || weekday != *weekdayWanted
            || !at(u"searchhoursformonth"_s, u"searchminutesformonth"_s)) {
            return std::nullopt;
        }
        return u"w="_s + entry.value(u"nthweekformonth"_s) + u",d="_s + entry.value(u"dayofweekformonth"_s)
               + clock(u"searchhoursformonth"_s, u"searchminutesformonth"_s);
    }
    if (type == u"1") {
        const std::optional<int> weekdayWanted = integer(entry.value(u"dayofweekforweek"_s));
        if (!weekdayWanted || weekday != *weekdayWanted || !at(u"searchhoursforweek"_s, u"searchminutesforweek"_s)) {
            return std::nullopt;
        }
        return u"d="_s + entry.value(u"dayofweekforweek"_s) + clock(u"searchhoursforweek"_s, u"searchminutesforweek"_s);
    }
    if (type == u"2") {
        if (!at(u"searchhoursforday"_s, u"searchminutesforday"_s)) {
            return std::nullopt;
        }
        // clock begins with a comma for use after other fields; here it comes first, so ",h=9,n=5"
        // is cut to "h=9,n=5".
        return clock(u"searchhoursforday"_s, u"searchminutesforday"_s).mid(1);
    }
    if (type == u"3") {
        const QString date = entry.value(u"searchspecifieddate"_s);
        if (date != now.date().toString(u"yyyyMMdd"_s)
            || !at(u"searchhoursforspecifieddate"_s, u"searchminutesforspecifieddate"_s)) {
            return std::nullopt;
        }
        return u"date="_s + date + clock(u"searchhoursforspecifieddate"_s, u"searchminutesforspecifieddate"_s);
    }
    return std::nullopt;
}

}  // namespace

quint64 SystemRiverClock::tickCount()
{
    // A steady clock is used so that a change of the system time cannot distort the differences
    // showElapsedTime takes.
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    // Why: 0 stands for "not yet known" in the timer.
    return static_cast<quint64>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count()) + 1;
}

QDateTime SystemRiverClock::now()
{
    return QDateTime::currentDateTime();
}

// nullopt means the reply was unreadable or had no policylist, while an empty list means a valid
// schedule without entries. Callers should keep the two apart.
std::optional<QList<ScheduleEntry>> parseServerSchedule(const QString& reply)
{
    QDomDocument document;
    if (!document.setContent(reply) || document.documentElement().tagName() != u"response") {
        return std::nullopt;
    }
    const QDomElement list = document.documentElement().firstChildElement(u"policylist"_s);
    if (list.isNull()) {
        return std::nullopt;
    }
    QList<ScheduleEntry> entries;
    for (QDomElement entry = list.firstChildElement(); !entry.isNull(); entry = entry.nextSiblingElement()) {
        ScheduleEntry values;
        for (QDomElement field = entry.firstChildElement(); !field.isNull(); field = field.nextSiblingElement()) {
            values.insert(field.tagName(), field.text());
        }
        entries.append(values);
    }
    return entries;
}

RiverTick::RiverTick(AppSettings& settings, RiverClock& clock, RiverHost& host, ServerPolling& polling)
    : m_settings(settings)
    , m_clock(clock)
    , m_host(host)
    , m_polling(polling)
{}

// Restarts the elapsed time and the two polling counters. The zero in m_lastTick makes the next
// tick take its own time as the starting point, and m_elapsedOn sends TimerRiverProc to
// showElapsedTime instead of the forced scan check.
void RiverTick::scanStarted()
{
    m_sessionCounter = 0;
    m_messageCounter = 0;
    m_hours = 0;
    m_minutes = 0;
    m_seconds = 0;
    m_lastTick = 0;
    m_elapsedOn = true;
}

void RiverTick::TimerRiverProc()
{
    if (m_ended) {
        return;
    }
    // The counters also advance during a scan. The forced check tests for at least 600, so one
    // that fell due meanwhile runs on the first tick that can take it.
    ++m_forcedCounter;
    ++m_sessionCounter;
    ++m_messageCounter;
    if (m_elapsedOn) {
        showElapsedTime();
    } else if (m_settings.serverLinked && !m_host.scanRunning() && m_forcedCounter >= kForcedEvery) {
        checkForcedScan();
    }

    if (!m_host.scanRunning() && m_settings.serverLinked && m_sessionCounter == kSessionAt) {
        m_host.trace(7, u"login state"_s, kRiver);
        // The end is final: m_ended makes every later tick return at once, and this tick skips the
        // message and schedule checks too.
        if (m_polling.pollLoginState() == SessionVerdict::ClientEnds) {
            m_ended = true;
            return;
        }
        m_sessionCounter = 0;
    }

    // The host is asked again because checkForcedScan may have started a scan a moment ago; the
    // remaining checks then wait for a later tick.
    if (m_host.scanRunning()) {
        return;
    }
    if (m_settings.serverLinked && m_messageCounter == kMessagesAt) {
        m_host.trace(7, u"check server message"_s, kRiver);
        m_polling.ActionCheckMessage();
        m_messageCounter = 0;
    }
    // Read once so that the reservation and the server schedule judge the same moment.
    const QDateTime now = m_clock.now();
    if (m_settings.ReservationExec) {
        checkReservation(now);
    }
    // Why: a scan the reservation has just started must not meet a second one in the same tick.
    if (m_schedule && !m_host.scanRunning()) {
        checkServerSchedule(now);
    }
}

void RiverTick::showElapsedTime()
{
    const quint64 now = m_clock.tickCount();
    // On the first tick the difference becomes 0, which still counts as one second below.
    if (m_lastTick == 0) {
        m_lastTick = now;
        m_host.trace(999, u"time"_s, u"m_nTimeDur wrong: reset to "_s + QString::number(m_lastTick));
    }
    const quint64 delta = now - m_lastTick;
    // Timer jitter is absorbed: a gap of up to 2000 ms counts as one tick of one second. A longer
    // gap is added in full, so 3725000 ms become 1 hour, 2 minutes and 5 seconds.
    if (delta <= kOneTickSpan) {
        ++m_seconds;
    } else {
        const auto seconds = static_cast<qint64>(delta / 1000);
        m_hours += static_cast<int>(seconds / 3600);
        m_minutes += static_cast<int>((seconds % 3600) / 60);
        m_seconds += static_cast<int>(seconds % 60);
    }
    // One carry is enough, as at most 59 is added to a value below 60. Seconds go first because
    // their carry can push the minutes over 59.
    if (m_seconds >= 60) {
        m_seconds -= 60;
        ++m_minutes;
    }
    if (m_minutes >= 60) {
        m_minutes -= 60;
        ++m_hours;
    }
    m_host.showElapsed(twoDigits(m_hours) + u':' + twoDigits(m_minutes) + u':' + twoDigits(m_seconds));
    m_lastTick = now;
}

void RiverTick::checkForcedScan()
{
    m_host.trace(7, u"enforce search"_s, kRiver);
    // Reset before asking, so the next question comes 600 ticks later whatever the server answers.
    m_forcedCounter = 0;
    const QString stored = m_settings.main.value(kLastForceTestID);
    QString id = m_polling.ActionGetForceSearchID();
    m_host.trace(5000, stored, id);
    if (!id.trimmed().isEmpty() && id.trimmed() != stored.trimmed()) {
        // Stored before the start, so a later check that gets the same id does not start another
        // scan.
        m_settings.main.setValue(kLastForceTestID, id);
        startScan(u"0"_s, std::nullopt);
    }
    id.clear();
}

void RiverTick::checkReservation(const QDateTime& now)
{
    m_host.trace(7, u"check reserve"_s, kRiver);
    // Why: the day of the month alone would skip a scan a whole month after the last one.
    if (m_reservationDay == now.date()) {
        return;
    }
    // The part before the first semicolon counts: "9;30" gives hour "9".
    const QString hour = m_settings.ReservationTime.section(u';', 0, 0);
    const QString dayItem = m_settings.ReservationDate.section(u';', 0, 0);
    const std::optional<int> day = integer(dayItem);
    // Day 0 stands for every day; other values must equal the weekday, with Sunday as 1. Just the
    // hour is compared, so the first tick that gets here within it starts the scan.
    if (hour != QString::number(now.time().hour()) || !day || (*day != 0 && *day != weekdayOf(now.date()))) {
        return;
    }
    // Set before the start so that the remaining ticks of the same hour do not start it again.
    m_reservationDay = now.date();
    m_host.trace(0, u"check Reserv"_s, u"day="_s + dayItem);
    startScan(u"4"_s, m_host.fastScanChecked() ? std::optional<QString>(u"3"_s) : std::nullopt);
}

void RiverTick::checkServerSchedule(const QDateTime& now)
{
    const int minute = now.time().minute();
    // Limits the check to one pass per minute, since many ticks share a minute and a matching
    // entry would otherwise start a scan on several of them. The value -1 lets a check through at
    // any minute.
    if (m_scheduleMinute != -1 && m_scheduleMinute == minute) {
        return;
    }
    m_host.trace(7, u"check Schedule"_s, kRiver);
    m_scheduleMinute = minute;
    const QString today = u"weekday="_s + QString::number(weekdayOf(now.date())) + u",d="_s
                          + QString::number(now.date().day()) + u",h="_s + QString::number(now.time().hour()) + u",n="_s
                          + QString::number(minute);
    // The const view keeps the loop from detaching, and so copying, a shared list.
    for (const ScheduleEntry& entry : std::as_const(*m_schedule)) {
        if (!entry.contains(u"searchscheduletype"_s)) {
            continue;
        }
        m_host.trace(0, u"check Reserv"_s, today);
        if (const std::optional<QString> values = scheduleMatch(entry, now)) {
            m_host.trace(0, u"match Server Reserv("_s + entry.value(u"searchscheduletype"_s) + u')', *values);
            startScan(u"4"_s, u"3"_s);
            // The first match wins; other entries due in the same minute are passed over, as one
            // scan covers them.
            return;
        }
    }
}

void RiverTick::startScan(const QString& kind, const std::optional<QString>& sub)
{
    // Both old values are saved before either is changed, so a refused start can restore the pair.
    // An absent sub leaves the host's current one in place.
    const QString oldKind = m_host.SearchKind();
    const QString oldSub = m_host.SearchKindSub();
    if (sub) {
        m_host.setSearchKindSub(*sub);
    }
    m_host.setSearchKind(kind);
    if (!m_host.startAllFolders()) {
        // Why: a refused start must not leave the next scan the user starts a scheduled or forced one.
        m_host.setSearchKind(oldKind);
        m_host.setSearchKindSub(oldSub);
    }
}

}  // namespace vlt::client
