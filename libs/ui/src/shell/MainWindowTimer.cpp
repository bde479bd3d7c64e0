/*
 * Runs a RiverTick about once a second and links it to the window. The tick reaches the scan page
 * and the shared scan state only through a host adapter, while the page's signals tell it when a
 * scan starts or ends. startTimerRiver needs the session, the polling object and the scan page to
 * be in place.
 */
#include <QTimer>

#include "vlt/client/request/ScanSession.h"
#include "vlt/client/startup/AppSettings.h"
#include "vlt/core/TraceLog.h"
#include "vlt/ui/ScanPage.h"
#include "vlt/ui/TFormVeltranaMain.h"

// The main window's one-second timer: what it reads from the window and starts in it.

namespace vlt::ui {
namespace {

constexpr int kRiverIntervalMs = 1000;

// Holds plain references and owns nothing, so the window and the session must outlive it. It
// caches nothing: each question is answered from the live state or widget.
class WindowRiverHost final : public client::RiverHost
{
public:
    WindowRiverHost(TFormVeltranaMain& window, client::ScanSession& session)
        : m_window(window)
        , m_session(session)
    {}

    bool scanRunning() const override { return m_session.controller().state().running; }

    bool fastScanChecked() const override { return m_window.scanPage()->fastScanChecked(); }

    QString SearchKind() const override { return m_session.controller().state().SearchKind; }

    QString SearchKindSub() const override { return m_session.controller().state().SearchKindSub; }

    void setSearchKind(const QString& kind) override { m_session.controller().state().SearchKind = kind; }

    void setSearchKindSub(const QString& sub) override { m_session.controller().state().SearchKindSub = sub; }

    bool startAllFolders() override
    {
        // The progress comes to the front, whichever panel was open.
        m_window.ActionMainMenuClick(1);
        m_window.scanPage()->ActionTestAllFolder();
        // The answer is the controller's running flag, not a result of the call above, so a start
        // that did not set the flag by now counts as failed.
        return scanRunning();
    }

    void showElapsed(const QString& text) override { m_window.scanPage()->showElapsed(text); }

    void trace(int channel, const QString& label, const QString& text) override
    {
        m_session.trace().trace(channel, label, text);
    }

private:
    TFormVeltranaMain& m_window;
    client::ScanSession& m_session;
};

}  // namespace

void TFormVeltranaMain::startTimerRiver(const QString& scheduleReply)
{
    // The timer doubles as the mark that setup is done. A second call changes nothing, and its
    // scheduleReply is ignored.
    if (m_timerRiver != nullptr) {
        return;
    }
    m_riverClock = std::make_unique<client::SystemRiverClock>();
    m_riverHost = std::make_unique<WindowRiverHost>(*this, *m_session);
    // The clock and the host are dereferenced here, so both must be created first.
    m_river = std::make_unique<client::RiverTick>(m_session->settings(), *m_riverClock, *m_riverHost, *m_polling);
    // Set before the timer starts, so the first tick already has the schedule.
    m_river->setServerSchedule(client::parseServerSchedule(scheduleReply));
    connect(m_scanPage, &ScanPage::scanStarted, this, [this] {
        m_river->scanStarted();
        updateMenuHints();
    });
    connect(m_scanPage, &ScanPage::driverEnded, this, [this] { m_river->scanEnded(); });
    m_timerRiver = new QTimer(this);
    m_timerRiver->setObjectName(QStringLiteral("TimerRiver"));
    // The first tick comes one interval after start, not at once. A QTimer is coarse by default,
    // within 5 percent, so a tick may come after 950 to 1050 ms and counting ticks does not give
    // exact seconds.
    m_timerRiver->setInterval(kRiverIntervalMs);
    connect(m_timerRiver, &QTimer::timeout, this, [this] { m_river->TimerRiverProc(); });
    m_timerRiver->start();
}

}  // namespace vlt::ui
