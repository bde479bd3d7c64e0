#pragma once

#include <optional>

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include "vlt/client/window/MainWindowInit.h"

namespace vlt::client {

struct AppSettings;

// Time as the one-second timer sees it.
class RiverClock
{
public:
    virtual ~RiverClock() = default;
    // Milliseconds of a monotonic counter; never 0 once the machine runs.
    [[nodiscard]] virtual quint64 tickCount() = 0;
    // The local date and time.
    [[nodiscard]] virtual QDateTime now() = 0;
};

// The machine's monotonic counter and the local time.
class SystemRiverClock final : public RiverClock
{
public:
    [[nodiscard]] quint64 tickCount() override;
    [[nodiscard]] QDateTime now() override;
};

// What the session poll decided.
enum class SessionVerdict
{
    Stay,
    ClientEnds,  // the user was disabled or the session taken over: the window is closing
};

// The server requests of the one-second timer. They run only in the server-linked editions; the
// server-linked session provides them.
class ServerPolling
{
public:
    virtual ~ServerPolling() = default;
    // The id of the current forced-scan order; empty when there is none. Keeps the order's values
    // where the scan request reads them.
    [[nodiscard]] virtual QString ActionGetForceSearchID() = 0;
    // Asks the server for the session's state and acts on the answer (the end of the client when
    // the user was disabled or the session taken over).
    [[nodiscard]] virtual SessionVerdict pollLoginState() = 0;
    // Fetches and shows the administrator messages.
    virtual void ActionCheckMessage() = 0;
};

// No server: nothing to ask. The timer never calls it outside the server-linked editions.
class StandAlonePolling final : public ServerPolling
{
public:
    [[nodiscard]] QString ActionGetForceSearchID() override { return {}; }

    [[nodiscard]] SessionVerdict pollLoginState() override { return SessionVerdict::Stay; }

    void ActionCheckMessage() override {}
};

// What the timer reads from and does to the window.
class RiverHost
{
public:
    virtual ~RiverHost() = default;
    [[nodiscard]] virtual bool scanRunning() const = 0;
    // The scan page's fast-scan box.
    [[nodiscard]] virtual bool fastScanChecked() const = 0;
    [[nodiscard]] virtual QString SearchKind() const = 0;
    [[nodiscard]] virtual QString SearchKindSub() const = 0;
    virtual void setSearchKind(const QString& kind) = 0;
    virtual void setSearchKindSub(const QString& sub) = 0;
    // Starts a scan of all folders with the current kind; true when a scan now runs.
    virtual bool startAllFolders() = 0;
    // Shows the running scan's elapsed time ("hh:mm:ss") at once.
    virtual void showElapsed(const QString& text) = 0;
    virtual void trace(int channel, const QString& label, const QString& text) = 0;
};

// One entry of the server's scan schedule: its child elements by name.
using ScheduleEntry = QHash<QString, QString>;

// The entries of the schedule reply's `policylist` in document order; nothing when the reply has
// no `policylist` under a `response` root.
[[nodiscard]] std::optional<QList<ScheduleEntry>> parseServerSchedule(const QString& reply);

// Passes every step of the window's start on to `steps` and keeps the schedule reply for the
// one-second timer.
class ScheduleKeepingSteps final : public ServerWindowSteps
{
public:
    explicit ScheduleKeepingSteps(ServerWindowSteps& steps)
        : m_steps(steps)
    {}

    LoginFacts runLogin() override { return m_steps.runLogin(); }

    void startHelpers(const QList<HelperStart>& starts) override { m_steps.startHelpers(starts); }

    QString fetchSchedule() override
    {
        m_reply = m_steps.fetchSchedule();
        return m_reply;
    }

    void reportHostInformation(const LoginFacts& facts) override { m_steps.reportHostInformation(facts); }

    void startLogSender() override { m_steps.startLogSender(); }

    int AddTrayParty(const QList<TrayEntry>& entries) override { return m_steps.AddTrayParty(entries); }

    // The schedule reply of the start; empty when none was fetched.
    [[nodiscard]] const QString& reply() const { return m_reply; }

private:
    ServerWindowSteps& m_steps;
    QString m_reply;
};

// The work of the main window's one-second timer: the elapsed time of a running scan, the
// periodic server checks and the scheduled scans. One call of TimerRiverProc per second.
class RiverTick
{
public:
    RiverTick(AppSettings& settings, RiverClock& clock, RiverHost& host, ServerPolling& polling);

    // The server's schedule list (nothing: no list).
    void setServerSchedule(std::optional<QList<ScheduleEntry>> schedule) { m_schedule = std::move(schedule); }

    // A scan started: the counters and the elapsed time start again and the display turns on.
    void scanStarted();

    // The scan is done: the elapsed time stays as it was last shown.
    void scanEnded() { m_elapsedOn = false; }

    // One tick.
    void TimerRiverProc();

    [[nodiscard]] bool elapsedOn() const { return m_elapsedOn; }

    [[nodiscard]] int forcedCounter() const { return m_forcedCounter; }

    [[nodiscard]] int sessionCounter() const { return m_sessionCounter; }

    [[nodiscard]] int messageCounter() const { return m_messageCounter; }

private:
    void showElapsedTime();
    void checkForcedScan();
    void checkReservation(const QDateTime& now);
    void checkServerSchedule(const QDateTime& now);
    // Sets the kind, starts the scan and puts the old kind back when no scan started.
    void startScan(const QString& kind, const std::optional<QString>& sub);

    AppSettings& m_settings;
    RiverClock& m_clock;
    RiverHost& m_host;
    ServerPolling& m_polling;
    std::optional<QList<ScheduleEntry>> m_schedule;
    int m_forcedCounter = 0;
    int m_sessionCounter = 0;
    int m_messageCounter = 0;
    bool m_elapsedOn = false;
    int m_hours = 0;
    int m_minutes = 0;
    int m_seconds = 0;
    quint64 m_lastTick = 0;  // 0: unknown
    QDate m_reservationDay;  // the day the local reservation last started a scan
    int m_scheduleMinute = -1;
    bool m_ended = false;
};

}  // namespace vlt::client
