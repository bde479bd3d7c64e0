/*
 * Runs real programs through QtProcessLauncher and checks exit codes, start failures, argument
 * passing and the deadline, then checks that FakeProcessLauncher records calls and gives scripted
 * answers. The real cases rely on /bin/sh and /usr/bin/touch. Effects that appear after a launcher
 * call has returned, such as a detached program's file or the end of a killed child, are polled
 * with waitUntil, and processEnded reads the child's state from /proc.
 */
#include <csignal>
#include <functional>

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <vlt/platform/FakeProcessLauncher.h>
#include <vlt/platform/QtProcessLauncher.h>

namespace vlt::platform {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Polls `done` until it holds or a generous guard passes; returns `done()`.
bool waitUntil(const std::function<bool()>& done)
{
    const QDeadlineTimer guard(10'000);
    while (!done() && !guard.hasExpired()) {
        QThread::msleep(20);
    }
    return done();
}

// Gone, or dead and waiting for its parent to collect it.
bool processEnded(qint64 pid)
{
    QFile stat(u"/proc/"_s + QString::number(pid) + u"/stat"_s);
    // No stat file means no such process is left.
    if (!stat.open(QIODevice::ReadOnly)) {
        return true;
    }
    const QByteArray text = stat.readAll();
    // The program name stands in parentheses and may itself hold spaces or a closing one, so the
    // search runs from the end. In "412 (sleep) Z 1" the last one is at index 10 and the state
    // letter at 12.
    const qsizetype afterName = text.lastIndexOf(')');
    return afterName < 0 || text.mid(afterName + 2, 1) == "Z";
}

TEST(QtProcessLauncher, ReportsExitCodesAndStartFailures)
{
    QtProcessLauncher launcher;

    struct Case
    {
        const char* name;
        QString program;
        QStringList arguments;
        bool started;
        int exitCode;
    };

    // A program killed by a signal gives -1 just like one that never started, so only `started`
    // tells the last two cases apart.
    const Case cases[] = {
        {"exit 0", u"/bin/sh"_s, {u"-c"_s, u"exit 0"_s}, true, 0},
        {"exit 3", u"/bin/sh"_s, {u"-c"_s, u"exit 3"_s}, true, 3},
        {"crash", u"/bin/sh"_s, {u"-c"_s, u"kill -SEGV $$"_s}, true, -1},
        {"missing", u"/nonexistent/program"_s, {}, false, -1},
    };
    for (const Case& c : cases) {
        const ProcessOutcome outcome = launcher.run(c.program, c.arguments, QString(), 60s);
        EXPECT_EQ(outcome.started, c.started) << c.name;
        EXPECT_FALSE(outcome.timedOut) << c.name;
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.name;
    }
}

TEST(QtProcessLauncher, ArgumentsReachTheProgramUntouchedInTheWorkingFolder)
{
    QTemporaryDir temp;
    // A shell would split, expand or run parts of this name; the file appears under exactly this
    // name only if no shell sees it.
    const QString name = u"a b;$(echo c)'\"*"_s;
    QtProcessLauncher launcher;
    const ProcessOutcome outcome = launcher.run(u"/usr/bin/touch"_s, {name}, temp.path(), 60s);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_TRUE(QFileInfo::exists(temp.path() + u'/' + name));

    // Success only says that the program was started, so its file has to be waited for.
    ASSERT_TRUE(launcher.startDetached(u"/usr/bin/touch"_s, {u"detached x"_s}, temp.path()));
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(temp.path() + u"/detached x"_s); }));
}

TEST(QtProcessLauncher, DeadlineKillsTheProgramAndItsChildren)
{
    QTemporaryDir temp;
    // The script gets this path as $1, because the word after the script text, "sh", becomes $0.
    const QString pidFile = temp.path() + u"/child.pid"_s;
    QtProcessLauncher launcher;
    // The shell starts a child of its own and waits for it; both outlive any deadline.
    const ProcessOutcome outcome = launcher.run(
        u"/bin/sh"_s, {u"-c"_s, u"sleep 120 & echo $! > \"$1\"; wait"_s, u"sh"_s, pidFile}, QString(), 300ms);
    EXPECT_TRUE(outcome.started);
    EXPECT_TRUE(outcome.timedOut);

    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const qint64 child = file.readAll().trimmed().toLongLong();
    ASSERT_GT(child, 0);
    // The killed child may stay a zombie until it is collected, which processEnded counts as
    // ended.
    const bool ended = waitUntil([&] { return processEnded(child); });
    // Keeps a failed test from leaving the sleep running for up to two minutes.
    if (!ended) {
        ::kill(static_cast<pid_t>(child), SIGKILL);
    }
    EXPECT_TRUE(ended) << "the program's child survived its deadline";
}

TEST(FakeProcessLauncher, RecordsCallsAndAnswersFromItsScript)
{
    FakeProcessLauncher launcher;
    // The queued outcome answers the first run and is then used up. The second run falls through
    // to the handler, which returns the argument count, hence exit code 2 below.
    launcher.queueOutcome({true, true, -1});
    launcher.setRunHandler([](const LaunchCall& call) {
        return ProcessOutcome{true, false, int(call.arguments.size())};
    });
    launcher.setDetachedHandler([](const LaunchCall& call) { return call.program != u"/bin/false"_s; });

    EXPECT_TRUE(launcher.run(u"/opt/kqFilterLink"_s, {u"a"_s}, u"/w"_s, 5s).timedOut);
    EXPECT_EQ(launcher.run(u"/opt/kqFilterLink"_s, {u"a"_s, u"b"_s}, u"/w"_s, 5s).exitCode, 2);
    EXPECT_FALSE(launcher.startDetached(u"/bin/false"_s, {}, {}));

    const QList<LaunchCall> calls = launcher.calls();
    ASSERT_EQ(calls.size(), 3);
    EXPECT_FALSE(calls.at(0).detached);
    EXPECT_EQ(calls.at(0).deadline, 5s);
    EXPECT_EQ(calls.at(1).arguments, (QStringList{u"a"_s, u"b"_s}));
    EXPECT_TRUE(calls.at(2).detached);
    EXPECT_EQ(calls.at(2).program, u"/bin/false"_s);
}

}  // namespace
}  // namespace vlt::platform
