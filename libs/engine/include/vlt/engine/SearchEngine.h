#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include <QString>
#include <QStringList>

#include "vlt/engine/ScanTypes.h"

namespace vlt::engine {

// The engine's limits, with their defaults in one place.
struct EngineLimits
{
    int documentWorkers = 0;                        // 0: min(4, hardware threads), at least 1
    std::size_t queueCapacity = 256;                // work items waiting per kind before the walk waits
    std::chrono::milliseconds delayedAfter{60000};  // one file longer than this: state "delayed"
    int processedWriteEvery = 256;                  // the files-processed slot is written at least this often
};

// How a launch request was taken.
enum class LaunchStart : int
{
    Started = 0,
    Busy = -1,       // a launch is still running
    NoFactory = -2,  // no worker factory was set
    NoWorker = -3,   // no worker could be made; the launch still ends, in state finished
};

// Counts of the last launch, complete once it has ended.
struct LaunchStats
{
    std::int64_t filesSeen = 0;  // regular files the walk kept (the files-processed slot)
    std::int64_t queued = 0;     // candidates handed to a worker (the files-tested slot)
    std::int64_t taken = 0;      // work items the workers took
    std::int64_t detected = 0;
    std::int64_t vanished = 0;
    std::int64_t failed = 0;
    std::int64_t unreadableFolders = 0;
    std::int64_t ownSkipped = 0;
    std::int64_t excluded = 0;
};

// Walks the targets of a launch and runs the per-file work on every candidate in worker threads.
// Set-up calls (environment, patterns, rules, own paths, factory) take effect at the next launch.
// hold(), state(), found() and countState() never wait for a worker or for the progress sink.
class SearchEngine
{
public:
    explicit SearchEngine(EngineLimits limits = {});
    // Stops a running launch and count, and waits for their threads; later progress is dropped.
    ~SearchEngine();
    SearchEngine(const SearchEngine&) = delete;
    SearchEngine& operator=(const SearchEngine&) = delete;

    // Uses `factory` (not owned; must outlive the launches) for the workers and for extractFile().
    void setWorkerFactory(FileWorkerFactory* factory);
    // The environment of the next launch; its four folders are the program's own.
    void setEnvironment(const ScanEnvironment& environment);
    // Replaces the pattern lines with `line` (mode 0) or appends it (any other mode).
    void setPattern(const QString& line, int mode);
    // Replaces the exclusion rules with `rule` (mode 0) or appends it (any other mode).
    void addExclusionRule(const QString& rule, int mode);
    // Adds a file or folder of the program's own that no walk enters, whatever path reaches it.
    void addOwnPath(const QString& path);

    // Starts a launch on the engine's threads; its progress goes to `progress` (may be null), which
    // the launch keeps until it has ended.
    LaunchStart launch(const LaunchRequest& request, std::shared_ptr<ProgressSink> progress);
    [[nodiscard]] EngineState state() const;
    // Waits until the current launch has ended, or `timeout` has passed; returns the state then.
    EngineState waitForEnd(std::chrono::milliseconds timeout) const;
    // Asks the running launch to stop: no further work item is taken and the worker's current file
    // sees its stop token. Returns at once.
    void hold();
    // Closes an ended launch (state back to idle); false while one runs.
    bool lock();
    // True when the last launch had at least one file with a detection.
    [[nodiscard]] bool found() const;
    // Counts of the last launch.
    [[nodiscard]] LaunchStats lastStats() const;

    // Starts counting the files of `targets` on a background thread, with the same rules as a walk.
    void countFolder(const QStringList& targets);
    // 0 while counting; the total once done, or -1 when the count found no file.
    [[nodiscard]] int countState() const;

    // Writes the text of `path` to `output` through the factory: 1 written, 0 not, -1 no factory.
    int launchFile(const QString& path, const QString& output);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace vlt::engine
