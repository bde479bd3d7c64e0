#pragma once

#include <functional>
#include <memory>

#include <QMainWindow>
#include <QPointer>
#include <QUrl>

#include "vlt/client/window/MainWindowInit.h"
#include "vlt/client/window/RiverTick.h"
#include "vlt/client/window/ShellRules.h"
#include "vlt/platform/InstanceBus.h"

class QButtonGroup;
class QLabel;
class QStackedWidget;
class QTimer;
class QToolButton;

namespace vlt::client {
class ScanSession;
}

namespace vlt::ui {

class ResultPage;
class ScanPage;
class SettingsNotebook;
class ShellTray;
class TFormAlert;

// Makes an installed Korean desktop font (NanumGothic, else Noto Sans CJK KR) the application's
// font, so that Korean labels keep one face and their measured widths. Nothing when none is
// installed.
void useKoreanFont();

// Hooks the main window calls at the program's end.
struct ShellExitHooks
{
    // Saves the settings documents (Termination is already set); false when a save failed.
    std::function<bool()> saveSettings;
    // Asks for the exit password; true when it matched. Unset: the exit is refused.
    std::function<bool()> confirmExitPassword;
};

// The main window: a menu strip over the scan, result and settings panels, the tray icon, the
// post-scan alert, dropped files and the messages other processes post to it.
class TFormVeltranaMain : public QMainWindow
{
    Q_OBJECT

public:
    // Without a scan session the window shows only its caption.
    TFormVeltranaMain(const QString& caption, client::ScanSession* session, QWidget* parent = nullptr);
    ~TFormVeltranaMain() override;
    TFormVeltranaMain(const TFormVeltranaMain&) = delete;
    TFormVeltranaMain& operator=(const TFormVeltranaMain&) = delete;
    TFormVeltranaMain(TFormVeltranaMain&&) = delete;
    TFormVeltranaMain& operator=(TFormVeltranaMain&&) = delete;

    // The window's start: applies what the settings ask for, creates the tray icon and hands over
    // to the login or to the ready message. Returns the plan it applied.
    client::MainWindowPlan FormCreate(client::ServerWindowSteps& steps, const client::InitFacts& facts);

    // Private messages to this window go over `bus` (null: queued inside the process).
    void setBus(platform::InstanceBus* bus) { m_bus = bus; }

    // The server checks of the one-second timer; set before FormCreate. Unset: none.
    void setServerPolling(client::ServerPolling& polling) { m_polling = &polling; }

    // The partner tray host may be asked again after FormCreate: `steps` must outlive the window.

    void setExitHooks(ShellExitHooks hooks) { m_exitHooks = std::move(hooks); }

    // Brings the result page to the front, filling it when it is empty and no scan runs.
    void showResultPage();

    [[nodiscard]] ScanPage* scanPage() const { return m_scanPage; }

    [[nodiscard]] ResultPage* resultPage() const { return m_resultPage; }

    [[nodiscard]] SettingsNotebook* settingsNotebook() const { return m_notebook; }

    [[nodiscard]] ShellTray* tray() const { return m_tray; }

    // The one-second timer, once FormCreate has made it.
    [[nodiscard]] QTimer* timerRiver() const { return m_timerRiver; }

    // The post-scan alert while it is open.
    [[nodiscard]] TFormAlert* alert() const;

    [[nodiscard]] int selectedMainMenu() const { return m_nSelectedMainMenu; }

    [[nodiscard]] int selectedSetupMenu() const { return m_nSelectedSetupMenu; }

    [[nodiscard]] QString description() const;

    // Handles a private window message posted to this window.
    void handleMessage(const platform::WindowMessage& message);

    // The menu strip: opens main panel `panel` (1 scan, 2 results, 3 settings) when allowed.
    void ActionMainMenuClick(int panel);
    // The settings button of the menu strip.
    void ImageMenu3SetupClick();
    // A settings page label: opens settings page `page` (1 … 5) when allowed.
    void ActionSetupMenuClick(int page);
    // The reservation link of the scan panel: the settings panel on its schedule page.
    void LabelReservationClick();
    // Hides the window to the tray.
    void ActionTrayExecute();
    // Shows and raises the window (a double click on the tray icon).
    void TrayIconDblClick();
    // Files dropped at `position` (window coordinates); true when a scan was asked for.
    bool dropFiles(const QList<QUrl>& urls, const QPoint& position);
    // Whether the window may close now; runs the shutdown steps when it may.
    bool ActionCloseConfirm();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildShell(const QString& caption);
    QWidget* buildMenuStrip();
    QWidget* buildSettingsPanel();
    QWidget* buildCopyrightStrip();
    void applyPlan(const client::MainWindowPlan& plan);
    void createOwnTray(const QString& iconFile, bool shortMenu);
    void registerPartnerTray(const QList<client::TrayEntry>& entries, bool shortMenu);
    void postToSelf(quint32 message, qint64 lParam = 0);
    void startTimerRiver(const QString& scheduleReply);
    void onScanCompleted(bool cancelled);
    void EventReady();
    void EventRCommend();
    void EventAlertPop(qint64 files);
    void EventOTDetectLog();
    void EventOTApprov();
    void EventRemoteTest();
    void EventRemoteTest2();
    [[nodiscard]] bool wyvexCheckPasses();
    void startRemoteScan(const QStringList& paths);
    void exitFromTray();
    void shutdown();
    void updateMenuHints();
    void FormActivate();
    [[nodiscard]] client::ShellState shellState() const;
    [[nodiscard]] QString appTitle() const;

    client::ScanSession* m_session = nullptr;
    client::ServerWindowSteps* m_steps = nullptr;
    platform::InstanceBus* m_bus = nullptr;
    ShellExitHooks m_exitHooks;
    QStackedWidget* m_panels = nullptr;
    ScanPage* m_scanPage = nullptr;
    ResultPage* m_resultPage = nullptr;
    QWidget* m_setupPanel = nullptr;
    SettingsNotebook* m_notebook = nullptr;
    QButtonGroup* m_mainMenu = nullptr;
    QButtonGroup* m_setupMenu = nullptr;
    QLabel* m_description = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_copyright = nullptr;
    QToolButton* m_productLink = nullptr;
    ShellTray* m_tray = nullptr;
    QPointer<TFormAlert> m_alert;
    client::StandAlonePolling m_standAlonePolling;
    client::ServerPolling* m_polling = &m_standAlonePolling;
    std::unique_ptr<client::RiverClock> m_riverClock;
    std::unique_ptr<client::RiverHost> m_riverHost;
    std::unique_ptr<client::RiverTick> m_river;
    QTimer* m_timerRiver = nullptr;
    int m_nSelectedMainMenu = 1;
    int m_nSelectedSetupMenu = 1;
    bool m_loggedIn = false;
    bool m_partnerEdition = false;
    bool m_autoLoginVisible = true;
    bool m_shutdownDone = false;
};

}  // namespace vlt::ui
