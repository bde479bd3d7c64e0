/*
 * Tests the server that keeps one helper process alive and sends it task after task, using the
 * real helper binary except in the last test. Tasks usually go through FilterLink, which takes the
 * server as an optional argument and falls back to its launcher when the server can't do the job.
 * Tests that need their own deadline or a malformed request call the server directly. The checks
 * follow two values of the server: starts(), the number of helpers begun so far, and pid(), which
 * is -1 while none is running. Hangs and crashes are provoked by file names that the helper obeys
 * while an environment variable is set.
 */
#include <csignal>
#include <thread>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <vlt/client/scan/FilterLink.h>
#include <vlt/client/scan/FilterServer.h>
#include <vlt/core/AnsiCodec.h>
#include <vlt/platform/FakeProcessLauncher.h>
#include <vlt/platform/QtProcessLauncher.h>

namespace vlt::client {
namespace {

using namespace std::chrono_literals;

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A missing file and an empty one both give an empty array, so tests that must tell them apart
// also check outputWritten or the file's existence.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString helperFolder()
{
    return QFileInfo(QStringLiteral(VLT_FILTER_LINK_BINARY)).absolutePath();
}

// Turns on the helper's hang and crash file names for the helpers started in one test.
class SeamOn
{
public:
    // Changes the environment of the test process, which a helper inherits when it starts. The
    // guard must therefore exist before the test's first run through the server.
    SeamOn() { qputenv("VLT_FILTER_SERVE_TEST_SEAM", "1"); }

    ~SeamOn() { qunsetenv("VLT_FILTER_SERVE_TEST_SEAM"); }

    // A copy would unset the variable when it is destroyed, while the original is still in scope.
    SeamOn(const SeamOn&) = delete;
    SeamOn& operator=(const SeamOn&) = delete;
};

class FilterServerTest : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Writes `bytes` to `name` and runs the document task on it through `server` (or alone).
    FilterRun extract(const QString& name, const QByteArray& bytes, FilterServer* server)
    {
        EXPECT_TRUE(writeFile(path(name), bytes));
        // The output is the input name plus ".txt". With a null server the task gets a process of
        // its own from the launcher.
        return m_link.run(FilterTask::DocumentText, path(name), path(name + QStringLiteral(".txt")), 0, server);
    }

    QTemporaryDir m_dir;
    platform::QtProcessLauncher m_launcher;
    FilterLink m_link{m_launcher, helperFolder()};
    // The order of these members matters: the link is built on the launcher and the server is made
    // by the link. Destruction runs backwards, so the helper ends before the launcher and the
    // folder go.
    std::unique_ptr<FilterServer> m_server = m_link.makeServer();
};

TEST_F(FilterServerTest, RunsManyTasksInOneHelperAsSingleRunsWould)
{
    const QString korean = QStringLiteral("성명,주소\r\n홍길동,서울시 중구 세종대로 1\r\n");

    struct Case
    {
        const char* name;
        QByteArray content;
    };

    const Case cases[] = {
        {"고객 목록 cp949.txt", ansi::fromUnicode(korean)},
        {"고객 목록 utf8.csv", korean.toUtf8()},
        {"with bom.txt", QByteArray("\xEF\xBB\xBF") + korean.toUtf8()},
        {"binary.txt", QByteArray(4096, '\0')},
        {"empty.txt", QByteArray()},
        {"pdf.txt", QByteArray("%PDF-1.4\n")},
    };
    // Three rounds reuse the same file names, so later rounds run with output from earlier ones in
    // place. They also send 18 tasks through one helper, which would expose state carried from one
    // task to the next.
    for (int round = 0; round < 3; ++round) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const QString name = QString::fromUtf8(c.name);
            // The single run is the reference: the served run must match it in outcome, exit code
            // and bytes, whatever those are for the given content.
            const FilterRun single = extract(QStringLiteral("single ") + name, c.content, nullptr);
            const FilterRun served = extract(QStringLiteral("served ") + name, c.content, m_server.get());
            EXPECT_EQ(served.outcome, single.outcome);
            EXPECT_EQ(served.exitCode, single.exitCode);
            EXPECT_EQ(served.outputWritten, single.outputWritten);
            EXPECT_EQ(readFile(path(QStringLiteral("served ") + name + QStringLiteral(".txt"))),
                      readFile(path(QStringLiteral("single ") + name + QStringLiteral(".txt"))));
        }
    }
    // The input was UTF-8, yet the output decodes as ANSI text, so the helper converts it.
    EXPECT_EQ(ansi::toUnicode(readFile(path(QStringLiteral("served 고객 목록 utf8.csv.txt")))), korean);

    // The probe and a missing input go through the same helper.
    const FormatProbeRun probe = m_link.probeFormat(
        path(QStringLiteral("served 고객 목록 cp949.txt")), path(QStringLiteral("probe.gff")), 0, m_server.get());
    EXPECT_EQ(probe.formatCode, 50000);
    const FilterRun missing = m_link.run(FilterTask::DocumentText,
                                         path(QStringLiteral("none.txt")),
                                         path(QStringLiteral("none.out")),
                                         0,
                                         m_server.get());
    EXPECT_EQ(missing.outcome, FilterOutcome::Failed);
    EXPECT_EQ(missing.exitCode, kFilterExitInputFailed);
    // The 18 tasks, the probe and the failed input all used the first helper; a task that fails
    // does not cost a restart.
    EXPECT_EQ(m_server->starts(), 1);

    // Our end of the helper's socket (and any other descriptor of ours) stays out of the helper;
    // what it holds beyond 0, 1 and 2 can only come from whoever started the test.
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(m_server->pid()));
    QStringList sockets;
    // The entries are links whose targets, such as "socket:[123]", are no real paths. Qt lists
    // such dangling links just when QDir::System is given.
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        // symLinkTarget returns an absolute path, so the marker sits inside the text and not at
        // its start.
        if (QFileInfo(fds.filePath(fd)).symLinkTarget().contains(QStringLiteral("socket:"))) {
            sockets.append(fd);
        }
    }
    sockets.sort();
    // Descriptors 0 and 1 are the helper's side of the connection. A further socket here would
    // mean that one of ours leaked into it.
    EXPECT_EQ(sockets, QStringList({QStringLiteral("0"), QStringLiteral("1")}));
}

TEST_F(FilterServerTest, HelperRefusesARequestWithTooManyFields)
{
    ASSERT_TRUE(writeFile(path(QStringLiteral("a.txt")), "abc"));
    QStringList args = FilterLink::arguments(
        FilterTask::DocumentText, path(QStringLiteral("a.txt")), path(QStringLiteral("a.txt.txt")), 0);
    // Puts a sixth field between input and output. The helper must refuse the request as a usage
    // error instead of taking the extra field for the output path.
    args.insert(3, QStringLiteral("tail of a path with a tab"));
    const platform::ProcessOutcome refused = m_server->run(args, 10s);
    EXPECT_TRUE(refused.started);
    EXPECT_EQ(refused.exitCode, kFilterExitUsage);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("a.txt.txt"))));
    // Refusing a request does not end the helper.
    EXPECT_EQ(m_server->starts(), 1);
}

TEST_F(FilterServerTest, PathsThatCannotBeSentRunAlone)
{
    // Requests are sent as lines of separated fields, so a tab or line feed inside a path would
    // break them. requestLine returns an empty line for such paths, and the task runs through the
    // launcher without a helper being started for the server.
    for (const QString& name : {QStringLiteral("tab\there.txt"), QStringLiteral("line\nfeed.txt")}) {
        const QStringList args = FilterLink::arguments(FilterTask::DocumentText, path(name), path(name + u'x'), 0);
        EXPECT_TRUE(FilterServer::requestLine(args).isEmpty());
        const FilterRun run = extract(name, "text", m_server.get());
        EXPECT_EQ(run.outcome, FilterOutcome::Written);
        EXPECT_EQ(readFile(path(name + QStringLiteral(".txt"))), QByteArray("text"));
    }
    EXPECT_EQ(m_server->starts(), 0);
}

TEST_F(FilterServerTest, HelperPastItsDeadlineIsKilledAndReplaced)
{
    const SeamOn seam;
    // A normal task first, so that there is a running helper whose process id can be checked after
    // the kill.
    ASSERT_EQ(extract(QStringLiteral("first.txt"), "abc", m_server.get()).outcome, FilterOutcome::Written);
    const pid_t first = m_server->pid();
    ASSERT_GT(first, 0);

    ASSERT_TRUE(writeFile(path(QStringLiteral("hang-a.txt")), "abc"));
    // Calls the server directly to set 200 ms; through the link the document task would wait 10
    // seconds.
    const platform::ProcessOutcome hung =
        m_server->run(FilterLink::arguments(
                          FilterTask::DocumentText, path(QStringLiteral("hang-a.txt")), path(QStringLiteral("o")), 0),
                      200ms);
    EXPECT_TRUE(hung.started);
    EXPECT_TRUE(hung.timedOut);
    EXPECT_EQ(m_server->pid(), -1);
    int status = 0;
    // With WNOHANG, 0 would mean the helper still runs and its own id would mean a zombie was
    // left. -1 means there is no such child any more.
    EXPECT_EQ(::waitpid(first, &status, WNOHANG), -1);  // already reaped

    const FilterRun next = extract(QStringLiteral("next.txt"), "def", m_server.get());
    EXPECT_EQ(next.outcome, FilterOutcome::Written);
    EXPECT_EQ(readFile(path(QStringLiteral("next.txt.txt"))), QByteArray("def"));
    // One start for the first helper and one for its replacement, made when the next task came.
    EXPECT_EQ(m_server->starts(), 2);
}

TEST_F(FilterServerTest, InterruptEndsARunningTaskAndRefusesLaterOnes)
{
    const SeamOn seam;
    ASSERT_TRUE(writeFile(path(QStringLiteral("hang-b.txt")), "abc"));
    const QStringList hang = FilterLink::arguments(
        FilterTask::DocumentText, path(QStringLiteral("hang-b.txt")), path(QStringLiteral("o")), 0);
    // run blocks this thread, so the interrupt has to come from another. It waits for a process id
    // first, so that the interrupt meets a helper already started and not an idle server.
    std::thread stopper([this] {
        while (m_server->pid() < 0) {
            std::this_thread::sleep_for(1ms);
        }
        m_server->interrupt();
    });
    // Without the interrupt this waits the whole (test-breaking) deadline.
    const platform::ProcessOutcome hung = m_server->run(hang, 1h);
    // Joined before the checks, because destroying a thread that is still joinable ends the whole
    // program.
    stopper.join();
    EXPECT_TRUE(hung.started);
    // An interrupted task is reported like one past its deadline.
    EXPECT_TRUE(hung.timedOut);
    EXPECT_EQ(m_server->pid(), -1);

    // The interrupt stays in force: this call comes back at once in spite of its one-hour
    // deadline.
    const platform::ProcessOutcome later = m_server->run(hang, 1h);
    EXPECT_TRUE(later.timedOut);
    EXPECT_EQ(m_server->starts(), 1);  // no helper started for it
}

TEST_F(FilterServerTest, CrashedHelperIsRestarted)
{
    const SeamOn seam;
    ASSERT_EQ(extract(QStringLiteral("first.txt"), "abc", m_server.get()).outcome, FilterOutcome::Written);

    // Dead while idle: the next request goes to a fresh helper and is not lost.
    const pid_t first = m_server->pid();
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    siginfo_t info{};
    // Waits until the helper is really dead, as kill returns before that. WNOWAIT leaves the
    // zombie in place, so the server can still find and reap its own child.
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(first), &info, WEXITED | WNOWAIT), 0);  // dead, not reaped
    EXPECT_EQ(extract(QStringLiteral("second.txt"), "abc", m_server.get()).outcome, FilterOutcome::Written);
    EXPECT_EQ(m_server->starts(), 2);

    // Dies during a task: a crash for that task, leaving no output, then a fresh helper.
    const FilterRun crashed = extract(QStringLiteral("crash-a.txt"), "abc", m_server.get());
    // Unlike the idle case, the task is not repeated on a fresh helper: it was already running
    // when the helper died, and the crash is its result.
    EXPECT_EQ(crashed.outcome, FilterOutcome::Crashed);
    EXPECT_EQ(crashed.exitCode, -1);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("crash-a.txt.txt"))));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("crash-a.txt.txt.part"))));
    EXPECT_EQ(extract(QStringLiteral("third.txt"), "ghi", m_server.get()).outcome, FilterOutcome::Written);
    // The three starts are the first helper, the one after the idle death and the one after the
    // crash.
    EXPECT_EQ(m_server->starts(), 3);
}

TEST_F(FilterServerTest, ClosingTheServerEndsTheHelper)
{
    ASSERT_EQ(extract(QStringLiteral("a.txt"), "abc", m_server.get()).outcome, FilterOutcome::Written);
    // Taken before the reset, since the server is gone afterwards.
    const pid_t pid = m_server->pid();
    m_server.reset();
    int status = 0;
    // -1 right after the reset shows that the server's destructor had already waited for the
    // helper, leaving neither a process nor a zombie.
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), -1);
}

TEST(FilterServerFallback, ServerThatCannotStartLeavesTheTaskToTheLauncher)
{
    QTemporaryDir dir;
    platform::FakeProcessLauncher launcher;
    // The outcome that the launcher will give. Seeing NotText below proves that the task reached
    // the launcher.
    launcher.queueOutcome({true, false, kFilterExitNotText});
    FilterLink link(launcher, dir.path());  // no helper in this folder
    const auto server = link.makeServer();
    const FilterRun run = link.run(FilterTask::DocumentText,
                                   dir.filePath(QStringLiteral("a.txt")),
                                   dir.filePath(QStringLiteral("a.txt.txt")),
                                   0,
                                   server.get());
    EXPECT_EQ(run.outcome, FilterOutcome::NotText);
    EXPECT_EQ(launcher.calls().size(), 1);
    // A failed attempt to start the helper is not counted.
    EXPECT_EQ(server->starts(), 0);
}

}  // namespace
}  // namespace vlt::client
