/*
 * Checks a progress meter that first has an engine count the files of the scan targets and then
 * turns five running numbers into a bar position. Most tests drive it with a scripted engine:
 * start hands over the targets, and the following polls bring in the scripted answers until the
 * total is known. From then on the bar moves between 0 and that total. The last test runs the same
 * calls against the real search engine and a small folder tree.
 */
#include "vlt/client/request/ScanProgressMeter.h"

#include <chrono>
#include <deque>
#include <thread>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "vlt/client/request/EngineApi.h"
#include "vlt/engine/SearchEngine.h"

namespace vlt::client::test {
namespace {

using namespace Qt::StringLiterals;

// An engine whose count answers from a script; the last answer repeats.
class CountingEngine final : public EngineApi
{
public:
    void setEnvironment(const engine::ScanEnvironment&) override {}

    void setPatterns(const QString&, int) override {}

    void setExcludeRules(const QString&, int) override {}

    int launchFire(const engine::LaunchRequest&, std::shared_ptr<engine::ProgressSink>) override { return 1; }

    engine::EngineState getState() override { return engine::EngineState::Finished; }

    void waitForEnd(std::chrono::milliseconds) override {}

    void holdFire() override {}

    void lockFire() override {}

    bool getFind() override { return false; }

    void countFolder(const QStringList& t) override { targets = t; }

    int getCountState() override
    {
        ++asked;
        // The front entry is read before the pop, so the script needs at least one entry. With {1,
        // 50} the first call returns 1 and all later calls return 50.
        const int answer = answers.front();
        if (answers.size() > 1) {
            answers.pop_front();
        }
        return answer;
    }

    std::deque<int> answers{0};
    QStringList targets;
    int asked = 0;
};

TEST(ScanProgressMeterTest, TheTotalIsTheAnswerAfterTheCountEnds)
{
    struct Case
    {
        const char* name;
        // A non-zero answer only ends the count; the total is the answer after it. So {0, 0, 1,
        // 1234567} gives 1234567 and not 1, and {0, -1, -1} gives 0, since a negative answer means
        // no files.
        std::deque<int> answers;
        int polls;
        QString total;
        // While the total is unknown the maximum is 100. Afterwards it equals the total, even if
        // that is 0.
        int maximum;
    };

    const Case cases[] = {
        {"still counting", {0}, 5, u"확인 중..."_s, 100},
        {"the answer after the first non-zero one", {0, 0, 1, 1234567}, 3, u"1,234,567"_s, 1234567},
        {"no file at all", {0, -1, -1}, 2, u"0"_s, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingEngine engine;
        engine.answers = c.answers;
        ScanProgressMeter meter(engine);
        meter.start({u"/home/kim/"_s, u"/media/kim/USB/"_s});
        EXPECT_EQ(engine.targets, (QStringList{u"/home/kim/"_s, u"/media/kim/USB/"_s}));
        EXPECT_EQ(meter.totalText(), u"확인 중...");
        for (int i = 0; i < c.polls; ++i) {
            meter.poll({}, false);
        }
        EXPECT_EQ(meter.totalText(), c.total);
        EXPECT_EQ(meter.maximum(), c.maximum);
        // All polled numbers are zero, so learning the total must not move the bar by itself.
        EXPECT_EQ(meter.position(), 0);
    }
}

TEST(ScanProgressMeterTest, TheBarFollowsProcessedLessTestedPlusTheRowsAndNeverGoesBack)
{
    CountingEngine engine;
    engine.answers = {1, 50};
    ScanProgressMeter meter(engine);
    meter.start({u"/data/"_s});
    // The steps share one meter, so their order matters: each position depends on the highest one
    // before it. The last row works out as 90 - 0 + 27 = 117 and is cut to 50.
    const std::pair<std::array<int, 5>, int> steps[] = {
        {{10, 4, 1, 2, 3}, 12},   // 10 - 4 + 1 + 2 + 3
        {{10, 9, 1, 0, 0}, 12},   // 2 is below the bar: it stays
        {{30, 10, 5, 5, 5}, 35},  // moves on
        {{90, 0, 9, 9, 9}, 50},   // held at the total
    };
    for (const auto& [numbers, position] : steps) {
        meter.poll(numbers, false);
        EXPECT_EQ(meter.position(), position);
    }
    meter.finish();
    EXPECT_EQ(meter.position(), 50);
}

TEST(ScanProgressMeterTest, AStopBeforeTheCountEndsFreezesTheBar)
{
    CountingEngine engine;
    engine.answers = {0, 0, 7};
    ScanProgressMeter meter(engine);
    meter.start({u"/data/"_s});
    meter.poll({5, 0, 0, 0, 0}, false);
    meter.poll({5, 0, 0, 0, 0}, true);
    // Taken after the stopping poll, because that poll may still have asked the engine.
    const int asked = engine.asked;
    meter.poll({5, 0, 0, 0, 0}, false);
    EXPECT_EQ(engine.asked, asked) << "no more counting once stopped";
    EXPECT_EQ(meter.totalText(), u"확인 중...");
    EXPECT_EQ(meter.position(), 0);
}

TEST(ScanProgressMeterTest, TheEngineCountsTheTargetsFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(u"sub/deeper"_s));
    for (const QString& name : {u"a.txt"_s, u"sub/b.hwp"_s, u"sub/deeper/c.pdf"_s}) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    engine::SearchEngine searchEngine;
    LocalEngineApi api(searchEngine);
    ScanProgressMeter meter(api);
    meter.start({dir.path() + u'/'});
    // The real count may need time, so the loop polls for up to 500 times 10 ms, about five
    // seconds, and leaves early once the count is done.
    for (int i = 0; i < 500 && !meter.counted(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        meter.poll({}, false);
    }
    ASSERT_TRUE(meter.counted());
    // One file lies at each of three depths, so 3 shows that subfolders are entered and that the
    // folders themselves are not counted.
    EXPECT_EQ(meter.totalText(), u"3");
}

}  // namespace
}  // namespace vlt::client::test
