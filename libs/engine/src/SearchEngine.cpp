/*
 * Keeps the settings for the next launch, starts a launch from a copy of them and runs a separate
 * background count of files. The setters work under setupMutex; launch() reads the settings under
 * the same lock, builds the workers and swaps the new launch in under launchMutex. Calls that ask
 * about or stop a launch first take their own shared pointer to it, so a swap cannot free it while
 * they use it. The count has its own thread and mutex and shares only the settings with the
 * launches.
 */
#include "vlt/engine/SearchEngine.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <thread>

#include "Launch.h"
#include "TreeWalk.h"

namespace vlt::engine {

struct SearchEngine::Impl
{
    explicit Impl(EngineLimits engineLimits)
        : limits(engineLimits)
    {}

    // Everything the next launch will copy; guarded by setupMutex.
    std::mutex setupMutex;
    EngineLimits limits;
    // Not owned: only the bare pointer is kept, so the factory must live as long as launch() or
    // launchFile() may use it.
    FileWorkerFactory* factory = nullptr;
    ScanEnvironment environment;
    QStringList patterns;
    ExclusionRules rules;
    QStringList ownPaths;  // added by the caller, besides the environment's folders
    // Follows the latest launch request, as no setter exists for it. countFolder() skips hidden
    // names only when it is 1.
    int checkAttr = 1;

    // The current launch; the pointer is swapped under launchMutex, never held across a wait.
    mutable std::mutex launchMutex;
    std::shared_ptr<Launch> launch;

    // The background count.
    std::mutex countMutex;  // serialises countFolder() calls
    std::jthread counter;
    // -1 before the first count and after one that found no file, 0 while a count runs, else the
    // number of files.
    std::atomic<int> countResult{-1};

    // Hands out a copy of the pointer, so the lock is held only for the copy and the caller may
    // then wait on the launch freely.
    [[nodiscard]] std::shared_ptr<Launch> current() const
    {
        std::lock_guard lock(launchMutex);
        return launch;
    }

    OwnPaths ownPathsLocked() const;
    int documentWorkers() const;
};

// The caller must hold setupMutex, since environment and ownPaths are read here. Locking it again
// inside would deadlock, as std::mutex is not recursive.
OwnPaths SearchEngine::Impl::ownPathsLocked() const
{
    OwnPaths own;
    for (const QString& path :
         {environment.logFolder, environment.indexRoot, environment.outputRoot, environment.encryptFolder}) {
        own.add(path);
    }
    for (const QString& path : ownPaths) {
        own.add(path);
    }
    return own;
}

// A positive limit is taken as it is. Otherwise the core count is held between 1 and 4: 16 cores
// give 4, 2 give 2, and 0, which hardware_concurrency() returns when it cannot tell, gives 1.
int SearchEngine::Impl::documentWorkers() const
{
    if (limits.documentWorkers > 0) {
        return limits.documentWorkers;
    }
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores, 1, 4);
}

SearchEngine::SearchEngine(EngineLimits limits)
    : m_impl(std::make_unique<Impl>(limits))
{}

SearchEngine::~SearchEngine()
{
    if (const std::shared_ptr<Launch> launch = m_impl->current()) {
        launch->detachProgress();
        launch->hold();
        launch->join();
    }
    // The count's thread writes countResult, which Impl destroys before counter, so the thread has
    // to end before the members go.
    m_impl->counter = {};  // requests stop and joins
}

void SearchEngine::setWorkerFactory(FileWorkerFactory* factory)
{
    std::lock_guard lock(m_impl->setupMutex);
    m_impl->factory = factory;
}

void SearchEngine::setEnvironment(const ScanEnvironment& environment)
{
    std::lock_guard lock(m_impl->setupMutex);
    m_impl->environment = environment;
}

void SearchEngine::setPattern(const QString& line, int mode)
{
    std::lock_guard lock(m_impl->setupMutex);
    // Mode 0 starts a new list with this line, other modes append to it: "a" with 0, then "b" with
    // 1, leaves both.
    if (mode == 0) {
        m_impl->patterns.clear();
    }
    QString text = line;
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r'))) {
        text.chop(1);
    }
    m_impl->patterns.append(text);
}

void SearchEngine::addExclusionRule(const QString& rule, int mode)
{
    std::lock_guard lock(m_impl->setupMutex);
    m_impl->rules.add(rule, mode);
}

void SearchEngine::addOwnPath(const QString& path)
{
    std::lock_guard lock(m_impl->setupMutex);
    if (!m_impl->ownPaths.contains(path)) {
        m_impl->ownPaths.append(path);
    }
}

LaunchStart SearchEngine::launch(const LaunchRequest& request, std::shared_ptr<ProgressSink> progress)
{
    const EngineState now = state();
    // A launch in another state, or none at all, may be replaced.
    if (now == EngineState::Running || now == EngineState::Delayed) {
        return LaunchStart::Busy;
    }
    std::vector<std::pair<WorkerKind, std::unique_ptr<FileWorker>>> workers;
    LaunchSetup setup;
    {
        // One hold of the lock covers worker creation and the copy of the settings, so no setter
        // can change them halfway. create() therefore runs under setupMutex and must not call back
        // into a setter.
        std::lock_guard lock(m_impl->setupMutex);
        if (m_impl->factory == nullptr) {
            return LaunchStart::NoFactory;
        }
        const std::array<std::pair<WorkerKind, bool>, 3> kinds = {{{WorkerKind::Documents, request.documents},
                                                                   {WorkerKind::Images, request.images},
                                                                   {WorkerKind::Archives, request.archives}}};
        for (const auto& [kind, on] : kinds) {
            // With all three kinds on, no limit set and 4 cores, this asks for 4 + 1 + 1 = 6
            // workers.
            const int count = !on ? 0 : kind == WorkerKind::Documents ? m_impl->documentWorkers() : 1;
            for (int i = 0; i < count; ++i) {
                // A null from the factory is passed over, and the launch goes on with the workers
                // it did get.
                if (std::unique_ptr<FileWorker> worker = m_impl->factory->create(kind)) {
                    workers.emplace_back(kind, std::move(worker));
                }
            }
        }
        setup = LaunchSetup{m_impl->environment,
                            m_impl->patterns,
                            m_impl->rules,
                            m_impl->ownPathsLocked(),
                            request,
                            std::move(progress),
                            m_impl->limits};
        m_impl->checkAttr = request.checkAttr;
    }
    // Must be read before `workers` is moved from on the next line.
    const bool anyWorker = !workers.empty();
    auto next = std::make_shared<Launch>(std::move(setup), std::move(workers));
    std::shared_ptr<Launch> previous;
    {
        // The old launch is only taken out here and released after the lock is gone, so current()
        // never waits for its threads to be joined.
        std::lock_guard lock(m_impl->launchMutex);
        previous = std::exchange(m_impl->launch, next);
    }
    previous.reset();  // ended already: joins at once
    next->start();
    // Even without a worker the new launch is installed and started, so state() reports on it from
    // here on.
    return anyWorker ? LaunchStart::Started : LaunchStart::NoWorker;
}

EngineState SearchEngine::state() const
{
    const std::shared_ptr<Launch> launch = m_impl->current();
    return launch ? launch->state() : EngineState::Idle;
}

EngineState SearchEngine::waitForEnd(std::chrono::milliseconds timeout) const
{
    // Waits without holding launchMutex, so another thread can still call hold() or state()
    // meanwhile.
    const std::shared_ptr<Launch> launch = m_impl->current();
    return launch ? launch->waitForEnd(timeout) : EngineState::Idle;
}

void SearchEngine::hold()
{
    if (const std::shared_ptr<Launch> launch = m_impl->current()) {
        launch->hold();
    }
}

bool SearchEngine::lock()
{
    const std::shared_ptr<Launch> launch = m_impl->current();
    if (!launch) {
        return true;
    }
    // A launch still at work is neither stopped nor waited for: the answer is false at once and
    // the caller asks again. Otherwise the join comes first, then the close.
    const EngineState now = launch->state();
    if (!hasEnded(now) && now != EngineState::Idle) {
        return false;
    }
    launch->join();
    launch->close();
    return true;
}

bool SearchEngine::found() const
{
    const std::shared_ptr<Launch> launch = m_impl->current();
    return launch && launch->found();
}

LaunchStats SearchEngine::lastStats() const
{
    const std::shared_ptr<Launch> launch = m_impl->current();
    return launch ? launch->stats() : LaunchStats{};
}

void SearchEngine::countFolder(const QStringList& targets)
{
    std::lock_guard countLock(m_impl->countMutex);
    // Has to finish before countResult is set to 0 below, or the earlier thread could overwrite
    // the new count's value.
    m_impl->counter = {};  // stops and joins an earlier count
    WalkOptions options;
    // WalkOptions holds bare pointers, so the copies live on the heap and the lambda captures
    // their shared pointers, which keeps them alive as long as the thread's function.
    auto rules = std::make_shared<ExclusionRules>();
    auto own = std::make_shared<OwnPaths>();
    {
        std::lock_guard lock(m_impl->setupMutex);
        *rules = m_impl->rules;
        *own = m_impl->ownPathsLocked();
        options.skipHidden = m_impl->checkAttr == 1;
    }
    options.rules = rules.get();
    options.own = own.get();
    m_impl->countResult = 0;
    m_impl->counter = std::jthread([this, targets, options, rules, own](std::stop_token stop) {
        const WalkStats stats =
            walkTargets(targets, options, std::move(stop), [](const QString&, const QString&) { return true; });
        // The walk counts in 64 bits, the result is an int: more than 2147483647 files are
        // reported as 2147483647.
        const std::int64_t files = std::min<std::int64_t>(stats.files, std::numeric_limits<int>::max());
        m_impl->countResult = files > 0 ? static_cast<int>(files) : -1;
    });
}

int SearchEngine::countState() const
{
    return m_impl->countResult;
}

int SearchEngine::launchFile(const QString& path, const QString& output)
{
    FileWorkerFactory* factory = nullptr;
    {
        std::lock_guard lock(m_impl->setupMutex);
        // Only the pointer is read under the lock; the extraction runs without it, so a long one
        // does not hold up setters or launch().
        factory = m_impl->factory;
    }
    if (factory == nullptr) {
        return -1;
    }
    try {
        return factory->extractText(path, output) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

}  // namespace vlt::engine
