#pragma once

#include <functional>
#include <memory>
#include <stop_token>

#include <QString>
#include <QStringList>

#include "vlt/engine/WorkerKind.h"

// The types the search engine and the per-file pipeline share. The engine walks the targets and
// drives the workers; what a worker does with one file is the pipeline's, handed in through
// FileWorkerFactory by the program that wires the two together.
namespace vlt::engine {

// Where a launch stands. The numbers are what the engine module's state call returns.
enum class EngineState : int
{
    Delayed = -1,  // running, and a worker has been on one file longer than the limit
    Idle = 0,      // no launch, or the last one was closed
    Finished = 1,  // the launch went through every target
    Stopped = 2,   // the launch ended after a stop request
    Running = 3,
};

// The state's number for callers outside the process.
constexpr int stateCode(EngineState state)
{
    return static_cast<int>(state);
}

// True for the two states a launch ends in.
constexpr bool hasEnded(EngineState state)
{
    return state == EngineState::Finished || state == EngineState::Stopped;
}

// What a scan does with a detected file; the numbers are the request's file-processing codes,
// and a code the server sends that is not listed here is carried through as it is.
enum class ProcessingMode : int
{
    ScanOnly = 0,
    Encrypt = 1,          // keep every detected file (encrypt it away)
    DeletionPending = 3,  // scan only; becomes 0 at a worker's first detected file
    SendToServer = 4,
};

// The mode's code, as the records and the module interface carry it.
constexpr int processingCode(ProcessingMode mode)
{
    return static_cast<int>(mode);
}

// What every file of a launch shares (set before the launch).
struct ScanEnvironment
{
    QString logFolder;
    QString indexRoot;
    QString outputRoot;
    QString encryptFolder;
    QString companyId;
    QString userId;
    QString macAddress;
    QString ipAddress;
    QString encryptCopyFlag;  // "1" / "0"
};

// One launch: the targets and the values the scan request computed.
struct LaunchRequest
{
    QStringList targets;
    QString searchDate;
    QString searchId;
    int searchKind = 2;
    int checkAttr = 1;
    int priority = 3;
    int enDeKind = 0;
    ProcessingMode fileProcessing = ProcessingMode::ScanOnly;
    bool documents = true;
    bool images = true;
    bool archives = true;
};

// One file handed to a worker.
struct WorkItem
{
    QString path;
    WorkerKind kind = WorkerKind::Documents;
    int sequence = 0;  // 1, 2, … in walk order, one count for the whole launch across every kind
};

// How the work on one file ended.
enum class FileOutcome
{
    Clean,            // tested, nothing found
    Detected,         // at least one verified detection
    SkippedByIndex,   // unchanged since the last scan; earlier detections reported again
    NotFullyScanned,  // part of the content could not be read (limit, encryption, helper failure)
    Vanished,         // the file disappeared before or while it was read
    Failed,           // an error; the scan goes on
    Cancelled,
};

struct FileResult
{
    FileOutcome outcome = FileOutcome::Clean;
    int hits = 0;
    QString reason;  // for the trace and the summary; never holds matched data
};

// What a worker may use while it processes one file.
struct WorkerContext
{
    const ScanEnvironment& environment;
    const LaunchRequest& request;
    const QStringList& patternLines;  // one PatternLine per pattern
    std::stop_token stop;
    // Shows the current step in the worker's progress row (cell 3).
    std::function<void(const QString& step)> reportStep;
    // Reports a file with at least one detection (the detected-file slot).
    std::function<void(const QString& path)> reportDetected;
};

// The per-file pipeline of one worker. One object per worker thread; never shared.
class FileWorker
{
public:
    virtual ~FileWorker() = default;
    virtual FileResult process(const WorkItem& item, WorkerContext& context) = 0;
};

// Makes the workers of a launch and serves single-file text extraction.
class FileWorkerFactory
{
public:
    virtual ~FileWorkerFactory() = default;
    virtual std::unique_ptr<FileWorker> create(WorkerKind kind) = 0;
    // Writes the text of `path` to `output`; true when text was written.
    virtual bool extractText(const QString& path, const QString& output) = 0;
};

// What a running launch reports while it works. The engine calls these on its own threads, one
// call at a time and in the order of the work; an implementation must return promptly and never
// wait for the window thread.
class ProgressSink
{
public:
    virtual ~ProgressSink() = default;
    // A worker took its `number`-th work item (1, 2, ... per kind): the file at `path`.
    virtual void itemStarted(WorkerKind kind, int number, const QString& path) = 0;
    // The worker of `kind` moved to `step` on its current file.
    virtual void workerStep(WorkerKind kind, const QString& step) = 0;
    // Files the walk kept so far, and how many of them went to a worker.
    virtual void counts(qint64 processed, qint64 tested) = 0;
    // A file with at least one detection.
    virtual void fileDetected(const QString& path) = 0;
    // The launch ended in `state` (finished or stopped); nothing follows.
    virtual void finished(EngineState state) = 0;
};

// The file name and the folder (with a trailing "/") a progress row shows for `path`.
struct RowFile
{
    QString name;
    QString folder;
};

RowFile rowFile(const QString& path);

}  // namespace vlt::engine
