/*
 * Runs one scan from start to end state. The supervisor thread walks the targets and passes each
 * file to offer(), which queues candidates by kind; worker threads take them in work() and add the
 * outcomes to shared atomic counters. Once the walk ends, the supervisor closes the queues, joins
 * the workers and publishes the end state. A stop request travels through one stop source that the
 * walk, the queues and the workers all watch. start() comes once, after construction.
 */
#include "Launch.h"

#include <chrono>

#include "FileKind.h"
#include "TreeWalk.h"

namespace vlt::engine {

std::int64_t steadyMilliseconds()
{
    // The added millisecond keeps a clock reading of 0 apart from the 0 that marks a waiting
    // worker in busySince.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count() + 1;
}

Launch::Launch(LaunchSetup setup, std::vector<std::pair<WorkerKind, std::unique_ptr<FileWorker>>>&& workers)
    : m_setup(std::move(setup))
    , m_progress(m_setup.progress)
{
    for (auto& [kind, fileWorker] : workers) {
        auto worker = std::make_unique<Worker>();
        worker->kind = kind;
        worker->fileWorker = std::move(fileWorker);
        auto& queue = m_queues.at(static_cast<std::size_t>(kind));
        // Workers of one kind share a queue. A kind without a worker gets none, and offer() then
        // counts its files as seen but does not queue them.
        if (!queue) {
            queue = std::make_unique<BoundedQueue<WorkItem>>(m_setup.limits.queueCapacity);
        }
        m_workers.push_back(std::move(worker));
    }
}

Launch::~Launch()
{
    // Without the stop request first, join() would wait for the whole remaining scan.
    hold();
    join();
}

void Launch::start()
{
    for (auto& worker : m_workers) {
        // The raw pointer stays valid because m_workers owns each Worker on the heap until the
        // threads are joined.
        worker->thread = std::thread([this, raw = worker.get()] { work(*raw); });
    }
    m_supervisor = std::thread([this] { supervise(); });
}

void Launch::join()
{
    // Joining the supervisor is enough, as it joins the workers before it returns. The check makes
    // a second call, or one without start(), harmless.
    if (m_supervisor.joinable()) {
        m_supervisor.join();
    }
}

EngineState Launch::state() const
{
    const EngineState state = m_state;
    if (m_closed) {
        return EngineState::Idle;
    }
    if (state != EngineState::Running) {
        return state;
    }
    const std::int64_t now = steadyMilliseconds();
    const std::int64_t limit = m_setup.limits.delayedAfter.count();
    for (const auto& worker : m_workers) {
        // Read once into a local, because the worker may reset the field to 0 between the test and
        // the subtraction. With the default limit of 60000, a file busy for 60001 ms reads as
        // delayed, one at exactly 60000 does not.
        const std::int64_t since = worker->busySince;
        if (since != 0 && now - since > limit) {
            return EngineState::Delayed;
        }
    }
    return EngineState::Running;
}

EngineState Launch::waitForEnd(std::chrono::milliseconds timeout) const
{
    {
        std::unique_lock lock(m_endMutex);
        // Delayed is computed by state() and never stored in m_state, so a delayed launch keeps
        // the wait going until its timeout.
        m_ended.wait_for(lock, timeout, [this] { return m_state != EngineState::Running; });
    }
    return state();
}

LaunchStats Launch::stats() const
{
    // The values fill LaunchStats by position, so their order must follow its fields. They are
    // loaded one by one and may not match each other while the launch runs.
    return {m_seen, m_queued, m_taken, m_detected, m_vanished, m_failed, m_unreadable, m_ownSkipped, m_excluded};
}

BoundedQueue<WorkItem>* Launch::queueFor(WorkerKind kind)
{
    return m_queues.at(static_cast<std::size_t>(kind)).get();
}

bool Launch::offer(const QString& path, const QString& fileName)
{
    const std::int64_t seen = ++m_seen;
    const std::optional<WorkerKind> kind = kindOfFileName(fileName, m_setup.request);
    BoundedQueue<WorkItem>* queue = kind ? queueFor(*kind) : nullptr;
    if (queue == nullptr) {
        // Files that are not queued report only at multiples of the interval, such as 256 and 512,
        // to spare the sink; queued ones report below each time.
        if (seen % m_setup.limits.processedWriteEvery == 0) {
            m_progress.counts(seen, m_queued);
        }
        return !m_stop.stop_requested();
    }
    m_progress.counts(seen, ++m_queued);
    // Why: the number names the file in its result record and its search-log lines and seeds
    // the key of its encrypted copy, so it is counted once for the whole launch, not per kind.
    return queue->push(WorkItem{path, *kind, ++m_sequence}, m_stop.get_token());
}

void Launch::supervise()
{
    WalkOptions options;
    options.rules = &m_setup.rules;
    options.own = &m_setup.own;
    options.skipHidden = m_setup.request.checkAttr == 1;
    // The walk runs on this thread, so a full queue blocks it inside offer() until workers catch
    // up.
    const WalkStats walk = walkTargets(m_setup.request.targets,
                                       options,
                                       m_stop.get_token(),
                                       [this](const QString& path, const QString& name) { return offer(path, name); });
    m_unreadable = walk.unreadableFolders;
    m_ownSkipped = walk.ownSkipped;
    m_excluded = walk.excluded;
    // Writes the final totals, which the interval may have left behind: after 300 files without a
    // candidate, the last report said 256.
    m_progress.counts(m_seen, m_queued);
    // Closing must precede the joins, or workers waiting on an empty queue would never return.
    for (auto& queue : m_queues) {
        if (queue) {
            queue->close();
        }
    }
    for (auto& worker : m_workers) {
        if (worker->thread.joinable()) {
            worker->thread.join();
        }
    }
    const EngineState end = m_stop.stop_requested() ? EngineState::Stopped : EngineState::Finished;
    // The sink hears of the end before anyone polling or waiting can see it.
    m_progress.finished(end);
    {
        // Setting the state under the mutex keeps a waiter from missing the wake-up between
        // checking the state and going to sleep.
        std::lock_guard lock(m_endMutex);
        m_state = end;
    }
    m_ended.notify_all();
}

void Launch::tally(const FileResult& result)
{
    switch (result.outcome) {
    case FileOutcome::Detected:
        ++m_detected;
        m_found = true;
        break;
    case FileOutcome::Vanished:
        ++m_vanished;
        break;
    case FileOutcome::Failed:
        ++m_failed;
        break;
    default:
        break;
    }
}

void Launch::work(Worker& worker)
{
    const std::stop_token stop = m_stop.get_token();
    // The constructor made a queue for the kind of every worker, so the pointer is not null here.
    BoundedQueue<WorkItem>& queue = *queueFor(worker.kind);
    while (std::optional<WorkItem> item = queue.pop(stop)) {
        worker.busySince = steadyMilliseconds();
        ++m_taken;
        m_progress.beginItem(worker.kind, item->path);
        WorkerContext context{m_setup.environment,
                              m_setup.request,
                              m_setup.patterns,
                              stop,
                              [this, kind = worker.kind](const QString& step) { m_progress.step(kind, step); },
                              [this](const QString& path) {
                                  // Set at the moment of detection, so found() can turn true
                                  // before the file is finished and tallied.
                                  m_found = true;
                                  m_progress.detected(path);
                              }};
        FileResult result;
        // An exception escaping a thread function would end the process; here it costs one file,
        // counted as failed, and the loop goes on.
        try {
            result = worker.fileWorker->process(*item, context);
        } catch (...) {
            result.outcome = FileOutcome::Failed;
        }
        tally(result);
        worker.busySince = 0;
    }
    // Why: a worker may hold resources for its whole run (a long-lived extraction helper); they go
    // with the worker's last item, not with the launch object, which outlives the launch.
    worker.fileWorker.reset();
}

}  // namespace vlt::engine
