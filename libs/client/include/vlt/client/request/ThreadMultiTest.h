#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "vlt/client/request/EngineApi.h"
#include "vlt/client/request/ScanState.h"

namespace vlt {
class TraceLog;
}

namespace vlt::client {

using namespace Qt::StringLiterals;

class UserPrompt;

// The scan driver: launches the engine with the request, polls it every half second (a launch
// that ends wakes it at once), turns a cancel into a stop request, offers a way out when result
// processing stalls, closes the launch and records whether anything was found. Its questions go
// through `prompt`, which must be safe to call from the driver thread.
class ThreadMultiTest
{
public:
    struct Options
    {
        std::chrono::milliseconds pollInterval{500};
        int stallPolls = 120;  // negative states tolerated before the question
        QString appTitle;
    };

    ThreadMultiTest(EngineApi& engine,
                    ScanState& state,
                    UserPrompt& prompt,
                    TraceLog& trace,
                    std::shared_ptr<engine::ProgressSink> progress,
                    Options options);
    ~ThreadMultiTest();
    ThreadMultiTest(const ThreadMultiTest&) = delete;
    ThreadMultiTest& operator=(const ThreadMultiTest&) = delete;
    ThreadMultiTest(ThreadMultiTest&&) = delete;
    ThreadMultiTest& operator=(ThreadMultiTest&&) = delete;

    // Starts the driver thread; `onEnd` runs on that thread when it has finished.
    void start(std::function<void()> onEnd);
    // Waits for the driver thread.
    void join();
    // The driver's work, on the calling thread (the thread body; tests call it directly).
    void execute();

private:
    EngineApi& m_engine;
    ScanState& m_state;
    UserPrompt& m_prompt;
    TraceLog& m_trace;
    std::shared_ptr<engine::ProgressSink> m_progress;
    Options m_options;
    std::thread m_thread;
};

// The stall question of the driver.
inline const QString kStallQuestion = u"검사결과처리가 지연되고 있습니다.\r\n검사를 취소하시겠습니까?"_s;

}  // namespace vlt::client
