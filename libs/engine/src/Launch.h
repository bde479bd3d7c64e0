#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "BoundedQueue.h"
#include "ExclusionRules.h"
#include "OwnPaths.h"
#include "ProgressWriter.h"
#include "vlt/engine/SearchEngine.h"

namespace vlt::engine {

// What a launch is handed: its own copies of everything, read-only while it runs.
struct LaunchSetup
{
    ScanEnvironment environment;
    QStringList patterns;
    ExclusionRules rules;
    OwnPaths own;
    LaunchRequest request;
    std::shared_ptr<ProgressSink> progress;
    EngineLimits limits;
};

// One launch: a supervisor thread walks the targets into three bounded work lists, the worker
// threads (one or more per kind) drain them, and the supervisor sets the end state once every
// worker has returned.
class Launch
{
public:
    // `workers` holds one FileWorker per worker thread, each with its kind.
    Launch(LaunchSetup setup, std::vector<std::pair<WorkerKind, std::unique_ptr<FileWorker>>>&& workers);
    // Stops the launch and waits for its threads.
    ~Launch();
    Launch(const Launch&) = delete;
    Launch& operator=(const Launch&) = delete;

    // Starts the threads.
    void start();
    [[nodiscard]] EngineState state() const;
    // Waits until the launch has ended or `timeout` has passed; returns the state then.
    EngineState waitForEnd(std::chrono::milliseconds timeout) const;

    // Asks every thread to stop; returns at once.
    void hold() { m_stop.request_stop(); }

    // Waits for the supervisor (call only once the state is finished or stopped, or after hold()).
    void join();

    [[nodiscard]] bool found() const { return m_found; }

    [[nodiscard]] LaunchStats stats() const;

    // Marks the ended launch as closed: its state reads idle from now on.
    void close() { m_closed = true; }

    // Drops every later progress report.
    void detachProgress() { m_progress.detach(); }

private:
    struct Worker
    {
        WorkerKind kind;
        std::unique_ptr<FileWorker> fileWorker;
        std::atomic<std::int64_t> busySince{0};  // steady-clock milliseconds; 0 when waiting
        std::thread thread;
    };

    void supervise();
    bool offer(const QString& path, const QString& fileName);
    void work(Worker& worker);
    void tally(const FileResult& result);
    BoundedQueue<WorkItem>* queueFor(WorkerKind kind);

    const LaunchSetup m_setup;
    ProgressWriter m_progress;
    std::vector<std::unique_ptr<Worker>> m_workers;
    std::array<std::unique_ptr<BoundedQueue<WorkItem>>, 3> m_queues;
    std::stop_source m_stop;
    std::thread m_supervisor;
    std::atomic<EngineState> m_state{EngineState::Running};
    mutable std::mutex m_endMutex;  // with m_ended: wakes waitForEnd() when the state leaves running
    mutable std::condition_variable m_ended;
    std::atomic<bool> m_found{false};
    std::atomic<bool> m_closed{false};
    int m_sequence = 0;  // the last work item's number in the launch; the supervisor's alone
    std::atomic<std::int64_t> m_seen{0}, m_queued{0}, m_taken{0}, m_detected{0}, m_vanished{0}, m_failed{0};
    std::atomic<std::int64_t> m_unreadable{0}, m_ownSkipped{0}, m_excluded{0};
};

// Milliseconds of the steady clock, never 0.
std::int64_t steadyMilliseconds();

}  // namespace vlt::engine
