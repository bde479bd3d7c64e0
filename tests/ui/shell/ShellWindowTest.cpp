// The main window's shell on a stand-alone installation: panels and pages, dropped files, private
// messages, the alert after a scan with detections, and the exit confirmation.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include "ShellFixture.h"
#include "vlt/client/foundation/UserPrompt.h"
#include "vlt/client/request/ScanSession.h"
#include "vlt/client/startup/AppSettings.h"
#include "vlt/client/startup/Provisioning.h"
#include "vlt/client/startup/Startup.h"
#include "vlt/client/window/RemoteScanRequest.h"
#include "vlt/client/window/ShellRules.h"
#include "vlt/core/AnsiCodec.h"
#include "vlt/engine/SearchEngine.h"
#include "vlt/link/LinkState.h"
#include "vlt/platform/FakeHostIdentity.h"
#include "vlt/platform/FakeInstanceBus.h"
#include "vlt/platform/MemoryRegistryStore.h"
#include "vlt/platform/SharedText.h"
#include "vlt/ui/ScanPage.h"
#include "vlt/ui/TFormVeltranaMain.h"
#include "vlt/ui/results/ResultPage.h"
#include "vlt/ui/settings/SettingsNotebook.h"
#include "vlt/ui/shell/ShellTray.h"
#include "vlt/ui/shell/TFormAlert.h"

namespace vlt::ui {
namespace {

using namespace Qt::StringLiterals;
using shelltest::kNumber;
using shelltest::Shell;
using shelltest::writeFile;

// Turns local paths into the file URLs that a drag from a file manager carries.
QList<QUrl> urls(const QStringList& paths)
{
    QList<QUrl> out;
    for (const QString& path : paths) {
        out.append(QUrl::fromLocalFile(path));
    }
    return out;
}

TEST(ShellWindowTest, StartShowsTheStandAloneWindowWithItsVersionAndTray)
{
    Shell shell;
    ASSERT_TRUE(shell.start()) << shell.shown().toStdString();
    TFormVeltranaMain& window = *shell.window;
    EXPECT_TRUE(window.isVisible());  // AutoTray off: the ready message shows it
    EXPECT_EQ(window.size(), QSize(640, 450));
    EXPECT_EQ(window.findChild<QLabel*>(u"LabelVersion"_s)->text(), u"Version 1.0.0.0 (USB)");
    EXPECT_EQ(window.description(), u"내 컴퓨터에 개인정보가 있는지 검사합니다.");
    // isVisibleTo() asks whether the entry would show if the window did, whereas isVisible() would
    // also depend on the window itself being on screen.
    EXPECT_FALSE(window.findChild<QToolButton*>(u"LabelSetupMenu3"_s)->isVisibleTo(&window));
    EXPECT_EQ(window.findChild<QToolButton*>(u"LabelSetupMenu9"_s)->text(), u"제품정보 및 문의");
    ASSERT_NE(window.tray(), nullptr);
    QStringList entries;
    for (const QAction* action : window.tray()->menu()->actions()) {
        entries << action->text();
    }
    // The empty text is the separator, which the menu lists as an action without a caption.
    EXPECT_EQ(entries, (QStringList{u"VLT 열기"_s, u"탐지로그"_s, QString(), u"종료"_s}));
    ASSERT_NE(window.timerRiver(), nullptr);
    EXPECT_TRUE(window.timerRiver()->isActive());
    EXPECT_EQ(window.timerRiver()->interval(), 1000);
}

// A server-linked start whose login does not complete.
class LoginNotCompleted final : public client::ServerWindowSteps
{
public:
    // Default-constructed facts stand for the login that did not complete.
    client::LoginFacts runLogin() override { return {}; }

    void startHelpers(const QList<client::HelperStart>& /*starts*/) override {}

    QString fetchSchedule() override { return {}; }

    void reportHostInformation(const client::LoginFacts& /*facts*/) override {}

    void startLogSender() override {}

    int AddTrayParty(const QList<client::TrayEntry>& /*entries*/) override { return 0; }
};

TEST(ShellWindowTest, AServerStartWithoutLoginMakesNoOneSecondTimer)
{
    Shell shell;
    LoginNotCompleted steps;
    // The adjustment runs after the session is opened but before the window is created, so
    // FormCreate() already sees a server-linked client.
    ASSERT_TRUE(shell.start(
        false, [](client::AppSettings& settings) { settings.serverLinked = true; }, &steps));
    EXPECT_TRUE(shell.plan.stopsAfterHandOver);
    // The hand-over ends the start early, so the timer that a stand-alone start runs every second
    // is not created.
    EXPECT_EQ(shell.window->timerRiver(), nullptr);
}

// A partner tray host that refuses the menu a number of times before it accepts it.
class PartnerHost final : public client::ServerWindowSteps
{
public:
    explicit PartnerHost(int refusals)
        : m_refusals(refusals)
    {}

    client::LoginFacts runLogin() override { return {}; }

    void startHelpers(const QList<client::HelperStart>& /*starts*/) override {}

    QString fetchSchedule() override { return {}; }

    void reportHostInformation(const client::LoginFacts& /*facts*/) override {}

    void startLogSender() override {}

    int AddTrayParty(const QList<client::TrayEntry>& entries) override
    {
        // Counted before the comparison: with 2 refusals, attempts 1 and 2 return 0 and attempt 3
        // returns 1, which accepts the menu.
        ++attempts;
        menuSize = static_cast<int>(entries.size());
        return attempts > m_refusals ? 1 : 0;
    }

    int attempts = 0;
    int menuSize = 0;

private:
    int m_refusals;
};

TEST(ShellWindowTest, PartnerTrayRegistrationIsRetriedOnATimerThenFallsBackToOwnIcon)
{
    // Puts the communication settings in memory and marks them as loaded, so no settings file is
    // needed to switch the partner on.
    const auto deskaria = [](client::AppSettings& settings) {
        settings.CommSettingsLoaded = true;
        settings.comm = client::SettingsDocument();
        settings.comm->setValue(u"Deskaria"_s, u"1"_s);
    };
    client::InitFacts facts;
    facts.partnerProgramRunning = true;
    facts.partnerTrayLoaded = true;

    struct Case
    {
        int refusals;
        int attempts;
        bool ownTray;
    };

    // The first host accepts on attempt 3, so no own icon appears. The second would refuse 100
    // times, but the client stops after attempt 5 and makes its own icon.
    for (const Case c : {Case{2, 3, false}, Case{100, 5, true}}) {
        Shell shell;
        PartnerHost host(c.refusals);
        ASSERT_TRUE(shell.start(false, deskaria, &host, facts));
        EXPECT_EQ(host.attempts, 1);  // the first attempt at once, the rest on the timer
        EXPECT_EQ(shell.window->tray(), nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return host.attempts >= c.attempts; }, 10000));
        // Two more pauses give a surplus attempt time to happen, so the next check also proves
        // that the retries have stopped.
        QTest::qWait(client::PartnerTrayRetry::kPauseMs * 2);
        EXPECT_EQ(host.attempts, c.attempts) << c.refusals;
        EXPECT_EQ(host.menuSize, 7);
        EXPECT_EQ(shell.window->tray() != nullptr, c.ownTray) << c.refusals;
    }
}

TEST(ShellWindowTest, ReadyMessageWithStartInTrayHidesTheWindow)
{
    Shell shell;
    // With AutoTray on, the ready message handled inside start() hides the window instead of
    // showing it.
    ASSERT_TRUE(shell.start(true));
    EXPECT_FALSE(shell.window->isVisible());
    // Another start asks the running one to come forward.
    shell.window->handleMessage({client::kMessageActivate, 0, 0});
    EXPECT_TRUE(shell.window->isVisible());
    // The ready message follows the AutoTray setting each time it arrives, so it hides even a
    // window that was brought forward.
    shell.window->handleMessage({client::kMessageReady, 0, 0});
    EXPECT_FALSE(shell.window->isVisible());
    shell.window->handleMessage({client::kMessageTrayOpen, 0, 0});
    EXPECT_TRUE(shell.window->isVisible());
}

TEST(ShellWindowTest, PanelsAndPagesSwitchByTheRules)
{
    Shell shell;
    ASSERT_TRUE(shell.start());
    TFormVeltranaMain& window = *shell.window;
    // A reference to the live scan state. Setting running by hand below makes the window behave as
    // during a scan without starting one.
    client::ScanState& state = shell.session->controller().state();

    window.ActionMainMenuClick(2);
    EXPECT_EQ(window.selectedMainMenu(), 2);
    EXPECT_EQ(window.description(), u"검사 결과를 확인할 수 있습니다.");

    window.ImageMenu3SetupClick();
    EXPECT_EQ(window.selectedMainMenu(), 3);
    EXPECT_EQ(window.selectedSetupMenu(), 1);
    EXPECT_EQ(window.settingsNotebook()->currentNotebookPage(), 0);

    // Menu pages and notebook pages are ordered differently: menu page 3 opens notebook index 4,
    // the password page, and pages 4 and 5 open indexes 2 and 3.
    const int notebook[] = {0, 1, 4, 2, 3};
    for (int page = 1; page <= 5; ++page) {
        window.ActionSetupMenuClick(page);
        EXPECT_EQ(window.settingsNotebook()->currentNotebookPage(), notebook[page - 1]) << page;
        EXPECT_EQ(window.description(), client::setupPageDescription(page)) << page;
    }
    window.LabelReservationClick();
    EXPECT_EQ(window.selectedSetupMenu(), 4);

    // The processing indicator blocks the settings button and the pages.
    window.ActionSetupMenuClick(1);
    // The window takes this label's visibility as the sign that processing is under way, so
    // showing it is enough to simulate the state.
    shell.jobLabel()->show();
    window.ActionSetupMenuClick(2);
    EXPECT_EQ(window.selectedSetupMenu(), 1);
    // Going back to the scan panel is still allowed while the indicator shows; the settings button
    // after it is not, so the selection stays at 1.
    window.ActionMainMenuClick(1);
    window.ImageMenu3SetupClick();
    EXPECT_EQ(window.selectedMainMenu(), 1);
    shell.jobLabel()->hide();

    // The "NopwdAll" marker keeps the password page shut.
    ASSERT_TRUE(writeFile(shell.settings().paths.programFolder + u"NopwdAll"_s, ""));
    window.ImageMenu3SetupClick();
    window.ActionSetupMenuClick(3);
    EXPECT_EQ(window.selectedSetupMenu(), 1);
    EXPECT_EQ(window.settingsNotebook()->currentNotebookPage(), 0);

    // While a scan runs: the results panel opens, the scan and settings panels do not.
    window.ActionMainMenuClick(2);
    // Set while the results panel is open, so both refused clicks must leave the selection at 2.
    state.running = true;
    window.ActionMainMenuClick(1);
    window.ImageMenu3SetupClick();
    EXPECT_EQ(window.selectedMainMenu(), 2);
    state.running = false;
    window.ActionMainMenuClick(1);
    EXPECT_EQ(window.selectedMainMenu(), 1);
}

TEST(ShellWindowTest, DropsScanOnlyFilesInsideTheScanPanel)
{
    Shell shell;
    ASSERT_TRUE(writeFile(shell.data + u"고객.txt"_s, ansi::fromUnicode(u"이름 홍길동 "_s + kNumber)));
    QDir().mkpath(shell.data + u"folder"_s);
    QFile::link(shell.data + u"고객.txt"_s, shell.data + u"link.txt"_s);
    ASSERT_TRUE(shell.start());
    TFormVeltranaMain& window = *shell.window;
    const QPoint inside = shell.insideScanPanel();

    // A folder alone leaves nothing to scan, so the drop is refused.
    EXPECT_FALSE(window.dropFiles(urls({shell.data + u"folder"_s}), inside));
    // Symbolic links and device files do not count as files here, even though the link points to a
    // regular file.
    EXPECT_FALSE(window.dropFiles(urls({shell.data + u"link.txt"_s, u"/dev/null"_s}), inside));
    EXPECT_FALSE(window.dropFiles(urls({shell.data + u"고객.txt"_s}), QPoint(5, 5)));  // on the menu strip
    window.ActionMainMenuClick(2);
    EXPECT_FALSE(window.dropFiles(urls({shell.data + u"고객.txt"_s}), inside));  // scan panel not shown
    window.ActionMainMenuClick(1);
    // None of the refused drops may have started a scan.
    EXPECT_FALSE(shell.session->controller().state().running);

    // Connected before the drop, so that the signal cannot be missed however quickly the scan
    // ends.
    QSignalSpy finished(window.scanPage(), &ScanPage::scanFinished);
    // A mixed drop is accepted for the sake of its file, and the folder is passed over.
    ASSERT_TRUE(window.dropFiles(urls({shell.data + u"folder"_s, shell.data + u"고객.txt"_s}), inside));
    ASSERT_TRUE(finished.wait(60000)) << shell.shown().toStdString();
    EXPECT_EQ(shell.session->resultList().recordCount(), 1);
}

TEST(ShellWindowTest, ARemoteScanRequestTakesItsListOnlyAfterALoginAndWhenNoScanRuns)
{
    Shell shell;
    ASSERT_TRUE(writeFile(shell.data + u"고객.txt"_s, ansi::fromUnicode(u"이름 홍길동 "_s + kNumber)));
    ASSERT_TRUE(shell.start());
    TFormVeltranaMain& window = *shell.window;
    platform::SharedText block(client::kRemoteScanBlock.toString());
    // Paths are separated by "|". The second file does not exist, which must not keep the first
    // from being scanned.
    const QString list = shell.data + u"고객.txt|"_s + shell.data + u"missing.txt"_s;
    ASSERT_TRUE(block.publish(list));

    // Without a login the request is turned away before its list is taken.
    shell.settings().LoginSucceeded = false;
    window.handleMessage({client::kMessageRemoteScan, 0, 0});
    EXPECT_FALSE(shell.session->controller().state().running);
    EXPECT_EQ(block.current(), list);  // left for a later request

    shell.settings().LoginSucceeded = true;
    QSignalSpy finished(window.scanPage(), &ScanPage::scanFinished);
    window.handleMessage({client::kMessageRemoteScan, 0, 0});
    ASSERT_TRUE(shell.session->controller().state().running) << shell.shown().toStdString();
    EXPECT_EQ(shell.session->controller().state().SearchKind, u"1");
    EXPECT_EQ(block.current(), QString());  // taken

    // A second request while the scan runs leaves its list alone.
    ASSERT_TRUE(block.publish(list));
    // The list is published again first because the accepted request emptied the block; it must
    // still be there after this one.
    window.handleMessage({client::kMessageRemoteScan, 0, 0});
    EXPECT_EQ(block.current(), list);
    ASSERT_TRUE(finished.wait(60000)) << shell.shown().toStdString();
    // One record from two listed paths: the missing file adds none.
    EXPECT_EQ(shell.session->resultList().recordCount(), 1);
}

// Unlike the ordinary remote request, a partner request that arrives during a scan is remembered
// by the session and its list stays in the shared block. With WYVEX_MODE set to "1", the partner
// program must also be running.
TEST(ShellWindowTest, APartnerScanRequestWaitsForARunningScanAndNeedsItsProgramWhenTheSettingsSaySo)
{
    Shell shell;
    ASSERT_TRUE(writeFile(shell.data + u"a.txt"_s, ansi::fromUnicode(kNumber)));
    ASSERT_TRUE(shell.start());
    TFormVeltranaMain& window = *shell.window;
    platform::SharedText block(client::kWyvexRemoteScanBlock.toString());
    // The partner adds a text in braces to the path, and the scan must still start from an entry
    // in this form.
    ASSERT_TRUE(block.publish(shell.data + u"a.txt{F-1}"_s));

    QSignalSpy finished(window.scanPage(), &ScanPage::scanFinished);
    window.handleMessage({client::kMessageWyvexRemoteScan, 0, 0});
    ASSERT_TRUE(shell.session->controller().state().running) << shell.shown().toStdString();
    // One arriving while the scan runs waits for its end.
    window.handleMessage({client::kMessageWyvexRemoteScan, 0, 0});
    EXPECT_TRUE(shell.session->remoteRequestWaiting());
    ASSERT_TRUE(finished.wait(60000)) << shell.shown().toStdString();
    EXPECT_EQ(block.current(), shell.data + u"a.txt{F-1}"_s);  // the partner's list stays

    // The partner program is required but never runs here: the request ends the client.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shell.session->controller().state().running; }, 60000));
    shell.settings().commSource().setValue(u"WYVEX_MODE"_s, u"1"_s);
    window.handleMessage({client::kMessageWyvexRemoteScan, 0, 0});
    // The shown message proves that the request was refused for the absent partner program, and
    // the next check that no scan was started.
    EXPECT_TRUE(shell.shown().contains(u"Wyvex 가 실행중이지 않습니다"_s)) << shell.shown().toStdString();
    EXPECT_FALSE(shell.session->controller().state().running);
}

TEST(ShellWindowTest, AScanWithDetectionsRaisesTheAlertAndItsRecommendedActionKeepsTheFiles)
{
    Shell shell;
    ASSERT_TRUE(writeFile(shell.data + u"고객.txt"_s, ansi::fromUnicode(u"이름 홍길동 "_s + kNumber)));
    ASSERT_TRUE(shell.start());
    TFormVeltranaMain& window = *shell.window;
    QSignalSpy finished(window.scanPage(), &ScanPage::scanFinished);
    window.scanPage()->startScan({shell.data});
    ASSERT_TRUE(finished.wait(60000)) << shell.shown().toStdString();
    // The alert may open a little after the scan's finished signal. The test ends here if it does
    // not, because the pointer is used below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.alert() != nullptr; }, 5000));
    TFormAlert* alert = window.alert();
    EXPECT_EQ(alert->windowTitle(), u"Veltrana - 검사결과");
    EXPECT_TRUE(
        alert->findChild<QLabel*>(u"LabelAlertMsg"_s)->text().contains(u"1개의 파일에서 개인정보를 찾았습니다."));
    // A second alert message while one is open opens no second window.
    window.handleMessage({client::kMessageAlertPop, 0, 3});
    // The pointer is unchanged, so the second message neither replaced the alert nor closed it.
    EXPECT_EQ(window.alert(), alert);

    shell.settings().DefaultAction = u"0"_s;
    // Without a scripted Yes the question would be answered No, and no action would follow.
    shell.prompt.setNextAnswer(true);
    alert->recommendButton()->click();
    // The alert posts the action to the window; the window keeps every listed file.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The action runs after the click has returned, so the rows are polled. The empty
            // check comes first because first() needs a row.
            const auto& rows = shell.session->results().rows();
            return !rows.isEmpty() && rows.first().action == u"암호화";
        },
        30000))
        << shell.shown().toStdString();
    // The recommended action also switches the window to the results panel.
    EXPECT_EQ(window.selectedMainMenu(), 2);
    EXPECT_EQ(window.alert(), nullptr);
}

// close() returns false when the window refuses, so each step checks that value and the last
// recorded text. Processing and a scan of kind "0" refuse outright, while a scan of kind "2" asks
// whether to cancel it.
TEST(ShellWindowTest, ExitConfirmationDuringAScanAndWhileBusy)
{
    Shell shell;
    ASSERT_TRUE(shell.start());
    TFormVeltranaMain& window = *shell.window;
    client::ScanState& state = shell.session->controller().state();

    shell.jobLabel()->show();
    EXPECT_FALSE(window.close());
    EXPECT_EQ(shell.prompt.texts().last(), client::kExitBusyText.toString());
    shell.jobLabel()->hide();

    state.running = true;
    state.SearchKind = u"0"_s;
    EXPECT_FALSE(window.close());
    EXPECT_EQ(shell.prompt.texts().last(), client::kExitForcedScanText.toString());
    state.SearchKind = u"2"_s;
    EXPECT_FALSE(window.close());  // the scripted answer is No
    EXPECT_EQ(shell.prompt.texts().last(), client::kExitCancelScanQuestion.toString());
    EXPECT_TRUE(window.isVisible());
    // Both blocking states must be cleared by now, or the final close would be refused too.
    state.running = false;

    // No tray host here: closing the window ends the program and records its end.
    EXPECT_TRUE(window.close());
    // The end is recorded in the main settings, where the test can read it after the window has
    // closed.
    EXPECT_EQ(shell.settings().main.value(u"Termination"_s), u"1");
}

}  // namespace
}  // namespace vlt::ui

int main(int argc, char** argv)
{
    // Test discovery runs this program without the test environment: never ask for a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // Set only when the caller chose no platform, and before the QApplication is created,
        // because its constructor picks the platform plugin.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Widgets need an application object, so it is created before the tests run and outlives them
    // all. exec() is not called; the tests turn the event loop themselves through processEvents(),
    // the spies and qWaitFor().
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
