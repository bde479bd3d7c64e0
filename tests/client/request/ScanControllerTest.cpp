/*
 * Drives ScanController against a scripted engine, prompt and disk figures and an in-memory
 * registry, so no real scan runs. ActionTestStart refuses with a message, drops the targets
 * silently, or starts a driver thread that polls FakeEngine::getState until the scan ends. The
 * driver's questions are shown on the test's own thread, so a test must run events through
 * finish(), or call stop(), before joining the driver. The last two tests call ThreadDone_Search
 * directly and check the files, log wake-ups and posted messages that completion leaves behind.
 */
#include "vlt/client/request/ScanController.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "vlt/client/foundation/InterfaceTemplates.h"
#include "vlt/client/foundation/OnlineGate.h"
#include "vlt/client/foundation/PendingLog.h"
#include "vlt/client/foundation/UserPrompt.h"
#include "vlt/client/request/ScanCompletion.h"
#include "vlt/client/results/ResultCounters.h"
#include "vlt/client/startup/AppSettings.h"
#include "vlt/core/AnsiCodec.h"
#include "vlt/core/TraceLog.h"
#include "vlt/link/LinkState.h"
#include "vlt/platform/MemoryRegistryStore.h"

namespace vlt::client {
namespace {

// Shows every box through `inner`, and counts the boxes asked for off the application's thread.
class ThreadCheckPrompt final : public UserPrompt
{
public:
    // Only a reference is kept, so the inner prompt must outlive this object; the fixture declares
    // it first for that reason.
    explicit ThreadCheckPrompt(ScriptedPrompt& inner)
        : m_inner(inner)
    {}

    void warning(const QString& caption, const QString& text) override
    {
        check();
        m_inner.warning(caption, text);
    }

    bool question(const QString& caption, const QString& text) override
    {
        check();
        return m_inner.question(caption, text);
    }

    // Atomic because the very calls it counts would come from another thread.
    std::atomic<int> offThread = 0;

private:
    void check()
    {
        // The application object made in main() must exist here, since its thread is the one
        // compared against.
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
            ++offThread;
        }
    }

    ScriptedPrompt& m_inner;
};

// An engine that records its calls and answers states from a script; after a hold it reports
// "all stopped".
class FakeEngine final : public EngineApi
{
public:
    void setEnvironment(const engine::ScanEnvironment& e) override { environment = e; }

    void setPatterns(const QString& line, int mode) override { patterns.append({line, mode}); }

    void setExcludeRules(const QString& rule, int mode) override { rules.append({rule, mode}); }

    // Keeps the request for later checks and ignores the progress sink; the tests read progress
    // from getState alone.
    int launchFire(const engine::LaunchRequest& r, std::shared_ptr<engine::ProgressSink>) override
    {
        launched = r;
        return 1;
    }

    // A hold outranks the script: from the first holdFire() on, each poll answers Stopped.
    // Otherwise one scripted state is used up per poll, and an empty script answers Finished, so a
    // test that sets no states ends at its first poll.
    engine::EngineState getState() override
    {
        const std::lock_guard lock(mutex);
        // Every poll counts, including those answered after a hold or from an empty script, so the
        // number can be compared with the stall limit.
        ++polls;
        if (holds > 0) {
            return engine::EngineState::Stopped;
        }
        if (states.empty()) {
            return engine::EngineState::Finished;
        }
        const int state = states.front();
        states.pop_front();
        return static_cast<engine::EngineState>(state);
    }

    // Sleeps for the full timeout and never wakes early, so a driver given a 1 ms interval leaves
    // the test time to act between polls.
    void waitForEnd(std::chrono::milliseconds timeout) override { std::this_thread::sleep_for(timeout); }

    void holdFire() override
    {
        const std::lock_guard lock(mutex);
        ++holds;
    }

    void lockFire() override { ++locks; }

    bool getFind() override { return find; }

    void countFolder(const QStringList&) override {}

    int getCountState() override { return 1; }

    // Guards states, polls and holds while the driver runs. The remaining fields have no lock:
    // tests set them before the start or read them after joinDriver(), and new tests must do the
    // same.
    std::mutex mutex;
    std::deque<int> states;
    int polls = 0;
    int holds = 0;
    int locks = 0;
    bool find = false;
    engine::ScanEnvironment environment;
    engine::LaunchRequest launched;
    QList<std::pair<QString, int>> patterns;
    QList<std::pair<QString, int>> rules;
};

// Test bodies are classes derived from this one, and C++ does not let them reach protected members
// through a ScanControllerTest reference, as the arrange functions do. The members are therefore
// public.
class ScanControllerTest : public ::testing::Test
{
public:  // the case tables reach in
    ScanControllerTest()
    {
        const QString base = m_dir.path() + u'/';
        AppPaths& p = m_settings.paths;
        p.programFolder = base + QStringLiteral("prog/");
        p.resultLogFolder = base + QStringLiteral("log/");
        p.extractFolder = base + QStringLiteral("work/Extract/");
        p.exportFolder = base + QStringLiteral("work/Export/");
        p.commonDataFolder = base + QStringLiteral("common/");
        p.workRoot = base + QStringLiteral("work/");
        p.logRoot = base;
        p.lastLogFile = p.resultLogFolder + QStringLiteral("LastLog.txt");
        p.resultListFile = p.resultLogFolder + QStringLiteral("LIST202612.list");
        for (const QString& folder : {p.resultLogFolder, p.extractFolder}) {
            QDir().mkpath(folder);
        }
        m_settings.AppTitle = QStringLiteral("T");
        // This folder serves two tests: it must turn up among the engine's exclude rules, and a
        // file inside it must be dropped at the start.
        m_settings.ExcludeTarget = QStringLiteral("/home/u/private/");
        // With this switch on, windowsFolder joins the exclude rules; here that is /usr/.
        m_settings.ExlucdeCheckSystem = true;
        p.windowsFolder = QStringLiteral("/usr/");
        m_templates = InterfaceTemplates::load(QStringLiteral(VLT_DEPLOY_DIR "/Interface.txt")).value();
    }

    // The options start with the polling interval and the number of negative polls tolerated
    // before the stall question. The default of 0 ms and 120 runs as fast as it can and asks on
    // poll 121.
    std::unique_ptr<ScanController> controller(ThreadMultiTest::Options options = {
                                                   std::chrono::milliseconds(0), 120, {}})
    {
        ScanServices services{m_settings, m_templates, m_registry, m_engine, m_boxes, m_trace};
        // The figures are read when the check runs, so a test can change m_disk after the
        // controller has been built.
        services.diskSpace = [this](const QString&) {
            return m_disk;
        };
        services.driverOptions = std::move(options);
        auto made = std::make_unique<ScanController>(std::move(services));
        // Two pattern lines that must reach the engine with different modes: the first with 0, the
        // second with 1.
        made->setPatternLines(QStringLiteral("1;1011;a;n;c;\r\n4;4011;b;m;d;\r\n"));
        // At least one switch must be on, or the start is refused; tests change this through
        // state() afterwards.
        made->state().checked = ScanSwitches{true, false, false};
        // The flag is what finish() waits for. It is atomic because it passes from the driver's
        // side to the waiting test.
        made->setDriverEnd([this] { m_driverEnded = true; });
        return made;
    }

    // Runs this thread's events, as the window's loop would, until the driver has ended.
    void finish(ScanController& scan)
    {
        // Joining straight away could deadlock: the driver may be waiting for an answer that only
        // this thread's event loop can give. Call this only after a start returned Started,
        // because nothing else ends the loop.
        while (!m_driverEnded) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Cleared so that a further scan in the same test is waited for afresh.
        m_driverEnded = false;
        scan.joinDriver();
    }

    QTemporaryDir m_dir;
    AppSettings m_settings;
    InterfaceTemplates m_templates;
    platform::MemoryRegistryStore m_registry;
    FakeEngine m_engine;
    ScriptedPrompt m_prompt;
    // The controller gets this wrapper, while tests script answers and read texts on m_prompt
    // behind it. m_prompt must stay declared first.
    ThreadCheckPrompt m_boxes{m_prompt};
    std::atomic<bool> m_driverEnded = false;
    TraceLog m_trace{m_dir.path() + u'/'};
    // The disk check reads the pair as a share of the whole: {5, 100} is 5%, and the default is
    // 50%.
    std::pair<qint64, qint64> m_disk{50, 100};
};

TEST_F(ScanControllerTest, StartHandsEnvironmentPatternsAndRulesToTheEngine)
{
    auto scan = controller();
    ASSERT_EQ(scan->ActionTestStart({QStringLiteral("/data/")}), StartOutcome::Started);
    finish(*scan);
    ASSERT_EQ(m_engine.patterns.size(), 2);
    EXPECT_EQ(m_engine.patterns[0].second, 0);
    EXPECT_EQ(m_engine.patterns[1].second, 1);
    // The fatal check protects the indexes 6 and 7 used below; a shorter list would be read past
    // its end.
    ASSERT_GE(m_engine.rules.size(), 8);
    EXPECT_EQ(m_engine.rules[0], std::make_pair(m_settings.paths.programFolder, 0));
    // The user's excluded folder comes after six other rules, followed by the system folder.
    EXPECT_EQ(m_engine.rules[6].first, u"/home/u/private/");
    EXPECT_EQ(m_engine.rules[7].first, u"/usr/");
    EXPECT_EQ(m_engine.environment.logFolder, m_settings.paths.resultLogFolder);
    EXPECT_EQ(m_engine.launched.targets, QStringList{QStringLiteral("/data/")});
    // An ordinary scan's id starts with N, a real-time one's with R.
    EXPECT_TRUE(m_engine.launched.searchId.startsWith(u'N'));
    // A scan that runs to its end calls lockFire once; a cancelled or stopped one does not call
    // it.
    EXPECT_EQ(m_engine.locks, 1);
    EXPECT_EQ(m_registry.readValue(platform::RootKey::CurrentUser,
                                   QStringLiteral("Software\\Korvanta\\Common\\mtiff"),
                                   QStringLiteral("count")),
              u"0");
}

TEST_F(ScanControllerTest, RefusalsShowTheirMessage)
{
    struct Case
    {
        const char* name;
        // The table is built before any controller exists, so each case receives the fixture and
        // the controller as arguments instead of capturing them.
        std::function<void(ScanControllerTest&, ScanController&)> arrange;
        QString message;
    };

    const Case cases[] = {
        {"LowDisk",
         [](ScanControllerTest& t, ScanController&) {
             // 5 of 100 is 5%, below the required 10%, and both numbers appear in the message.
             t.m_disk = {5, 100};
             t.m_settings.CheckDiskRatio = 10;
         },
         QStringLiteral("현재 저장공간이 5%입니다(기준 10%). 검사를 진행할 수 없습니다")},
        {"NoSwitch",
         [](ScanControllerTest&, ScanController& c) {
             c.state().checked = ScanSwitches{false, false, false};
         },
         QStringLiteral("검사 대상을 선택해 주십시오.(문서 검사, 이미지 검사, 압축파일 검사)")},
        {"NoSearchDateTemplate",
         [](ScanControllerTest& t, ScanController&) {
             // The replacement text holds a SendSearchLog block and nothing else, so the template
             // the start needs cannot be found.
             t.m_templates = InterfaceTemplates(QStringLiteral("[SendSearchLog]<a/>[SendSearchLog]"));
         },
         QStringLiteral("인터페이스 정보를 가져오지 못했습니다.(5)")},
    };
    // The last case overwrites m_templates, so each pass puts this copy back. CheckDiskRatio is
    // not put back: it stays at 10 after the first case, which the restored 50% passes.
    const InterfaceTemplates installed = m_templates;
    for (const Case& c : cases) {
        // The prompt is assigned in place, since m_boxes refers to this very object.
        m_prompt = ScriptedPrompt();
        m_disk = {50, 100};
        m_templates = installed;
        auto scan = controller();
        // Runs after the controller is built, which works because the controller reads the
        // settings, templates and disk figures at the start and not at construction.
        c.arrange(*this, *scan);
        EXPECT_EQ(scan->ActionTestStart({QStringLiteral("/data/")}), StartOutcome::Refused) << c.name;
        EXPECT_EQ(m_prompt.texts(), QStringList{c.message}) << c.name;
        // No driver was started, so there is nothing to finish or join.
        EXPECT_FALSE(scan->state().running) << c.name;
    }
}

TEST_F(ScanControllerTest, ForcedAndRealtimeScansSkipTheDiskCheckAndFileListsAreDroppedSilently)
{
    m_disk = {1, 100};
    auto scan = controller();
    scan->state().SearchKind = QStringLiteral("1");
    // The only target lies under the excluded folder. The outcome is Dropped and not Refused, and
    // no box appears.
    EXPECT_EQ(scan->ActionTestStart({QStringLiteral("/home/u/private/a.txt")}), StartOutcome::Dropped);
    EXPECT_TRUE(m_prompt.shown().isEmpty());
    // The same controller can start at once after a drop; the neighbouring path is outside the
    // excluded folder.
    EXPECT_EQ(scan->ActionTestStart({QStringLiteral("/home/u/a.txt")}), StartOutcome::Started);
    finish(*scan);
    EXPECT_TRUE(m_engine.launched.searchId.startsWith(u'R'));
}

TEST_F(ScanControllerTest, CancelHoldsEveryPollAndSkipsTheClose)
{
    // Three polls answer 0, which keeps the driver going while cancel() is called.
    m_engine.states = {0, 0, 0};
    auto scan = controller({std::chrono::milliseconds(1), 120, {}});
    ASSERT_EQ(scan->ActionTestStart({QStringLiteral("/data/")}), StartOutcome::Started);
    scan->cancel();
    finish(*scan);
    // How often the driver polls after the cancel depends on timing, so only a lower bound is
    // checked.
    EXPECT_GE(m_engine.holds, 1);
    EXPECT_EQ(m_engine.locks, 0);
    EXPECT_FALSE(scan->state().found);
}

TEST_F(ScanControllerTest, ForcedScansCannotBeCancelled)
{
    // Five polls of 0, after which the empty script reports Finished: the scan ends by itself, not
    // through the cancel.
    m_engine.states = std::deque<int>(5, 0);
    auto scan = controller({std::chrono::milliseconds(1), 120, {}});
    scan->state().SearchKind = QStringLiteral("0");
    ASSERT_EQ(scan->ActionTestStart({QStringLiteral("/data/")}), StartOutcome::Started);
    scan->cancel();
    finish(*scan);
    EXPECT_EQ(m_prompt.texts(),
              QStringList{QStringLiteral("강제검사를 수행중입니다. 검사가 완료될때까지 취소할 수 없습니다.")});
    // The refused cancel leaves the scan to end normally, so the engine is closed as usual.
    EXPECT_EQ(m_engine.locks, 1);
}

TEST_F(ScanControllerTest, AStalledLaunchAsksAfter121NegativePolls)
{
    // More states than the 242 polls needed; a script that ran out would answer Finished and end
    // the loop without the second question.
    m_engine.states = std::deque<int>(300, -1);
    // Answers are used in order: "no" restarts the count of negative polls, so the second question
    // comes after another 121, and "yes" then ends the wait.
    m_prompt.setNextAnswer(false);
    m_prompt.setNextAnswer(true);
    auto scan = controller();
    // Set before the start, because the driver reads it without a lock. It is the source of the
    // found flag checked at the end.
    m_engine.find = true;
    ASSERT_EQ(scan->ActionTestStart({QStringLiteral("/data/")}), StartOutcome::Started);
    finish(*scan);
    ASSERT_EQ(m_prompt.shown().size(), 2);
    EXPECT_EQ(m_prompt.shown()[0].text, kStallQuestion);
    EXPECT_EQ(m_engine.polls, 242);   // asked on the 121st and the 242nd negative poll
    EXPECT_EQ(m_boxes.offThread, 0);  // the driver's questions are shown on the window's thread
    EXPECT_EQ(m_engine.locks, 1);     // "yes" ends the loop as finished
    EXPECT_TRUE(scan->state().found);
}

TEST_F(ScanControllerTest, TargetsReachTheEngineAsTheyAreNamed)
{
    auto scan = controller();
    // The names contain a bar and a line break, characters that would split them if the targets
    // were joined into one text on the way to the engine.
    const QStringList targets = {QStringLiteral("/data/a|b/"), QStringLiteral("/data/c\r\nd.txt")};
    ASSERT_EQ(scan->ActionTestStart(targets), StartOutcome::Started);
    finish(*scan);
    EXPECT_EQ(m_engine.launched.targets, targets);
}

TEST_F(ScanControllerTest, StopEndsEvenAForcedScanAndDropsAWaitingQuestion)
{
    // Far more states than will be polled, so only the stop can end this scan.
    m_engine.states = std::deque<int>(100000, -1);
    // With a limit of 2, the third negative poll raises the question.
    auto scan = controller({std::chrono::milliseconds(1), 2, {}});
    scan->state().SearchKind = QStringLiteral("0");
    ASSERT_EQ(scan->ActionTestStart({QStringLiteral("/data/")}), StartOutcome::Started);
    // Nobody runs this thread's events: the stall question waits until the stop drops it.
    const auto polls = [this] {
        const std::lock_guard lock(m_engine.mutex);
        return m_engine.polls;
    };
    while (polls() < 3) {  // the third negative poll asks
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Unlike cancel(), stop() also works on a forced scan. finish() must not be used here: it
    // would run the events and show the waiting question, while the stop has to release the driver
    // without an answer.
    scan->stop();
    scan->joinDriver();
    EXPECT_GE(m_engine.holds, 1);
    EXPECT_EQ(m_engine.locks, 0);
    EXPECT_TRUE(m_prompt.shown().isEmpty());
}

TEST_F(ScanControllerTest, CompletionWritesTheLastScanAndRecountsOnlyWhenItShould)
{
    const OnlineGate gate(true);
    const PendingLog pending(gate, m_settings.paths.resultLogFolder + QStringLiteral("SEND202612.send"));
    ResultListDocument list;
    link::LinkState link;
    CompletionServices services{m_settings, m_templates, gate, pending, m_prompt, m_trace, list, link};
    // A fixed clock makes the stamps predictable: the same moment appears as "2026-12-16,
    // 10:00:01" in the last-scan text and as 20261216100001 in the record.
    services.clock = [] {
        return QDateTime(QDate(2026, 12, 16), QTime(10, 0, 1));
    };
    ScanState state;
    state.running = true;

    state.SearchKind = QStringLiteral("1");  // a real-time scan that found nothing
    CompletionReport report = ThreadDone_Search(state, services, true);
    EXPECT_TRUE(report.ran);
    EXPECT_FALSE(QFile::exists(m_settings.paths.lastLogFile));
    EXPECT_FALSE(QFile::exists(pending.filePath()));
    // Completion puts the kind back to 2, so a real-time or forced kind does not stick to the next
    // scan.
    EXPECT_EQ(state.SearchKind, u"2");
    EXPECT_FALSE(state.running);

    // running is still false from the first completion, and the second one goes through all the
    // same. Kind 5 is sent as SEARCHTYPE 2.
    state.SearchKind = QStringLiteral("5");
    state.SearchID = QStringLiteral("N1");
    report = ThreadDone_Search(state, services, true);
    EXPECT_EQ(report.lastScanText, u"2026-12-16, 10:00:01");
    EXPECT_EQ(ReadLastLog(m_settings.paths.lastLogFile), u"2026-12-16, 10:00:01");
    QFile sent(pending.filePath());
    ASSERT_TRUE(sent.open(QIODevice::ReadOnly));
    const QByteArray line = sent.readAll();
    EXPECT_TRUE(line.contains("<SEARCHTYPE>2</SEARCHTYPE>"));
    EXPECT_TRUE(line.contains("<ENDDATETIME>20261216100001</ENDDATETIME>"));
    // One line break means one record: the real-time scan before it added none.
    EXPECT_EQ(line.count('\n'), 1);
    // The list file is written even when it has no rows.
    EXPECT_TRUE(QFile::exists(m_settings.paths.resultListFile));
    EXPECT_EQ(report.resultRows, 0);

    // With the last argument false, completion does not run, whatever the state holds.
    EXPECT_FALSE(ThreadDone_Search(state, services, false).ran);
}

TEST_F(ScanControllerTest, CompletionReportsTheUserWakesTheLogSenderAndRepeatsAWaitingRequest)
{
    using namespace Qt::StringLiterals;
    const OnlineGate gate(true);
    const PendingLog pending(gate, m_settings.paths.resultLogFolder + QStringLiteral("SEND202612.send"));
    ResultListDocument list;
    link::LinkState link;
    CompletionServices services{m_settings, m_templates, gate, pending, m_prompt, m_trace, list, link};
    // The department name contains angle brackets, which must arrive escaped or they would break
    // the record's markup.
    services.user = {u"C01"_s, u"kim"_s, u"김민수"_s, u"D-7"_s, u"개발 <1>팀"_s, u"1"_s};
    QList<bool> wakes;
    services.logModule = [&wakes](bool notify) {
        wakes.append(notify);
        return true;
    };
    QList<quint32> posted;
    services.postMessage = [&posted](quint32 message) {
        posted.append(message);
    };
    bool waiting = true;
    // Completion gets a pointer to the flag, so it can clear it once the request has been posted
    // again.
    services.remoteRequestWaiting = &waiting;

    ScanState state;
    state.running = true;
    state.SearchKind = QStringLiteral("2");
    ASSERT_TRUE(ThreadDone_Search(state, services, true).ran);
    QFile sent(pending.filePath());
    ASSERT_TRUE(sent.open(QIODevice::ReadOnly));
    // The record is stored in the ANSI code page, so it is decoded before the Korean fields are
    // compared.
    const QString line = vlt::ansi::toUnicode(sent.readAll());
    for (const QString& field : {u"<COMPANYID>C01</COMPANYID>"_s,
                                 u"<DEPTCODE>D-7</DEPTCODE>"_s,
                                 u"<DEPTNAME>개발 &lt;1&gt;팀</DEPTNAME>"_s,
                                 u"<USERID>kim</USERID>"_s,
                                 u"<USERNAME>김민수</USERNAME>"_s,
                                 u"<USERTYPE>1</USERTYPE>"_s}) {
        EXPECT_TRUE(line.contains(field)) << field.toStdString();
    }
    EXPECT_EQ(wakes, QList<bool>{true});
    EXPECT_EQ(posted, QList<quint32>{8625});
    EXPECT_FALSE(waiting);

    // Nothing waited: nothing is posted; the sender is woken for the new record all the same.
    state.running = true;
    ASSERT_TRUE(ThreadDone_Search(state, services, true).ran);
    EXPECT_EQ(posted, QList<quint32>{8625});
    EXPECT_EQ(wakes, (QList<bool>{true, true}));

    // Without the record's template completion ends early: no wake, and a waiting request stays.
    m_templates = InterfaceTemplates(QStringLiteral("[SendSearchLog]<a/>[SendSearchLog]"));
    waiting = true;
    state.running = true;
    EXPECT_FALSE(ThreadDone_Search(state, services, true).ran);
    EXPECT_EQ(wakes.size(), 2);
    EXPECT_EQ(posted.size(), 1);
    EXPECT_TRUE(waiting);
}

}  // namespace
}  // namespace vlt::client

// The application object has to exist before the first test and outlive the last one, since both
// the event loop in finish() and the thread check in ThreadCheckPrompt depend on it.
int main(int argc, char** argv)
{
    // The driver shows its questions on this thread's event loop.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
