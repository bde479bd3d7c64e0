/*
 * Checks the trace log through the files it leaves on disk: line format, file names, fallback
 * folder, and behaviour under threads, a kill and files taken away while open. The fixture gives
 * each test a temporary tree with a program folder for normal traces and a root folder for lines
 * that cannot go there. Its clock is fixed, so expected lines can be written out in full. Tests
 * write through the log and read back through a separate QFile, so a line counts only once it has
 * reached the file.
 */
#include "vlt/core/TraceLog.h"

#include <csignal>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "vlt/core/AnsiCodec.h"

namespace {

using namespace Qt::StringLiterals;

// Hour, minute, second and millisecond all have one digit, so a missing zero in any of them shows
// up in the line.
QDateTime nineOFive()
{
    return {QDate(2024, 3, 1), QTime(9, 5, 7, 4)};
}

// A file that cannot be opened reads as empty, so a missing log fails the content checks instead
// of stopping the test.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The number of descriptors this process has open.
qsizetype openDescriptors()
{
    // The listing needs a descriptor of its own, which may be counted too. Use the result only to
    // compare two calls. QDir::System keeps entries whose link target is no ordinary path, such as
    // pipes and sockets.
    return QDir(u"/proc/self/fd"_s).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size();
}

class TraceLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // half-built tree.
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(path(u"root"_s)));
        ASSERT_TRUE(QDir().mkpath(path(u"prog/Log"_s)));
        configure(m_log);
    }

    // Also used for logs that a test creates itself, so that they write to the same folders with
    // the same fixed time as m_log.
    void configure(vlt::TraceLog& log) const
    {
        log.setContext({vlt::Edition::ServerLinked, path(u"prog/"_s), path(u"common"_s), u"veltrana"_s});
        log.setClock([] { return nineOFive(); });
    }

    QString path(const QString& relative) const { return m_dir.path() + u'/' + relative; }

    // Must be declared before m_log, whose initializer asks it for the root path. Destruction runs
    // the other way, so the log is gone before its folder is removed.
    QTemporaryDir m_dir;
    vlt::TraceLog m_log{m_dir.path() + u"/root/"_s};
};

TEST_F(TraceLogTest, StampsLinesWithPaddedTimeAndEndsThemWithCrLf)
{
    EXPECT_EQ(vlt::TraceLog::formatLine(nineOFive(), u"x"_s), u"[FINISHING] 20240301, 09:05:07:004 - x"_s);
    EXPECT_EQ(vlt::TraceLog::formatLine(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 999)), {}),
              u"[FINISHING] 20241231, 23:59:59:999 - "_s);
    // Years below 1000 are padded to four digits, which keeps the date at eight.
    EXPECT_EQ(vlt::TraceLog::formatLine(QDateTime(QDate(999, 1, 2), QTime(0, 0)), u"y"_s),
              u"[FINISHING] 09990102, 00:00:00:000 - y"_s);

    // The separator is added whatever the label holds: "Init: " keeps its own trailing space,
    // giving two in a row, and the empty label below leaves two separators side by side.
    m_log.trace(0, u"Init: "_s, u"1-START (After SetAppDefaultValue)"_s);
    m_log.trace(0, QString(), u"검사 시작"_s);
    const QByteArray expected =
        vlt::ansi::fromUnicode(u"[FINISHING] 20240301, 09:05:07:004 - Init:  - 1-START (After SetAppDefaultValue)\r\n"
                               u"[FINISHING] 20240301, 09:05:07:004 -  - 검사 시작\r\n"_s);
    EXPECT_EQ(readAll(path(u"prog/Log/Debug_Thread0.log"_s)), expected);
}

TEST_F(TraceLogTest, FallsBackToTheRootWithoutCreatingFolders)
{
    // A path whose folder is missing keeps its file name and moves to the root. Empty and blank
    // names go to kqlog.log there, and a relative name is taken as relative to the root.
    m_log.writeLogLine(path(u"missing/sub/program.log"_s), u"a"_s);
    m_log.writeLogLine(QString(), u"b"_s);
    m_log.writeLogLine(u"  \t"_s, u"c"_s);
    m_log.writeLogLine(u"relative.log"_s, u"d"_s);

    EXPECT_FALSE(QFileInfo::exists(path(u"missing"_s)));
    EXPECT_TRUE(readAll(path(u"root/program.log"_s)).endsWith("- a\r\n"));
    // Both nameless lines end up in this one file, in the order of the calls.
    EXPECT_TRUE(readAll(path(u"root/kqlog.log"_s)).endsWith("- b\r\n[FINISHING] 20240301, 09:05:07:004 - c\r\n"));
    EXPECT_TRUE(readAll(path(u"root/relative.log"_s)).endsWith("- d\r\n"));

    // A trace without its "Log/" folder lands in the root under the same name.
    ASSERT_TRUE(QDir(path(u"prog/Log"_s)).removeRecursively());
    m_log.trace(7, u"Timer"_s, u"tick"_s);
    EXPECT_TRUE(readAll(path(u"root/Debug_Thread7.log"_s)).endsWith("Timer - tick\r\n"));
}

TEST_F(TraceLogTest, UnwritableTargetsAreIgnored)
{
    // The fallback root itself is missing: the line is lost, the call returns normally.
    vlt::TraceLog lost(path(u"nowhere/"_s));
    lost.writeLogLine(path(u"missing/x.log"_s), u"x"_s);
    // The path names an existing folder, so it cannot be opened as a file, and this log's fallback
    // root does not exist either.
    lost.writeLogLine(path(u"prog/"_s), u"a folder, not a file"_s);
    EXPECT_FALSE(QFileInfo::exists(path(u"nowhere"_s)));
}

TEST_F(TraceLogTest, NamesFilesByEditionScanStampAndChannel)
{
    EXPECT_EQ(m_log.traceFilePath(0), path(u"prog/Log/Debug_Thread0.log"_s));

    // Scans stamp the files with their start hour: two scans within one hour share their files.
    const auto stampOf = [](const QDateTime& start) {
        // Without an AM/PM marker Qt's hh is the 24-hour clock. 09:05 and 09:58 both give
        // 2024030109, while 10:00 gives 2024030110.
        return start.toString(u"yyyyMMddhh"_s);
    };
    m_log.setScanStamp(stampOf(QDateTime(QDate(2024, 3, 1), QTime(9, 5))));
    const QString first = m_log.traceFilePath(1000);
    m_log.trace(1000, u"Scan"_s, u"first"_s);
    m_log.setScanStamp(stampOf(QDateTime(QDate(2024, 3, 1), QTime(9, 58))));
    m_log.trace(1000, u"Scan"_s, u"second"_s);
    m_log.setScanStamp(stampOf(QDateTime(QDate(2024, 3, 1), QTime(10, 0))));
    m_log.trace(1000, u"Scan"_s, u"third"_s);

    EXPECT_EQ(first, path(u"prog/Log/Debug2024030109_Thread1000.log"_s));
    EXPECT_EQ(readAll(first).count("\r\n"), 2);
    EXPECT_EQ(readAll(path(u"prog/Log/Debug2024030110_Thread1000.log"_s)).count("\r\n"), 1);

    // Changing the edition moves the folder but keeps the scan stamp set above. Only the path is
    // checked; nothing is written there.
    m_log.setEdition(vlt::Edition::StandAlone);
    EXPECT_EQ(m_log.traceFilePath(5), path(u"common/veltrana/Single/Log/Debug2024030110_Thread5.log"_s));
}

TEST_F(TraceLogTest, ConcurrentAppendsKeepLinesWhole)
{
    constexpr int kThreads = 6;
    constexpr int kLines = 200;
    // Seven syllables repeated 40 times make 560 bytes in the ANSI code page, enough for a torn or
    // mixed line to be noticed.
    const QString payload = u"가나다라마바사"_s.repeated(40);
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it. payload may be a reference,
        // since the threads are joined before it goes out of scope.
        threads.emplace_back([this, t, &payload] {
            for (int i = 0; i < kLines; ++i) {
                m_log.trace(0, u"W%1"_s.arg(t), payload);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }

    const QString text = vlt::ansi::toUnicode(readAll(m_log.traceFilePath(0)));
    QStringList lines = text.split(u"\r\n"_s);
    // Text ending in CR LF splits into one last empty piece. Anything else there would be an
    // unfinished line. The remaining 6 * 200 = 1200 pieces are the lines.
    ASSERT_EQ(lines.takeLast(), QString());
    ASSERT_EQ(lines.size(), kThreads * kLines);
    // The range W[0-5] belongs to kThreads = 6 and has to change with it. The payload can go in
    // unescaped because it has no characters special to a pattern.
    const QRegularExpression whole(u"^\\[FINISHING\\] 20240301, 09:05:07:004 - W[0-5] - "_s + payload + u'$');
    for (const QString& line : lines) {
        ASSERT_TRUE(whole.match(line).hasMatch()) << line.left(60).toStdString();
    }
}

TEST_F(TraceLogTest, EachLineIsInTheFileWhenTheCallReturnsAndSurvivesAKill)
{
    const QString file = m_log.traceFilePath(1);
    for (int i = 0; i < 3; ++i) {
        m_log.trace(1, u"Step"_s, QString::number(i));
        // Read through a descriptor of its own: nothing may wait in this process's buffers.
        EXPECT_TRUE(readAll(file).endsWith(QByteArray("Step - " + QByteArray::number(i) + "\r\n"))) << i;
    }

    // A process killed right after its call leaves the line behind.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        m_log.trace(1, u"Last"_s, u"words"_s);
        // SIGKILL cannot be handled, so no destructor or exit handler gets to flush anything. The
        // _exit below keeps the child from running on into the rest of the tests should the signal
        // fail.
        static_cast<void>(::raise(SIGKILL));
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Makes sure that the child really died by a signal and did not reach _exit, which would prove
    // nothing about a kill.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(readAll(file).endsWith("Last - words\r\n"));
    EXPECT_EQ(readAll(file).count("\r\n"), 4);
}

TEST_F(TraceLogTest, ANewScanStampSwitchesFilesAndClosesTheOldOnes)
{
    m_log.setScanStamp(u"2024030109"_s);
    const QString first = m_log.traceFilePath(0);
    // Counted before the first trace of this scan, so the four files opened below come on top of
    // it.
    const qsizetype before = openDescriptors();
    for (const int channel : {0, 1, 2, 1000}) {
        m_log.trace(channel, u"A"_s, u"first scan"_s);
    }
    EXPECT_LE(openDescriptors(), before + 4);

    m_log.setScanStamp(u"2024030110"_s);
    // The first trace under the new stamp must let go of all four old files: keeping them would
    // give before + 5.
    m_log.trace(0, u"B"_s, u"second scan"_s);
    // Only the new scan's one file is open now.
    EXPECT_LE(openDescriptors(), before + 1);
    // Going back to an earlier stamp appends to its file, so the line of the first scan must still
    // be there.
    m_log.setScanStamp(u"2024030109"_s);
    m_log.trace(0, u"C"_s, u"back"_s);

    EXPECT_EQ(readAll(first).count("\r\n"), 2);
    EXPECT_TRUE(readAll(first).endsWith("C - back\r\n"));
    EXPECT_EQ(readAll(path(u"prog/Log/Debug2024030110_Thread0.log"_s)).count("\r\n"), 1);
}

TEST_F(TraceLogTest, AFileTakenAwayWhileOpenIsOpenedAnew)
{
    struct Case
    {
        const char* what;
        std::function<void(const QString& file)> takeAway;
        QString landsIn;  // relative to the temporary folder
    };

    const auto moved = path(u"moved.log"_s);
    // On Linux an open descriptor follows its file through deletion and renaming, so writes to it
    // would still succeed but land out of sight. While the folder exists, the new file appears
    // under the old name. Once it is gone the line goes to the root, because the log creates no
    // folders.
    const Case cases[] = {
        {"deleted", [](const QString& file) { ASSERT_TRUE(QFile::remove(file)); }, u"prog/Log/Debug_Thread5.log"_s},
        {"moved away",
         [&moved](const QString& file) { ASSERT_TRUE(QFile::rename(file, moved)); },
         u"prog/Log/Debug_Thread5.log"_s},
        {"replaced by another file",
         [](const QString& file) {
             ASSERT_TRUE(QFile::remove(file));
             QFile other(file);
             ASSERT_TRUE(other.open(QIODevice::WriteOnly));
             ASSERT_EQ(other.write("other\r\n"), 7);
         },
         u"prog/Log/Debug_Thread5.log"_s},
        {"its folder removed",
         [](const QString& file) { ASSERT_TRUE(QDir(QFileInfo(file).path()).removeRecursively()); },
         u"root/Debug_Thread5.log"_s},
        {"its folder moved away",
         [this](const QString& file) { ASSERT_TRUE(QDir().rename(QFileInfo(file).path(), path(u"Log-moved"_s))); },
         u"root/Debug_Thread5.log"_s},
        {"a folder further up moved away",
         [this](const QString&) { ASSERT_TRUE(QDir().rename(path(u"prog"_s), path(u"prog-moved"_s))); },
         u"root/Debug_Thread5.log"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Earlier cases may have removed or renamed this folder, so it is made again before each
        // one.
        ASSERT_TRUE(QDir().mkpath(path(u"prog/Log"_s)));
        // Why: a trace of its own for each case, so that cleaning up after one case is not a file
        // taken away under the next.
        vlt::TraceLog log(path(u"root/"_s));
        configure(log);
        const QString file = log.traceFilePath(5);
        log.trace(5, u"Before"_s, QString());
        // Must be read before the file is taken away. Read afterwards, it could already include
        // the change, and the loop below would wait for its full five seconds.
        const std::uint64_t seen = log.fileChanges();
        c.takeAway(file);
        // The change is noticed by the watch's own thread, a moment after it happened.
        QDeadlineTimer deadline(5000);
        // Running out of time is no failure in itself; the checks after the next trace decide.
        while (log.fileChanges() == seen && !deadline.hasExpired()) {
            QThread::msleep(1);
        }
        log.trace(5, u"After"_s, QString());

        const QByteArray now = readAll(path(c.landsIn));
        EXPECT_TRUE(now.endsWith("After - \r\n")) << now.constData();
        // "Before" went into the file that was taken away, so finding it here would mean that the
        // change never happened.
        EXPECT_FALSE(now.contains("Before")) << now.constData();
        // Several cases share a landing file, and a line left by one would be carried into the
        // next. The moved file, for instance, would then hold two lines instead of the one
        // expected at the end.
        QFile::remove(path(c.landsIn));
    }
    EXPECT_EQ(readAll(moved).count("\r\n"), 1);
}

}  // namespace
