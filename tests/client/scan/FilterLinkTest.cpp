/*
 * Tests how the client builds a helper command, launches it and turns the way it ended into an
 * outcome. Most cases use a fake launcher whose handler or queued outcome plays the helper,
 * including the files it would leave behind, so no process is started. The compile-time check ties
 * the client's exit codes to the helper's, and the command-line test feeds the client's arguments
 * to the helper's own parser. The last test starts the real helper binary and compares the text it
 * writes.
 */
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <vlt/client/scan/FilterLink.h>
#include <vlt/core/AnsiCodec.h>
#include <vlt/extract/FilterCommand.h>
#include <vlt/platform/FakeProcessLauncher.h>
#include <vlt/platform/QtProcessLauncher.h>

namespace vlt::client {
namespace {

using namespace std::chrono_literals;
using platform::FakeProcessLauncher;
using platform::LaunchCall;
using platform::ProcessOutcome;

// The client keeps its own copy of the helper's exit codes; they must not drift apart.
constexpr bool same(int client, int helper)
{
    return client == helper;
}

// A mismatch in one of these codes stops the build, before a test can run with a wrong mapping.
static_assert(same(kFilterExitDone, extract::kExitDone) && same(kFilterExitUsage, extract::kExitUsage)
              && same(kFilterExitInputFailed, extract::kExitInputFailed)
              && same(kFilterExitOutputFailed, extract::kExitOutputFailed)
              && same(kFilterExitNotText, extract::kExitNotText)
              && same(kFilterExitUnsupported, extract::kExitUnsupported)
              && same(kFilterExitLimitReached, extract::kExitLimitReached)
              && same(kFilterExitOutOfMemory, extract::kExitOutOfMemory));

// Reports a short write as failure too. The file closes on return, so its content is on disk for
// the code that runs next.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

class FilterLinkTest : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    FakeProcessLauncher m_launcher;
    // Declared after m_launcher because it is built on it. Handlers and outcomes that a test sets
    // on m_launcher later still take effect through this link.
    FilterLink m_link{m_launcher, QStringLiteral("/opt/veltrana/")};
};

TEST_F(FilterLinkTest, BuildsEachTaskCommandLine)
{
    struct Case
    {
        FilterTask task;
        const char* code;
        std::chrono::milliseconds deadline;
    };

    // The first image pass gets 60 seconds, the other tasks 10.
    const Case cases[] = {
        {FilterTask::DocumentText, "STF", 10000ms},
        {FilterTask::ImagePass1, "GPC", 60000ms},
        {FilterTask::ImagePass2, "SOF", 10000ms},
        {FilterTask::FormatProbe, "GFF", 10000ms},
    };
    // Blanks and Hangul in the paths show that each path travels as one argument, without quoting
    // or splitting.
    const QString input = QStringLiteral("/home/u/문서/고객 목록.txt");
    const QString output = QStringLiteral("/tmp/out/고객 목록.txt.txt");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const QString code = QString::fromLatin1(c.code);
        (void)m_link.run(c.task, input, output, 1);
        // The launcher keeps its calls across the loop, so the last one belongs to this case. The
        // run's own result is ignored, as nothing writes an output here.
        const LaunchCall call = m_launcher.calls().constLast();
        EXPECT_FALSE(call.detached);
        EXPECT_EQ(call.program, QStringLiteral("/opt/veltrana/kqFilterLink"));
        EXPECT_EQ(call.arguments, QStringList({QStringLiteral("korvanta"), code, input, output, QStringLiteral("1")}));
        EXPECT_EQ(call.workingFolder, QStringLiteral("/opt/veltrana/"));
        EXPECT_EQ(call.deadline, c.deadline);
        // The text form differs from the argument list in one way: both paths are wrapped in
        // quotes, as in korvanta STF "input" "output" 1.
        EXPECT_EQ(FilterLink::parameterText(c.task, input, output, 1),
                  QStringLiteral("korvanta ") + code + QStringLiteral(" \"") + input + QStringLiteral("\" \"") + output
                      + QStringLiteral("\" 1"));
        // The helper must read back what the client sends.
        std::vector<std::string> args;
        // toStdString gives UTF-8, so the parsed input path can be compared byte for byte below.
        for (const QString& arg : call.arguments) {
            args.push_back(arg.toStdString());
        }
        const auto parsed = extract::parseFilterCommand(args);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->input, input.toStdString());
    }
}

TEST_F(FilterLinkTest, MapsTheHelpersEndToAnOutcome)
{
    struct Case
    {
        const char* name;
        // The values are started, timedOut and exitCode, in that order. An exit code of -1 stands
        // for a helper that gave none.
        ProcessOutcome process;
        FilterOutcome outcome;
        // Tells the fake helper whether to finish its output file; outputWritten below is what the
        // client must then report.
        bool writesOutput;
        bool outputWritten;
    };

    // The exit code alone does not decide the outcome: 0 without an output file is Failed. Codes 6
    // and 7 both mean LimitReached, but only the output cap leaves text that counts as written.
    const Case cases[] = {
        {"text written", {true, false, 0}, FilterOutcome::Written, true, true},
        {"exit 0 without output", {true, false, 0}, FilterOutcome::Failed, false, false},
        {"not text", {true, false, 4}, FilterOutcome::NotText, false, false},
        {"unsupported", {true, false, 5}, FilterOutcome::Unsupported, false, false},
        {"output cap", {true, false, 6}, FilterOutcome::LimitReached, true, true},
        {"memory limit", {true, false, 7}, FilterOutcome::LimitReached, false, false},
        {"unreadable input", {true, false, 2}, FilterOutcome::Failed, false, false},
        {"unknown exit code", {true, false, 99}, FilterOutcome::Failed, false, false},
        {"killed at the deadline", {true, true, -1}, FilterOutcome::TimedOut, false, false},
        {"crashed", {true, false, -1}, FilterOutcome::Crashed, false, false},
        {"not started", {false, false, -1}, FilterOutcome::NotStarted, false, false},
    };
    const QString output = path(QStringLiteral("a.txt.txt"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The handler captures the loop's case by reference, which holds because it is replaced in
        // each round before the next run.
        m_launcher.setRunHandler([&](const LaunchCall&) {
            // A helper that dies leaves its partial file behind.
            EXPECT_TRUE(writeFile(output + QStringLiteral(".part"), "partial"));
            if (c.writesOutput) {
                // Renaming the partial file imitates a helper that finishes: the final name
                // appears once the content is complete.
                EXPECT_TRUE(QFile::rename(output + QStringLiteral(".part"), output));
            }
            return c.process;
        });
        const FilterRun run = m_link.run(FilterTask::DocumentText, path(QStringLiteral("a.txt")), output, 0);
        EXPECT_EQ(run.outcome, c.outcome);
        EXPECT_EQ(run.outputWritten, c.outputWritten);
        // After a timeout or a crash the client has to remove the partial file itself. For the
        // other endings the test makes no demand on it.
        if (c.process.started && (c.process.timedOut || c.process.exitCode < 0)) {
            EXPECT_FALSE(QFileInfo::exists(output + QStringLiteral(".part")));
        }
        // Clears both names for the next case. QFile::rename does not overwrite, so a leftover
        // output could make the handler's rename fail.
        QFile::remove(output);
        QFile::remove(output + QStringLiteral(".part"));
    }
}

TEST_F(FilterLinkTest, StaleOutputDoesNotCountAsText)
{
    const QString output = path(QStringLiteral("a.txt.txt"));
    ASSERT_TRUE(writeFile(output, "text of an earlier scan"));
    // The fake writes nothing, so if the old file is gone afterwards, the client removed it.
    // Otherwise text from an earlier scan could be taken for this file's.
    m_launcher.queueOutcome({true, false, kFilterExitNotText});
    const FilterRun run = m_link.run(FilterTask::DocumentText, path(QStringLiteral("a.txt")), output, 0);
    EXPECT_EQ(run.outcome, FilterOutcome::NotText);
    EXPECT_FALSE(QFileInfo::exists(output));
}

TEST_F(FilterLinkTest, ReadsAndDeletesTheProbeResult)
{
    struct Case
    {
        const char* name;
        const char* content;  // nullptr: no result file
        // Keeps "no result" apart from "code 0": a missing file gives nullopt, while an empty file
        // gives 0.
        std::optional<int> code;
        bool badNumber;
    };

    // Just the first line counts, with surrounding blanks dropped, so "  150101  " followed by
    // "more" gives 150101. Text that is no number gives 0 with badNumber set, which sets it apart
    // from an empty file.
    const Case cases[] = {
        {"code", "13100\r\n", 13100, false},
        {"code with blanks", "  150101  \nmore\n", 150101, false},
        {"empty file", "", 0, false},
        {"not a number", "zip\n", 0, true},
        {"no result file", nullptr, std::nullopt, false},
    };
    const QString resultFile = path(QStringLiteral("0305070809a.zip.gff"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_launcher.setRunHandler([&](const LaunchCall& call) {
            EXPECT_EQ(call.arguments.value(1), QStringLiteral("GFF"));
            if (c.content != nullptr) {
                // The argument at index 3 is the output path, after the leading word, the task
                // code and the input.
                EXPECT_TRUE(writeFile(call.arguments.value(3), c.content));
            }
            return ProcessOutcome{true, false, c.content != nullptr ? 0 : 2};
        });
        const FormatProbeRun probe = m_link.probeFormat(path(QStringLiteral("a.zip")), resultFile, 2);
        EXPECT_EQ(probe.formatCode, c.code);
        EXPECT_EQ(probe.badNumber, c.badNumber);
        // The result file must be gone after each probe, also when its content was no number, so
        // the next case can't read an old code.
        EXPECT_FALSE(QFileInfo::exists(resultFile));
    }
}

TEST(FilterLinkNames, ProbeResultPathJoinsFolderTimeAndFileName)
{
    // The time becomes month, day, hour, minute and second, two digits each and without the year:
    // 5 March 17:08:09 gives 0305170809.
    const QDateTime now(QDate(2024, 3, 5), QTime(17, 8, 9));
    // A folder with or without its trailing slash must give the same path.
    for (const QString& folder : {QStringLiteral("/w/ResultLog/"), QStringLiteral("/w/ResultLog")}) {
        EXPECT_EQ(FilterLink::probeResultPath(folder, QStringLiteral("/x/압축 파일.zip"), now),
                  QStringLiteral("/w/ResultLog/0305170809압축 파일.zip.gff"));
    }
}

TEST(FilterLinkEndToEnd, HelperWritesCp949TextOfACp949File)
{
    QTemporaryDir dir;
    const QByteArray text = ansi::fromUnicode(QStringLiteral("성명,번호\r\n가나다,123456-0000000\r\n"));
    const QString input = dir.filePath(QStringLiteral("고객 목록.txt"));
    const QString output = dir.filePath(QStringLiteral("고객 목록.txt.txt"));
    ASSERT_TRUE(writeFile(input, text));

    platform::QtProcessLauncher launcher;
    // The folder comes without a trailing slash here, while the fixture above passes one; the link
    // has to find the helper both ways.
    FilterLink link(launcher, QFileInfo(QStringLiteral(VLT_FILTER_LINK_BINARY)).absolutePath());
    const FilterRun run = link.run(FilterTask::DocumentText, input, output, 0);

    EXPECT_EQ(run.outcome, FilterOutcome::Written);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_TRUE(run.outputWritten);
    QFile result(output);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    // Input and output are both CP949, so the bytes must come back unchanged, line ends included.
    EXPECT_EQ(result.readAll(), text);
    // Masks out the owner's bits: neither group nor others may read the extracted text.
    EXPECT_EQ(result.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
}

}  // namespace
}  // namespace vlt::client
