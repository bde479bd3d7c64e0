/*
 * Runs the real engine over temporary folders with fake workers, and checks which files the walk
 * picks, what progress is reported and how a launch ends. A test builds files, sets what the
 * workers do, launches, waits for the state it needs and then compares the recorded items, slot
 * texts and statistics. Launches run on other threads, so results are read after polling and not
 * straight after the call. Tests that launch the same engine again lock it in between, which takes
 * it from its end state back to idle.
 */
#include <algorithm>
#include <atomic>
#include <map>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "EngineFakes.h"

namespace vlt::engine {
namespace {

using test::FakeFactory;
using test::RecordingSlots;
using test::TempTree;
using test::waitUntil;

// Positions among the eighteen progress slots: the two running totals and the path of the last
// detection.
constexpr int kFilesProcessed = 0;
constexpr int kFilesTested = 1;
constexpr int kDetected = 17;

class SearchEngineTest : public ::testing::Test
{
protected:
    // The limits are fixed when the engine is built, so derived fixtures pass theirs through here.
    explicit SearchEngineTest(EngineLimits limits = {})
        : engine(limits)
    {
        engine.setWorkerFactory(&factory);
    }

    LaunchRequest request(const QStringList& targets) const
    {
        // The switches keep their defaults, which leave documents, images and archives on.
        LaunchRequest r;
        r.targets = targets;
        return r;
    }

    // Launches and waits for the end state; returns it.
    EngineState runToEnd(const LaunchRequest& r)
    {
        EXPECT_EQ(engine.launch(r, progress.sink()), LaunchStart::Started);
        EngineState state = EngineState::Running;
        EXPECT_TRUE(waitUntil([&] {
            // The state that ended the wait is kept and returned, so caller and wait agree on one
            // reading. After a timeout this is the last state seen, and the expectation has
            // already failed.
            state = engine.state();
            return hasEnded(state);
        }));
        return state;
    }

    TempTree tree;
    FakeFactory factory;
    RecordingSlots progress;
    // Declared last so that it is destroyed first, while the factory, the slots and the tree it
    // works with still exist.
    SearchEngine engine;
};

TEST_F(SearchEngineTest, WalkKeepsCandidatesAndLeavesOutRulesOwnFilesAndLoops)
{
    tree.file(QStringLiteral("docs/a.txt"));
    tree.file(QStringLiteral("docs/b.CSV"));  // extension rule
    tree.file(QStringLiteral("img/c.jpg"));
    tree.file(QStringLiteral("arc/d.zip"));
    tree.file(QStringLiteral("other/e.bin"));    // seen, no candidate
    tree.file(QStringLiteral("skip/f.txt"));     // folder rule
    tree.file(QStringLiteral(".hidden/g.txt"));  // hidden
    tree.file(QStringLiteral("logs/h.txt"));     // the environment's log folder
    tree.file(QStringLiteral("program/i.txt"));  // an own path added by the program
    // This link leads back to the root. A walk that followed it would meet the same files again
    // below docs/loop and count them twice.
    ASSERT_TRUE(tree.link(tree.path(), QStringLiteral("docs/loop")));
    ASSERT_TRUE(tree.link(tree.path(QStringLiteral("logs")), QStringLiteral("logs-link")));
    ScanEnvironment environment;
    // The log folder is named through a link and with a trailing slash, while the walk meets it as
    // "logs". Comparing the texts alone would miss it and let h.txt through.
    environment.logFolder = tree.path(QStringLiteral("logs-link/"));
    engine.setEnvironment(environment);
    // The ".." must be resolved as well before this can match the "program" folder.
    engine.addOwnPath(tree.path(QStringLiteral("docs/../program")));
    engine.addExclusionRule(tree.path(QStringLiteral("skip")), 0);
    engine.addExclusionRule(QStringLiteral("*.csv"), 1);

    EXPECT_EQ(runToEnd(request({tree.path()})), EngineState::Finished);
    EXPECT_EQ(factory.names(),
              (QStringList{QStringLiteral("a.txt"), QStringLiteral("c.jpg"), QStringLiteral("d.zip")}));
    for (const test::SeenItem& item : factory.items()) {
        const QString name = QFileInfo(item.path).fileName();
        EXPECT_EQ(item.kind,
                  name == QStringLiteral("a.txt")   ? WorkerKind::Documents
                  : name == QStringLiteral("c.jpg") ? WorkerKind::Images
                                                    : WorkerKind::Archives);
    }
    // Processed counts a.txt, c.jpg, d.zip and e.bin. Tested is one less because no worker kind
    // takes e.bin. Files left out by a rule, hidden or in an own folder are in neither number.
    EXPECT_EQ(progress.log.last(kFilesProcessed), QStringLiteral("4"));
    EXPECT_EQ(progress.log.last(kFilesTested), QStringLiteral("3"));
    EXPECT_EQ(engine.lastStats().ownSkipped, 2);

    engine.countFolder({tree.path()});
    int total = 0;
    // Zero means that the count has not finished. It applies the same rules as the launch, so it
    // also arrives at 4.
    ASSERT_TRUE(waitUntil([&] { return (total = engine.countState()) != 0; }));
    EXPECT_EQ(total, 4);
}

TEST_F(SearchEngineTest, SwitchesTurnKindsOff)
{
    tree.file(QStringLiteral("a.pdf"));
    tree.file(QStringLiteral("b.png"));
    tree.file(QStringLiteral("c.rar"));

    struct Case
    {
        bool documents, images, archives;
        // In sorted order, since FakeFactory::names() sorts.
        QStringList names;
    };

    const Case cases[] = {
        {true, false, false, {QStringLiteral("a.pdf")}},
        {false, true, true, {QStringLiteral("b.png"), QStringLiteral("c.rar")}},
        {false, false, false, {}},
    };
    for (const Case& c : cases) {
        // Drops the items of the previous round. The field is touched without its mutex because no
        // launch is running here.
        factory.seen.clear();
        LaunchRequest r = request({tree.path()});
        r.documents = c.documents;
        r.images = c.images;
        r.archives = c.archives;
        const LaunchStart started = engine.launch(r, progress.sink());
        // With all three switches off the launch answers NoWorker, yet the engine still reaches
        // Finished and can be locked like after a normal run.
        EXPECT_EQ(started, c.names.isEmpty() ? LaunchStart::NoWorker : LaunchStart::Started);
        ASSERT_TRUE(waitUntil([&] { return engine.state() == EngineState::Finished; }));
        // Returns the engine to idle so that the next round can launch.
        EXPECT_TRUE(engine.lock());
        EXPECT_EQ(factory.names(), c.names);
    }
}

TEST_F(SearchEngineTest, ATargetIsWalkedByItsWholeName)
{
    // A "|" is a character of a folder name here, not a separator of targets.
    tree.file(QStringLiteral("a|b/inside.txt"));
    // If the target were split at the bar, the walk would enter folders "a" and "b" and these two
    // files would show up in the names.
    tree.file(QStringLiteral("a/not-a-target.txt"));
    tree.file(QStringLiteral("b/not-a-target-either.txt"));
    EXPECT_EQ(runToEnd(request({tree.path(QStringLiteral("a|b")) + u'/'})), EngineState::Finished);
    EXPECT_EQ(factory.names(), QStringList{QStringLiteral("inside.txt")});
}

TEST_F(SearchEngineTest, DetectionsReachTheSlotAndFound)
{
    tree.file(QStringLiteral("clean.txt"));
    const QString hit = tree.file(QStringLiteral("hit.txt"));
    factory.behaviour = [](const WorkItem& item, WorkerContext& context) {
        if (!item.path.endsWith(QStringLiteral("hit.txt"))) {
            return FileResult{};
        }
        context.reportDetected(item.path);
        return FileResult{FileOutcome::Detected, 2, {}};
    };
    EXPECT_EQ(runToEnd(request({tree.path()})), EngineState::Finished);
    EXPECT_EQ(factory.destroyed, factory.created);  // workers let go of what they hold when the launch ends
    EXPECT_TRUE(engine.lock());
    EXPECT_EQ(engine.state(), EngineState::Idle);
    EXPECT_TRUE(engine.found());
    EXPECT_EQ(progress.log.last(kDetected), hit);

    // Without a behaviour files come out clean, so found() must turn false again: it speaks of the
    // latest launch and not of earlier ones. The target is a single file this time, not a folder.
    factory.behaviour = nullptr;
    EXPECT_EQ(runToEnd(request({tree.path(QStringLiteral("clean.txt"))})), EngineState::Finished);
    EXPECT_FALSE(engine.found());
}

TEST_F(SearchEngineTest, VanishedAndFailingFilesDoNotStopTheLaunch)
{
    for (int i = 0; i < 6; ++i) {
        tree.file(QStringLiteral("f%1.txt").arg(i));
    }
    // Both are shared between the worker thread and the test thread, hence atomic.
    std::atomic<bool> release = false;
    std::atomic<int> calls = 0;
    factory.behaviour = [&](const WorkItem&, WorkerContext&) -> FileResult {
        // Just the first call blocks and then throws; the later ones return a clean result. The
        // exception must be counted as one failed file and must not end the launch.
        if (++calls == 1) {
            while (!release) {  // the first file waits while the test removes a queued one
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            throw std::runtime_error("worker failure");
        }
        return {};
    };
    EngineLimits limits;
    // With a single document worker, the other five files stay queued while the first one is held.
    limits.documentWorkers = 1;
    // A separate engine, because the fixture's was already built with default limits.
    SearchEngine single(limits);
    single.setWorkerFactory(&factory);
    ASSERT_EQ(single.launch(request({tree.path()}), progress.sink()), LaunchStart::Started);
    // `queued` includes the file already taken, so 6 means that the walk has seen the whole tree.
    // Removing a file earlier could hide it from the walk, and it would then not count as
    // vanished.
    ASSERT_TRUE(waitUntil([&] { return calls == 1 && single.lastStats().queued == 6; }));
    // The order of the walk is not fixed, so the test asks which file is being held and removes
    // another: f1.txt if f0.txt is held, otherwise f0.txt.
    const QString first = factory.items().front().path;
    const QString victim =
        tree.path(first.endsWith(QStringLiteral("f0.txt")) ? QStringLiteral("f1.txt") : QStringLiteral("f0.txt"));
    ASSERT_TRUE(QFile::remove(victim));
    release = true;
    ASSERT_TRUE(waitUntil([&] { return single.state() == EngineState::Finished; }));
    const LaunchStats stats = single.lastStats();
    // Taken covers all six, including the vanished and the failed one.
    EXPECT_EQ(stats.taken, 6);
    EXPECT_EQ(stats.vanished, 1);
    EXPECT_EQ(stats.failed, 1);
    bool sawVictim = false;
    for (const test::SeenItem& item : factory.items()) {
        sawVictim = sawVictim || (item.path == victim && !item.existed);
    }
    EXPECT_TRUE(sawVictim);
}

TEST_F(SearchEngineTest, RowsCountUpInWriteOrderAndCountsEndComplete)
{
    for (int i = 0; i < 20; ++i) {
        tree.file(QStringLiteral("d/%1.txt").arg(i));
        tree.file(QStringLiteral("i/%1.gif").arg(i));
    }
    tree.file(QStringLiteral("z/a.zip"));
    tree.file(QStringLiteral("z/skip.dat"));
    EXPECT_EQ(runToEnd(request({tree.path()})), EngineState::Finished);

    std::map<int, int> lastCaption;  // caption slot -> last number
    // Copied after the launch has ended, in the order in which the writes completed across all
    // slots.
    const std::vector<test::SlotLog::Write> writes = progress.log.snapshot();
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const int slot = writes[i].slot;
        // These slots open the rows for documents, images and archives. Starting an item writes
        // four slots in a row: number, file name, folder and kind word.
        if (slot == 2 || slot == 7 || slot == 12) {
            // The map yields 0 for a slot not seen before, so each row must start at 1 and rise by
            // one without gaps.
            EXPECT_EQ(writes[i].text.toInt(), lastCaption[slot] + 1) << "slot " << slot;
            lastCaption[slot] = writes[i].text.toInt();
            // Guards the look-ahead below, which reads up to three entries further.
            ASSERT_LT(i + 3, writes.size());
            EXPECT_EQ(writes[i + 1].slot, slot + 1);  // file name, folder, kind word follow at once
            EXPECT_TRUE(writes[i + 2].text.endsWith(QLatin1Char('/')));
            EXPECT_EQ(writes[i + 3].text,
                      slot == 2   ? QStringLiteral("문서")
                      : slot == 7 ? QStringLiteral("이미지")
                                  : QStringLiteral("압축"));
        }
    }
    EXPECT_EQ(lastCaption[2], 20);
    EXPECT_EQ(lastCaption[7], 20);
    EXPECT_EQ(lastCaption[12], 1);
    // Twenty texts, twenty images, one archive and skip.dat make 42. No worker takes the .dat
    // file, so tested ends at 41.
    EXPECT_EQ(progress.log.last(kFilesProcessed), QStringLiteral("42"));
    EXPECT_EQ(progress.log.last(kFilesTested), QStringLiteral("41"));
    EXPECT_EQ(progress.log.last(6), QStringLiteral("검사완료"));  // the worker's own step

    // Rows count per kind, but a file's sequence number is one count over the whole launch: no
    // two files of a launch share one, whatever their kind; the next launch counts from 1 again.
    const auto sequences = [this] {
        std::vector<int> numbers;
        for (const test::SeenItem& item : factory.items()) {
            numbers.push_back(item.sequence);
        }
        // Items are recorded in whatever order the workers reach them, so the numbers are sorted
        // before comparing.
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    };
    // Holds 1 to 41, one for each tested file; a repeated or skipped number would shift the sorted
    // list away from it.
    std::vector<int> expected(41);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(sequences(), expected);
    // Leaves the second launch alone in the list. It takes a.zip as number 1, and skip.dat gets no
    // number because no worker takes it.
    factory.seen.clear();
    EXPECT_TRUE(engine.lock());
    EXPECT_EQ(runToEnd(request({tree.path(QStringLiteral("z"))})), EngineState::Finished);
    EXPECT_EQ(sequences(), std::vector<int>{1});
}

// A worker that waits on its stop token, as a long file would.
FileResult waitForStop(const WorkItem&, WorkerContext& context)
{
    // Returns only once a stop is requested, so a test that uses it must stop the launch to reach
    // an end.
    while (!context.stop.stop_requested()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return {FileOutcome::Cancelled, 0, {}};
}

class SlowEngineTest : public SearchEngineTest
{
protected:
    // Static because it is called to build the argument for the base class, before the fixture
    // object exists.
    static EngineLimits slowLimits()
    {
        EngineLimits limits;
        limits.documentWorkers = 1;
        // Together with the single worker this bounds how far the walk gets: one file taken, two
        // in the queue and one waiting to be pushed.
        limits.queueCapacity = 2;
        // So short that a blocked worker puts the launch into the Delayed state almost at once.
        limits.delayedAfter = std::chrono::milliseconds(1);
        return limits;
    }

    SlowEngineTest()
        : SearchEngineTest(slowLimits())
    {}
};

TEST_F(SlowEngineTest, HoldEndsInStoppedWithNoFurtherItemsAndTheWalkWaitsForRoom)
{
    // Forty files are far more than the four that can be under way, so the walk is still
    // unfinished when the test calls hold().
    for (int i = 0; i < 40; ++i) {
        tree.file(QStringLiteral("%1.txt").arg(i));
    }
    factory.behaviour = waitForStop;
    // Records events in one list instead of slots, so their order can be checked across kinds of
    // event.
    auto events = std::make_shared<test::EventLog>();
    ASSERT_EQ(engine.launch(request({tree.path()}), events), LaunchStart::Started);
    // One item in the worker, two waiting, one counted while the walk waits for room.
    ASSERT_TRUE(waitUntil([&] { return engine.lastStats().taken == 1 && engine.lastStats().queued == 4; }));
    ASSERT_TRUE(waitUntil([&] { return engine.state() == EngineState::Delayed; }));
    // Locking is refused while a launch runs, even a delayed one.
    EXPECT_FALSE(engine.lock());  // still running
    engine.hold();
    // The wait ends with the launch, not at its timeout.
    EXPECT_EQ(engine.waitForEnd(std::chrono::hours(1)), EngineState::Stopped);
    // The two queued files must not reach the worker once the launch is held.
    EXPECT_EQ(factory.items().size(), 1u);
    const QStringList seen = events->events();
    ASSERT_FALSE(seen.isEmpty());
    // The first file is counted before the event that a worker has started it.
    EXPECT_EQ(seen.first(), QStringLiteral("counts 1 1"));
    EXPECT_TRUE(seen.contains(QStringLiteral("item 0 1")));
    // The end must be reported once and as the last event, with nothing following from the worker
    // or the walk.
    EXPECT_EQ(seen.count(QStringLiteral("finished 2")), 1);
    EXPECT_EQ(seen.last(), QStringLiteral("finished 2"));
    // Unchanged since before the hold, so the walk queued nothing more after it was stopped.
    EXPECT_EQ(engine.lastStats().queued, 4);
    EXPECT_FALSE(engine.found());
}

}  // namespace
}  // namespace vlt::engine
