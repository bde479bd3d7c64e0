/*
 * Drives one engine launch on a thread of its own: it turns the scan state into a launch request,
 * fires it and polls the engine until the launch ends. Pause and cancel requests are read from the
 * shared ScanState on each pass, and the outcome goes back there as the found flag. The caller
 * uses start() and then join(); the destructor joins too, so the thread cannot outlive the object
 * it works on.
 */
#include "vlt/client/request/ThreadMultiTest.h"

#include "vlt/client/foundation/UserPrompt.h"
#include "vlt/core/TraceLog.h"

namespace vlt::client {
namespace {

constexpr int kChannel = 1000;

QString bit(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

}  // namespace

// Clears the found flag of an earlier run, so it stays false unless this run sets it. The trace
// stamp goes down to the hour only: ten digits, the same for two drivers made within one hour.
ThreadMultiTest::ThreadMultiTest(EngineApi& engine,
                                 ScanState& state,
                                 UserPrompt& prompt,
                                 TraceLog& trace,
                                 std::shared_ptr<engine::ProgressSink> progress,
                                 Options options)
    : m_engine(engine)
    , m_state(state)
    , m_prompt(prompt)
    , m_trace(trace)
    , m_progress(std::move(progress))
    , m_options(std::move(options))
{
    m_state.found = false;
    m_trace.setScanStamp(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhh")));
    m_trace.trace(kChannel, QStringLiteral("Create"), QStringLiteral("Ready..."));
}

ThreadMultiTest::~ThreadMultiTest()
{
    join();
}

// onEnd runs on the driver thread after execute() has returned, so it must not call join() on this
// object. An earlier thread has to be joined before start() is called again, because assigning
// over a joinable std::thread ends the program.
void ThreadMultiTest::start(std::function<void()> onEnd)
{
    m_thread = std::thread([this, end = std::move(onEnd)] {
        execute();
        if (end) {
            end();
        }
    });
}

// May be called repeatedly, or without a start; it then returns at once.
void ThreadMultiTest::join()
{
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void ThreadMultiTest::execute()
{
    const QString execute = QStringLiteral("Execute");
    engine::LaunchRequest request;
    request.targets = m_state.targetList;
    request.searchDate = m_state.SearchDate;
    request.searchId = m_state.SearchID;
    // A kind that is not a number becomes 0 here, as QString::toInt() gives 0 on failure.
    request.searchKind = m_state.SearchKind.toInt();
    request.priority = m_state.priority;
    request.enDeKind = m_state.EnDeKind.toInt();
    request.fileProcessing = m_state.fileProcessing;
    const LaunchSwitches launch = launchSwitches(m_state.SearchKind, m_state.SearchKindSub, m_state.rules.switches);
    request.checkAttr = launch.checkAttr;
    request.documents = launch.switches.documents;
    request.images = launch.switches.images;
    request.archives = launch.switches.archives;
    // The switches worked out for this launch are stored before firing, so the state already holds
    // them when the engine starts.
    m_state.launch = launch;

    m_trace.trace(kChannel, execute, QStringLiteral("Calling Fire"));
    m_trace.trace(kChannel, QStringLiteral("SKind ="), m_state.SearchKind);
    m_trace.trace(kChannel, QStringLiteral("SKindSub ="), m_state.SearchKindSub);
    m_trace.trace(kChannel, QStringLiteral("Attr ="), QString::number(launch.checkAttr));
    m_trace.trace(kChannel, QStringLiteral("Doc ="), bit(request.documents));
    m_trace.trace(kChannel, QStringLiteral("Img ="), bit(request.images));
    m_trace.trace(kChannel, QStringLiteral("Zip ="), bit(request.archives));
    // The returned number is only traced; the loop below is entered whatever it is and relies on
    // getState() alone.
    const int fired = m_engine.launchFire(request, m_progress);
    m_trace.trace(kChannel, execute, QStringLiteral("Fired=") + QString::number(fired));

    bool finished = false;
    int stalls = 0;
    for (;;) {
        // A pause is handled like a cancel: the engine is told to hold, again on each pass, and
        // the loop goes on until the engine itself reports an end.
        if (m_state.paused || m_state.cancelled) {
            m_trace.trace(kChannel, execute, QStringLiteral("Thread Canceled"));
            m_engine.holdFire();
        }
        const engine::EngineState state = m_engine.getState();
        if (state == engine::EngineState::Finished) {
            m_trace.trace(kChannel, execute, QStringLiteral("Fire Thread finished"));
            finished = true;
            break;
        }
        if (state == engine::EngineState::Stopped) {
            m_trace.trace(kChannel, execute, QStringLiteral("Fire Thread all stopped"));
            break;
        }
        // Only Delayed polls are counted, and they need not follow one another. With stallPolls at
        // 3 the question comes on the fourth such poll; if the user declines, counting starts
        // again from zero.
        if (state == engine::EngineState::Delayed && ++stalls > m_options.stallPolls) {
            stalls = 0;
            if (m_prompt.question(m_options.appTitle, kStallQuestion)) {
                m_trace.trace(kChannel, execute, QStringLiteral("User Cancel on Waiting"));
                m_engine.holdFire();
                // Giving up on a stalled launch counts as finished, so that what was found up to
                // then is still looked up below.
                finished = true;
                break;
            }
        }
        m_engine.waitForEnd(m_options.pollInterval);
    }
    // After a Stopped launch this is skipped and found keeps the false set by the constructor.
    if (finished) {
        m_engine.lockFire();
        m_trace.trace(kChannel, execute, QStringLiteral("Finish Search Task : VLTKar_LockFire Calling"));
        if (m_engine.getFind()) {
            m_state.found = true;
            m_trace.trace(kChannel, execute, QStringLiteral("Find Result"));
        }
    }
}

}  // namespace vlt::client
