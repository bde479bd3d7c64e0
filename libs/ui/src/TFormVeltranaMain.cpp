/*
 * Holds the program together as its main window: menus, panels, tray icon, alert and the way out.
 * FormCreate turns the start-up facts into a plan, and applyPlan carries it out on widgets and
 * tray. After that, handleMessage is the common entry for tray commands and for messages the
 * window posts to itself. Panel changes ask the client rules first, with a fresh shellState. A
 * normal close passes through ActionCloseConfirm, which may refuse, hide the window or run
 * shutdown, and shutdown does its work once. The session is not owned and must outlive the window,
 * because the destructor still stops it.
 */
#include "vlt/ui/TFormVeltranaMain.h"

#include <memory>

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QScreen>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>

#include "vlt/client/request/ScanSession.h"
#include "vlt/client/startup/AppSettings.h"
#include "vlt/client/startup/Startup.h"
#include "vlt/client/window/RemoteScanRequest.h"
#include "vlt/client/window/ShellRules.h"
#include "vlt/ui/ScanPage.h"
#include "vlt/ui/results/ResultPage.h"
#include "vlt/ui/settings/SettingsNotebook.h"
#include "vlt/ui/shell/ShellIcons.h"
#include "vlt/ui/shell/ShellTray.h"
#include "vlt/ui/shell/TFormAlert.h"

namespace vlt::ui {
namespace {

using namespace Qt::StringLiterals;

constexpr int kClientWidth = 640;
constexpr int kClientHeight = 450;

const QString kTermination = u"Termination"_s;

}  // namespace

// Takes the first of the two families that is installed, in the order listed, at 9 points for the
// whole application. If neither is there, Qt's default font stays.
void useKoreanFont()
{
    const QStringList installed = QFontDatabase::families(QFontDatabase::Korean);
    for (const QString& family : {QStringLiteral("NanumGothic"), QStringLiteral("Noto Sans CJK KR")}) {
        if (installed.contains(family)) {
            QFont font(family);
            font.setPointSize(9);
            QApplication::setFont(font);
            return;
        }
    }
}

TFormVeltranaMain::TFormVeltranaMain(const QString& caption, client::ScanSession* session, QWidget* parent)
    : QMainWindow(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("TFormVeltranaMain"));
    setWindowTitle(caption);
    setWindowIcon(shellIcon(ShellPicture::Program));
    setFixedSize(kClientWidth, kClientHeight);
    // Without a session the window is just a centred caption. The close, activation and tooltip
    // handlers test m_session for this case and fall through to QMainWindow.
    if (session == nullptr) {
        auto* label = new QLabel(caption, this);
        label->setAlignment(Qt::AlignCenter);
        setCentralWidget(label);
        return;
    }
    m_loggedIn = session->settings().EditionCode == Edition::StandAlone;
    setAcceptDrops(true);
    buildShell(caption);
}

TFormVeltranaMain::~TFormVeltranaMain()
{
    // The alert is created without a parent, so Qt's ownership tree does not delete it along with
    // the window.
    if (m_alert) {
        delete m_alert.data();
    }
    // The window may go without a close (the session's end): a running scan still stops cleanly.
    if (m_session != nullptr) {
        m_session->stopForExit();
    }
}

client::MainWindowPlan TFormVeltranaMain::FormCreate(client::ServerWindowSteps& steps, const client::InitFacts& facts)
{
    // Outside the screen until the start is through.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->geometry().width(), screen->geometry().height());
    }
    // Kept for later attempts to register with the partner's tray, so `steps` must stay alive
    // after this call.
    m_steps = &steps;
    client::AppSettings& settings = m_session->settings();
    // Wraps the steps for the planning; its reply is what startTimerRiver receives at the end.
    client::ScheduleKeepingSteps keeping(steps);
    client::MainWindowPlan plan = client::planMainWindow(settings, facts, keeping);
    for (const QString& mark : plan.marks) {
        m_session->trace().trace(0, u"Init: "_s, mark);
    }
    if (plan.endApplication) {
        m_session->trace().trace(0, u"Init: "_s, u"partner program is not running"_s);
        // quit has no effect before the event loop runs, so it is put off to the loop's first
        // turn. The plan is not applied in this case, and no tray icon appears.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return plan;
    }
    applyPlan(plan);
    if (plan.handOver == client::HandOver::PostReady) {
        postToSelf(client::kMessageReady);
    }
    // Leaves the window outside the screen and does not start the timer.
    if (plan.stopsAfterHandOver) {
        return plan;
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Centres the window in the area free of panels. For an area of 1920 by 1040 at 0,0 and a
        // window of 640 by 450, x is 960 - 320 = 640 and y is 520 - 225 = 295.
        move(area.x() + area.width() / 2 - width() / 2, area.y() + area.height() / 2 - height() / 2);
    }
    startTimerRiver(keeping.reply());
    return plan;
}

void TFormVeltranaMain::applyPlan(const client::MainWindowPlan& plan)
{
    m_loggedIn = plan.loggedIn;
    m_partnerEdition = plan.partnerEdition;
    m_autoLoginVisible = plan.autoLoginBoxVisible;
    m_version->setText(plan.versionText);
    m_setupMenu->button(3)->setVisible(plan.setupMenu3Visible);
    if (!plan.setupMenu9Caption.isEmpty()) {
        m_productLink->setText(plan.setupMenu9Caption);
    }
    if (!plan.copyrightSuffix.isEmpty()) {
        m_copyright->setText(m_copyright->text() + plan.copyrightSuffix);
    }
    m_notebook->setAutoLoginVisible(plan.autoLoginBoxVisible);
    m_notebook->loadAutoBoxes();
    if (plan.ownTrayHidden) {
        registerPartnerTray(plan.partnerTray, plan.shortTrayMenu);
    } else {
        createOwnTray(plan.trayIconFile, plan.shortTrayMenu);
    }
}

void TFormVeltranaMain::createOwnTray(const QString& iconFile, bool shortMenu)
{
    const client::AppSettings& settings = m_session->settings();
    m_tray = new ShellTray(appTitle(), trayMenuEntries(settings.EditionCode == Edition::StandAlone, shortMenu), this);
    if (!iconFile.isEmpty()) {
        m_tray->setIconFile(settings.paths.programFolder + iconFile);
    }
    connect(m_tray, &ShellTray::commandChosen, this, [this](quint32 command) {
        // The command number of a menu entry is itself a window message number, so a tray choice
        // takes the same path as a posted message. The call is direct, not queued.
        handleMessage(platform::WindowMessage{command, 0, 0});
    });
    connect(m_tray, &ShellTray::TrayIconDblClick, this, &TFormVeltranaMain::TrayIconDblClick);
    m_tray->show();
}

void TFormVeltranaMain::registerPartnerTray(const QList<client::TrayEntry>& entries, bool shortMenu)
{
    // Why: the host may not be ready yet; a few attempts on a timer, then our own icon.
    auto retry = std::make_shared<client::PartnerTrayRetry>();
    auto* timer = new QTimer(this);
    timer->setInterval(client::PartnerTrayRetry::kPauseMs);
    const auto attempt = [this, retry, timer, entries, shortMenu] {
        // Without steps the answer counts as 0 and goes through the same retry rule.
        const int answer = m_steps != nullptr ? m_steps->AddTrayParty(entries) : 0;
        switch (retry->attempt(answer)) {
        case client::PartnerTrayRetry::Step::Registered:
            timer->deleteLater();
            return;
        case client::PartnerTrayRetry::Step::TryAgain:
            timer->start();
            return;
        case client::PartnerTrayRetry::Step::UseOwnIcon:
            timer->deleteLater();
            m_session->trace().trace(0, u"Init: "_s, u"partner tray host refused the menu"_s);
            createOwnTray(u"oem1.ico"_s, shortMenu);
            return;
        }
    };
    // The timer fires once per start, and only TryAgain starts it again. The other two outcomes
    // delete it, which also drops the stored lambda.
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, attempt);
    attempt();
}

// Tries the message bus first. Without a bus, or when it does not take the message, the message is
// queued on the window itself, so the caller finishes before it is handled.
void TFormVeltranaMain::postToSelf(quint32 message, qint64 lParam)
{
    const platform::WindowMessage posted{message, 0, lParam};
    if (m_bus != nullptr && m_bus->postMessage(client::kMainWindowClass, posted)) {
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, posted] { handleMessage(posted); }, Qt::QueuedConnection);
}

// Reads everything anew on each call, including whether the file NopwdAll exists, so a change
// counts at the next click. It uses m_session and m_resultPage unchecked, which is why callers
// test m_panels first.
client::ShellState TFormVeltranaMain::shellState() const
{
    const bool nopwdAll = QFile::exists(m_session->settings().paths.programFolder + u"NopwdAll"_s);
    return client::ShellState{m_session->controller().state().running.load(), m_resultPage->processing(), nopwdAll};
}

QString TFormVeltranaMain::appTitle() const
{
    const QString title = m_session->settings().AppTitle;
    return title.isEmpty() ? windowTitle() : title;
}

TFormAlert* TFormVeltranaMain::alert() const
{
    return m_alert.data();
}

QString TFormVeltranaMain::description() const
{
    return m_description != nullptr ? m_description->text() : QString();
}

void TFormVeltranaMain::updateMenuHints()
{
    const bool running = m_session->controller().state().running;
    m_mainMenu->button(3)->setToolTip(running ? client::kHintSettingsDuringScan.toString() : QString());
    m_mainMenu->button(2)->setToolTip(running ? client::kHintResultsDuringScan.toString() : QString());
}

// Panel 1 is the scan, 2 the results, and other values the settings. When the rules refuse,
// m_nSelectedMainMenu keeps its old value; LabelReservationClick reads it to learn whether the
// settings opened.
void TFormVeltranaMain::ActionMainMenuClick(int panel)
{
    if (m_panels == nullptr || !client::mayOpenMainPanel(panel, shellState())) {
        return;
    }
    m_nSelectedMainMenu = panel;
    m_mainMenu->button(panel)->setChecked(true);
    m_description->setText(client::mainPanelDescription(panel));
    switch (panel) {
    case 1:
        m_panels->setCurrentWidget(m_scanPage);
        break;
    case 2:
        showResultPage();
        break;
    default:
        m_panels->setCurrentWidget(m_setupPanel);
        break;
    }
}

void TFormVeltranaMain::ImageMenu3SetupClick()
{
    if (m_panels == nullptr || !client::mayOpenSettings(shellState())) {
        return;
    }
    ActionMainMenuClick(3);
    // The boxes are loaded again on every opening, so they show the stored values and not those
    // left from the last visit.
    m_notebook->setAutoLoginVisible(m_autoLoginVisible);
    m_notebook->loadAutoBoxes();
    ActionSetupMenuClick(1);
}

void TFormVeltranaMain::ActionSetupMenuClick(int page)
{
    if (m_panels == nullptr || !client::mayOpenSetupPage(page, shellState())) {
        return;
    }
    m_nSelectedSetupMenu = page;
    m_setupMenu->button(page)->setChecked(true);
    m_description->setText(client::setupPageDescription(page));
    // Menu pages and notebook pages are numbered separately, hence the conversion.
    m_notebook->showNotebookPage(client::notebookIndexOfSetupPage(page));
}

void TFormVeltranaMain::LabelReservationClick()
{
    ImageMenu3SetupClick();
    // The call above returns nothing, so the selected panel tells whether it got through; if not,
    // the schedule page is not opened.
    if (m_nSelectedMainMenu == 3) {
        ActionSetupMenuClick(4);
    }
}

// Opens the results without asking mayOpenMainPanel, because onScanCompleted and EventRCommend
// come here directly.
void TFormVeltranaMain::showResultPage()
{
    if (m_resultPage == nullptr) {
        return;
    }
    // Fills the page only when it is empty and no scan is running. The stored file is read only if
    // the session has no records, so the list of a scan just finished is not replaced by it.
    if (!m_session->controller().state().running && m_resultPage->book().rows().isEmpty()) {
        client::ResultListDocument& list = m_session->resultList();
        if (!list.hasRecords()) {
            list.load(m_session->settings().paths.resultListFile);
        }
        m_resultPage->SetListFromResultLogAndDB();
    }
    m_nSelectedMainMenu = 2;
    m_mainMenu->button(2)->setChecked(true);
    m_description->setText(client::mainPanelDescription(2));
    m_panels->setCurrentWidget(m_resultPage);
}

// The page is filled again even after a cancel, before the return to the scan panel. Otherwise the
// results open, and the alert is posted with the record count in lParam, unless there are no
// records or EnDeKind is "2".
void TFormVeltranaMain::onScanCompleted(bool cancelled)
{
    updateMenuHints();
    m_resultPage->SetListFromResultLogAndDB();
    if (cancelled) {
        ActionMainMenuClick(1);
        return;
    }
    m_resultPage->uncheckSelectAll();
    showResultPage();
    const int rows = m_session->resultList().recordCount();
    if (rows > 0 && m_session->settings().EnDeKind != u"2") {
        postToSelf(client::kMessageAlertPop, rows);
    }
}

void TFormVeltranaMain::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

void TFormVeltranaMain::dropEvent(QDropEvent* event)
{
    if (dropFiles(event->mimeData()->urls(), event->position().toPoint())) {
        event->acceptProposedAction();
    }
}

bool TFormVeltranaMain::dropFiles(const QList<QUrl>& urls, const QPoint& position)
{
    // A drop counts only while the scan panel is in front and no scan runs. The null test comes
    // first, as a window without a session has no panels.
    if (m_panels == nullptr || m_panels->currentWidget() != m_scanPage || m_session->controller().state().running) {
        return false;
    }
    // The drop position is in window coordinates, so the panel's rectangle is mapped into them
    // before the comparison.
    const QRect area(m_scanPage->mapTo(this, QPoint(0, 0)), m_scanPage->size());
    if (!area.contains(position)) {
        return false;
    }
    QStringList paths;
    for (const QUrl& url : urls) {
        if (url.isLocalFile()) {
            paths.append(url.toLocalFile());
        }
    }
    const QString list = client::droppedScanList(paths);
    if (list.isEmpty()) {
        return false;
    }
    // droppedScanList gives one text with Windows line ends: "/a\r\n/b" becomes the two targets
    // "/a" and "/b".
    m_scanPage->startScan(list.split(u"\r\n"_s));
    updateMenuHints();
    return true;
}

void TFormVeltranaMain::handleMessage(const platform::WindowMessage& message)
{
    switch (message.message) {
    case client::kMessageActivate:
    case client::kMessageTrayOpen:
        TrayIconDblClick();
        break;
    case client::kMessageReady:
        EventReady();
        break;
    case client::kMessageRecommend:
        EventRCommend();
        break;
    case client::kMessageAlertPop:
        EventAlertPop(message.lParam);
        break;
    case client::kMessageAppClose:
        close();
        break;
    case client::kMessageTrayExit:
        exitFromTray();
        break;
    case client::kMessageTrayDetectionLog:
        EventOTDetectLog();
        break;
    case client::kMessageTrayApproval:
        EventOTApprov();
        break;
    case client::kMessageRemoteScan:
        EventRemoteTest();
        break;
    case client::kMessageWyvexRemoteScan:
        EventRemoteTest2();
        break;
    case client::kMessageAppExit:
        // Set before the quit, because ActionCloseConfirm reads it as shutdownFlag if quitting
        // closes the window. This path does not wait for the user's consent, unlike
        // kMessageAppClose, which goes through close.
        m_session->settings().sessionEnding = true;
        shutdown();
        QApplication::quit();
        break;
    default:
        break;
    }
}

void TFormVeltranaMain::EventReady()
{
    if (m_session->settings().AutoTray) {
        ActionTrayExecute();
    } else {
        TrayIconDblClick();
    }
}

// The page is filled before the action is applied, so the action meets a current list.
void TFormVeltranaMain::EventRCommend()
{
    showResultPage();
    m_resultPage->SetListFromResultLogAndDB();
    m_session->results().applyDefaultAction();
}

void TFormVeltranaMain::EventAlertPop(qint64 files)
{
    // One alert at a time: a message that arrives while one exists is dropped, as is a count of
    // zero or less.
    if (files <= 0 || m_alert) {
        return;
    }
    client::AppSettings& settings = m_session->settings();
    AlertServices services;
    services.prompt = &m_session->prompt();
    services.caption = appTitle();
    services.defaultAction = settings.DefaultAction;
    services.serverEdition = settings.serverLinked;
    const QString pending = settings.paths.pendingSendFile;
    // Captures the path by value, so the check does not depend on the settings or on the window.
    services.pendingLog = [pending] {
        return !pending.isEmpty() && QFile::exists(pending);
    };
    services.applyAction = [this] {
        // Posted and not called, so the action runs from the message handler and not inside the
        // alert's own code.
        postToSelf(client::kMessageRecommend);
    };
    m_alert = new TFormAlert(client::alertTitle(appTitle(), m_partnerEdition),
                             client::alertText(appTitle(), static_cast<int>(files)),
                             std::move(services));
    connect(m_alert, &TFormAlert::alertClosed, this, [this] {
        // A window hidden in the tray stays there when the alert closes.
        if (isVisible()) {
            raise();
            activateWindow();
        }
    });
    m_alert->show();
}

void TFormVeltranaMain::EventOTDetectLog()
{
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/TessalyX/RanLog_VLT"_s;
    // The folder may not exist before the first log, and the file manager needs one to open.
    QDir().mkpath(folder);
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void TFormVeltranaMain::EventOTApprov()
{
    const QString program = m_session->settings().paths.programFolder + u"VltCollaboration"_s;
    // Started detached, so it goes on running after this program exits. A missing file and a
    // failed start give the same message.
    if (!QFile::exists(program) || !QProcess::startDetached(program, {u"/view"_s})) {
        m_session->prompt().warning(appTitle(), u"복호화결재를 실행할 수 없습니다"_s);
    }
}

void TFormVeltranaMain::exitFromTray()
{
    // Hiding first makes windowVisible false in ActionCloseConfirm, so this close is judged
    // differently from one on the visible window.
    ActionTrayExecute();
    if (m_alert) {
        m_alert->close();
    }
    close();
}

void TFormVeltranaMain::ActionTrayExecute()
{
    hide();
}

void TFormVeltranaMain::TrayIconDblClick()
{
    m_session->trace().trace(7, u"on"_s, u"TrayDblClick"_s);
    showNormal();
    raise();
    activateWindow();
}

bool TFormVeltranaMain::eventFilter(QObject* watched, QEvent* event)
{
    // The hints depend on whether a scan runs at the moment the mouse rests on the button.
    if (event->type() == QEvent::ToolTip && m_session != nullptr) {
        // Done before the event is passed on, so the tooltip about to appear already has the right
        // text.
        updateMenuHints();
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TFormVeltranaMain::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate && m_session != nullptr) {
        FormActivate();
    }
    return QMainWindow::event(event);
}

void TFormVeltranaMain::FormActivate()
{
    client::AppSettings& settings = m_session->settings();
    // Hides the window on its first activation only; clearing the flag lets it stay open when the
    // user later brings it back from the tray. The hiding waits for the event loop, so the
    // activation is finished first.
    if (settings.firstActivation && settings.AutoTray) {
        settings.firstActivation = false;
        QTimer::singleShot(0, this, &TFormVeltranaMain::ActionTrayExecute);
    }
}

bool TFormVeltranaMain::ActionCloseConfirm()
{
    client::AppSettings& settings = m_session->settings();
    const client::ScanState& state = m_session->controller().state();
    client::ExitFacts facts;
    facts.scanRunning = state.running;
    facts.forcedScan = state.SearchKind == u"0";
    facts.processingVisible = m_resultPage->processing();
    facts.loggedIn = m_loggedIn;
    facts.shutdownFlag = settings.sessionEnding;
    // Why: without a tray host a hidden window could not be reached again; closing it exits.
    facts.windowVisible = isVisible() && QSystemTrayIcon::isSystemTrayAvailable() && m_tray != nullptr;
    facts.forcedTermination = settings.profile.forcedTermination == u"1";
    bool cancel = false;
    // A forced scan (SearchKind "0") is not put to the user; cancel then stays false and
    // decideExit judges by the facts alone.
    if (facts.scanRunning && !facts.forcedScan) {
        cancel = m_session->prompt().question(appTitle(), client::kExitCancelScanQuestion.toString());
    }
    QString message;
    const client::ExitVerdict verdict = client::decideExit(facts, cancel, &message);
    // The message belongs to the verdict, so it is shown before the verdict is carried out, also
    // when the exit goes ahead.
    if (!message.isEmpty()) {
        m_session->prompt().warning(appTitle(), message);
    }
    switch (verdict) {
    case client::ExitVerdict::Refuse:
        return false;
    case client::ExitVerdict::HideToTray:
        ActionTrayExecute();
        return false;
    case client::ExitVerdict::CloseQuietly:
        // Lets the window close without shutdown, so neither the settings hook nor the Termination
        // entry is touched here; the destructor still stops a running scan.
        return true;
    case client::ExitVerdict::ShutdownAfterCheck:
        // A hook that is not set counts as a wrong password, so the exit is refused and not waved
        // through.
        if (!m_exitHooks.confirmExitPassword || !m_exitHooks.confirmExitPassword()) {
            m_session->prompt().warning(appTitle(), client::kExitPasswordWrongText.toString());
            return false;
        }
        break;
    case client::ExitVerdict::Shutdown:
        break;
    }
    shutdown();
    return true;
}

// Can be reached from the exit message and again from the close that follows, so a flag lets only
// the first call work. The scan stops before anything is saved, and Termination is written before
// the hook that saves the settings runs.
void TFormVeltranaMain::shutdown()
{
    if (m_shutdownDone) {
        return;
    }
    m_shutdownDone = true;
    m_session->stopForExit();
    TraceLog& trace = m_session->trace();
    trace.trace(1000, u"End"_s, u"3"_s);
    if (m_alert) {
        m_alert->close();
    }
    trace.trace(1000, u"End"_s, u"4"_s);
    m_session->settings().main.setValue(kTermination, u"1"_s);
    trace.trace(1000, u"End"_s, u"5"_s);
    if (m_exitHooks.saveSettings) {
        (void)m_exitHooks.saveSettings();
    }
    trace.trace(1000, u"End"_s, u"End"_s);
    if (m_tray != nullptr) {
        m_tray->hide();
    }
}

void TFormVeltranaMain::closeEvent(QCloseEvent* event)
{
    if (m_session == nullptr) {
        QMainWindow::closeEvent(event);
        return;
    }
    // Covers both a refusal and hiding to the tray: in either case the event is ignored and the
    // program keeps running.
    if (!ActionCloseConfirm()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

}  // namespace vlt::ui
