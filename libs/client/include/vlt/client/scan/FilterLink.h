#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace vlt::platform {
class ProcessLauncher;
}

namespace vlt::client {

class FilterServer;

// The tasks of the extraction helper kqFilterLink.
enum class FilterTask
{
    DocumentText,  // "STF": a document's text
    ImagePass1,    // "GPC": image pass 1
    ImagePass2,    // "SOF": image pass 2, the image's text
    FormatProbe,   // "GFF": the format code, into a result file
};

// The helper's exit codes (kept equal to the helper's own list).
enum FilterExitCode : int
{
    kFilterExitDone = 0,
    kFilterExitUsage = 1,
    kFilterExitInputFailed = 2,
    kFilterExitOutputFailed = 3,
    kFilterExitNotText = 4,
    kFilterExitUnsupported = 5,
    kFilterExitLimitReached = 6,
    kFilterExitOutOfMemory = 7,
    kFilterExitLocked = 8,
    kFilterExitMalformed = 9,
};

// How one helper run ended. Limits and deadlines are outcomes like any other.
enum class FilterOutcome
{
    Written,       // the text (or the probe's result file) is complete
    NotText,       // binary content: no text
    Unsupported,   // a format or task the helper cannot handle: no text
    LimitReached,  // cut at the output or memory limit: the text, if any, is partial
    Locked,        // password-protected or encrypted content: no text
    Malformed,     // damaged content: no text
    TimedOut,      // killed with its children at the deadline
    Crashed,       // ended by a signal
    NotStarted,    // the program could not be started
    Failed,        // bad command line, unreadable input, unwritable output
};

// One helper run.
struct FilterRun
{
    FilterOutcome outcome = FilterOutcome::NotStarted;
    int exitCode = -1;           // -1 when it did not exit by itself
    bool outputWritten = false;  // the output file exists and holds this run's text
};

// One format probe.
struct FormatProbeRun
{
    FilterRun run;
    std::optional<int> formatCode;  // empty when no result file was found
    bool badNumber = false;         // the result's first line was not a number (code 0)
};

// Starts the extraction helper for one task and waits for it: for the task's deadline at most,
// but no longer than the helper runs. Thread-safe as far as the launcher is. A worker thread may
// pass its own FilterServer to run its tasks in one long-lived helper instead.
class FilterLink
{
public:
    // `programFolder` holds the helper; the launcher outlives this object.
    FilterLink(platform::ProcessLauncher& launcher, QString programFolder);

    // Full path of the helper program.
    [[nodiscard]] QString program() const;

    // The task's code: "STF", "GPC", "SOF" or "GFF".
    [[nodiscard]] static QString taskCode(FilterTask task);

    // How long the caller waits for the task: 10 s for STF, SOF and GFF, 60 s for GPC.
    [[nodiscard]] static std::chrono::milliseconds deadline(FilterTask task);

    // The argument list: "korvanta", the task code, the input, the output, the caller's number.
    [[nodiscard]] static QStringList
    arguments(FilterTask task, const QString& input, const QString& output, int caller);

    // The same fields as one text, paths in double quotes, for traces.
    [[nodiscard]] static QString
    parameterText(FilterTask task, const QString& input, const QString& output, int caller);

    // The probe's result file: the folder + "MMddHHmmss" of `now` + the input's file name + ".gff".
    [[nodiscard]] static QString
    probeResultPath(const QString& resultLogFolder, const QString& input, const QDateTime& now);

    // A long-lived helper for one worker thread; it starts on its first request.
    [[nodiscard]] std::unique_ptr<FilterServer> makeServer() const;

    // Runs `task` on `input` into `output`. A stale output of an earlier run is removed first, and
    // a partial one is removed after a kill or crash. With `server` the task runs in that helper
    // (same outcomes), or in a helper of its own when the server cannot take it.
    [[nodiscard]] FilterRun
    run(FilterTask task, const QString& input, const QString& output, int caller, FilterServer* server = nullptr);

    // Runs the format probe into `resultFile`, reads its first line as the code and deletes it.
    // An empty line reads as 0; a line that is not a number reads as 0 with badNumber set.
    [[nodiscard]] FormatProbeRun
    probeFormat(const QString& input, const QString& resultFile, int caller, FilterServer* server = nullptr);

private:
    platform::ProcessLauncher& m_launcher;
    QString m_programFolder;
};

}  // namespace vlt::client
