// The switching rules, drops, alert and exit decisions of the main window, without a window.

#include "vlt/client/window/ShellRules.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "vlt/client/startup/AppSettings.h"
#include "vlt/client/startup/SettingsKeys.h"

namespace vlt::client {
namespace {

using namespace Qt::StringLiterals;

TEST(ShellRulesTest, PanelsAndPagesOpenOnlyWhenNothingBlocksThem)
{
    // The first three flags go into the ShellState. The five after them are the expected answers,
    // so a new rule needs a column here and a check in the loop.
    struct Case
    {
        bool running;
        bool processing;
        bool nopwd;
        bool scan, results, settings, page1, page3;
    };

    const Case cases[] = {
        {false, false, false, true, true, true, true, true},
        {true, false, false, false, true, false, true, true},   // a scan blocks scan and settings panels
        {false, true, false, true, true, false, false, false},  // the indicator blocks settings and pages
        {false, false, true, true, true, true, true, false},    // NopwdAll: never the password page
    };
    for (const Case& c : cases) {
        // The flags are given by position, so their order must match that of ShellState's members.
        // Two swapped bools would still compile and would test another rule.
        const ShellState state{c.running, c.processing, c.nopwd};
        // Gives the index of the table row for failure messages. It works because c is a reference
        // into the array; a copy would have an unrelated address.
        const auto row = &c - cases;
        EXPECT_EQ(mayOpenMainPanel(1, state), c.scan) << row;
        EXPECT_EQ(mayOpenMainPanel(2, state), c.results) << row;
        EXPECT_EQ(mayOpenMainPanel(3, state), c.settings) << row;
        EXPECT_EQ(mayOpenSettings(state), c.settings) << row;
        EXPECT_EQ(mayOpenSetupPage(1, state), c.page1) << row;
        EXPECT_EQ(mayOpenSetupPage(3, state), c.page3) << row;
    }
    // Numbers past the last panel or page are refused even in the default state.
    EXPECT_FALSE(mayOpenMainPanel(4, ShellState{}));
    EXPECT_FALSE(mayOpenSetupPage(6, ShellState{}));
}

TEST(ShellRulesTest, SetupPagesMapToNotebookPagesWithTheirLines)
{
    // Setup page numbers and notebook positions differ from the third page on: page 3 sits at
    // index 4, page 4 at 2 and page 5 at 3. The array is read with page - 1, since setup pages
    // count from 1.
    const int notebook[] = {0, 1, 4, 2, 3};
    for (int page = 1; page <= 5; ++page) {
        EXPECT_EQ(notebookIndexOfSetupPage(page), notebook[page - 1]) << page;
        EXPECT_FALSE(setupPageDescription(page).isEmpty()) << page;
    }
    // -1 is the answer for a number that is no setup page, so a caller must check it before using
    // it as an index.
    EXPECT_EQ(notebookIndexOfSetupPage(0), -1);
    EXPECT_EQ(setupPageDescription(3), u"사용자 비밀번호를 변경할 수 있습니다.");
    EXPECT_EQ(mainPanelDescription(2), u"검사 결과를 확인할 수 있습니다.");
    // The settings panel shows the same line as its first setup page; changing one text alone
    // breaks this.
    EXPECT_EQ(mainPanelDescription(3), setupPageDescription(1));
}

TEST(ShellRulesTest, DropsKeepOnlyReadableRegularFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString base = dir.path() + u'/';
    // A failed ASSERT inside the lambda leaves only the lambda, not the test. The file is flushed
    // and closed when QFile goes out of scope, before the rules look at it.
    const auto make = [](const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    };
    make(base + u"보고서.txt"_s);
    make(base + u"second.txt"_s);
    make(base + u"locked.txt"_s);
    // With write permission alone, the file is still regular and still exists, so only the missing
    // read permission can keep it out.
    ASSERT_TRUE(QFile::setPermissions(base + u"locked.txt"_s, QFileDevice::WriteOwner));
    ASSERT_TRUE(QDir().mkpath(base + u"folder"_s));
    // The link's target is a readable regular file that is accepted when dropped itself, so an
    // empty answer for the link comes from its being a link.
    ASSERT_TRUE(QFile::link(base + u"second.txt"_s, base + u"link.txt"_s));

    struct Case
    {
        QStringList dropped;
        QString expected;
    };

    // Accepted paths are joined by CR LF with none after the last one, and keep the order of the
    // drop. In the last row the folder between two files leaves no empty line behind. QString()
    // compares equal to any empty string, so these rows do not tell null from empty.
    const Case cases[] = {
        {{base + u"보고서.txt"_s}, base + u"보고서.txt"_s},
        {{base + u"folder"_s}, QString()},
        {{base + u"link.txt"_s}, QString()},
        {{u"/dev/null"_s}, QString()},
        {{base + u"gone.txt"_s, QString()}, QString()},
        {{base + u"보고서.txt"_s, base + u"folder"_s, base + u"second.txt"_s},
         base + u"보고서.txt\r\n"_s + base + u"second.txt"_s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(droppedScanList(c.dropped), c.expected) << c.dropped.join(u',').toStdString();
    }
    if (geteuid() != 0) {  // root reads every file
        EXPECT_TRUE(droppedScanList({base + u"locked.txt"_s}).isEmpty());
    }
}

TEST(ShellRulesTest, AlertTextsAndQuestion)
{
    EXPECT_EQ(alertText(u"Veltrana"_s, 3),
              u"Veltrana가 3개의 파일에서 개인정보를 찾았습니다.\r\n\r\n 검사 결과를 확인하여 주십시오.");
    // The given name reaches the title only when the flag is true; with false the title has the
    // fixed product name.
    EXPECT_EQ(alertTitle(u"Partner"_s, true), u"Partner - 검사결과");
    EXPECT_EQ(alertTitle(u"Partner"_s, false), u"Veltrana - 검사결과");
    EXPECT_EQ(recommendedActionQuestion(u"0"_s), u"검색된 모든 파일이 암호화 됩니다. 권장조치를 적용하시겠습니까?");
    EXPECT_EQ(recommendedActionQuestion(u"1"_s), u"검색된 모든 파일이 삭제 됩니다. 권장조치를 적용하시겠습니까?");
    // A code other than the two above leaves the place of the action word blank, hence the two
    // spaces in a row.
    EXPECT_EQ(recommendedActionQuestion(u"7"_s), u"검색된 모든 파일이  됩니다. 권장조치를 적용하시겠습니까?");
}

TEST(ShellRulesTest, AlertFadesAfterTenTicksAndClosesBelowFifty)
{
    AlertFade fade;
    // The alert stays fully opaque for eleven calls; the twelfth is the first to lower the
    // opacity.
    for (int tick = 1; tick <= 11; ++tick) {
        EXPECT_FALSE(fade.tick()) << tick;
        EXPECT_EQ(fade.opacity(), 255) << tick;
    }
    // Each fading tick takes 30 off: 255 - 30 = 225, and after six ticks 255 - 180 = 75, still not
    // below 50.
    const int expected[] = {225, 195, 165, 135, 105, 75};
    for (const int opacity : expected) {
        EXPECT_FALSE(fade.tick());
        EXPECT_EQ(fade.opacity(), opacity);
    }
    EXPECT_TRUE(fade.tick());  // 45 is below 50: the seventh fading tick closes
}

TEST(ShellRulesTest, MouseOverTheAlertRestoresItAndRestartsTheCount)
{
    AlertFade fade;
    // Eleven opaque ticks and three fading ones bring the opacity to 255 - 3 * 30 = 165, so there
    // is something for the mouse to restore.
    for (int tick = 0; tick < 14; ++tick) {
        ASSERT_FALSE(fade.tick());
    }
    ASSERT_LT(fade.opacity(), 255);
    fade.mouseEnter();
    EXPECT_EQ(fade.opacity(), 255);
    EXPECT_EQ(fade.ticks(), 0);
    // Eleven more opaque ticks prove that the count started over. Had only the opacity been
    // restored, the first tick here would already give 225.
    for (int tick = 0; tick < 11; ++tick) {
        EXPECT_FALSE(fade.tick());
    }
    EXPECT_EQ(fade.opacity(), 255);
}

TEST(ShellRulesTest, RecommendWaitShowsOnceAndGivesUpAfterSixtyRounds)
{
    // Nothing is pending in the first round, so the wait goes straight on without showing its
    // notice.
    RecommendWait drained;
    EXPECT_EQ(drained.round(false), RecommendWait::Step::Proceed);

    RecommendWait wait;
    EXPECT_EQ(wait.round(true), RecommendWait::Step::ShowWait);
    // Round 1 showed the notice, so rounds 2 to 60 only wait. Round 61 is the first to give up,
    // and only because work is still pending then.
    for (int round = 2; round <= 60; ++round) {
        ASSERT_EQ(wait.round(true), RecommendWait::Step::Wait) << round;
    }
    EXPECT_EQ(wait.round(true), RecommendWait::Step::GiveUp);

    RecommendWait late;
    for (int round = 0; round < 30; ++round) {
        (void)late.round(true);
    }
    EXPECT_EQ(late.round(false), RecommendWait::Step::Proceed);
}

// The rows fix which fact wins when several hold: closing without questions beats a forced scan,
// and a forced scan refuses even when the user agrees to cancel. The cancel answer decides only
// for an ordinary running scan, where false refuses and true shuts down.
TEST(ShellRulesTest, ExitConfirmationDecisions)
{
    struct Case
    {
        ExitFacts facts;
        bool cancelAnswer;
        ExitVerdict verdict;
        QString message;
    };

    const Case cases[] = {
        {{.closeWithoutQuestions = true, .scanRunning = true, .forcedScan = true}, false, ExitVerdict::Shutdown, {}},
        {{.scanRunning = true, .forcedScan = true}, true, ExitVerdict::Refuse, kExitForcedScanText.toString()},
        {{.scanRunning = true}, false, ExitVerdict::Refuse, {}},
        {{.scanRunning = true}, true, ExitVerdict::Shutdown, {}},
        {{.scanRunning = true, .forcedTermination = true}, true, ExitVerdict::ShutdownAfterCheck, {}},
        {{.processingVisible = true, .loggedIn = true}, false, ExitVerdict::Refuse, kExitBusyText.toString()},
        {{.loggedIn = true, .windowVisible = true}, false, ExitVerdict::HideToTray, {}},
        {{.loggedIn = true}, false, ExitVerdict::Shutdown, {}},
        {{.loggedIn = true, .forcedTermination = true}, false, ExitVerdict::ShutdownAfterCheck, {}},
        {{.loggedIn = false, .windowVisible = true}, false, ExitVerdict::CloseQuietly, {}},
        {{.loggedIn = true, .shutdownFlag = true, .windowVisible = true}, false, ExitVerdict::Shutdown, {}},
    };
    for (const Case& c : cases) {
        // A fresh message for each row, so that a text left by an earlier row cannot pass for this
        // one's. Rows with {} expect it to stay empty.
        QString message;
        EXPECT_EQ(decideExit(c.facts, c.cancelAnswer, &message), c.verdict) << &c - cases;
        EXPECT_EQ(message, c.message) << &c - cases;
    }
}

TEST(ShellRulesTest, PartnerTrayRegistrationIsBounded)
{
    PartnerTrayRetry accepted;
    EXPECT_EQ(accepted.attempt(0), PartnerTrayRetry::Step::TryAgain);
    EXPECT_EQ(accepted.attempt(2), PartnerTrayRetry::Step::Registered);

    PartnerTrayRetry refused;
    // Runs kAttempts - 1 times, so that the call after it is the last one allowed. There a refusal
    // no longer asks for another try but falls back to the own icon.
    for (int attempt = 1; attempt < PartnerTrayRetry::kAttempts; ++attempt) {
        ASSERT_EQ(refused.attempt(0), PartnerTrayRetry::Step::TryAgain);
    }
    EXPECT_EQ(refused.attempt(-1), PartnerTrayRetry::Step::UseOwnIcon);
}

TEST(ShellRulesTest, HelpLinksByEdition)
{
    AppSettings server;
    server.EditionCode = Edition::ServerLinked;
    server.CommSettingsLoaded = true;
    // The document has to be assigned before the lines below reach through it with ->.
    server.server = SettingsDocument();
    server.server->setValue(keys::ServerHost1, u"vlt.corp.test"_s);
    server.server->setValue(keys::ServerPort, u"8443"_s);
    EXPECT_EQ(faqAddress(server), u"https://vlt.corp.test:8443/faq.jsp");

    AppSettings standalone;
    standalone.EditionCode = Edition::StandAlone;
    // With no address configured only the scheme is checked, so the built-in address may change
    // without breaking the test.
    EXPECT_TRUE(faqAddress(standalone).startsWith(u"https://"));
    standalone.main.setValue(u"MakerFaqUrl"_s, u"https://help.test/faq"_s);
    standalone.main.setValue(u"MakerProductUrl"_s, u"https://help.test/product"_s);
    EXPECT_EQ(faqAddress(standalone), u"https://help.test/faq");
    EXPECT_EQ(productAddress(standalone), u"https://help.test/product");
}

}  // namespace
}  // namespace vlt::client
