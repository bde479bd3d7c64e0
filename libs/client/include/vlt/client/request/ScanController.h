#pragma once

#include <functional>
#include <memory>

#include <QDateTime>
#include <QString>

#include "vlt/client/request/CrossThreadPrompt.h"
#include "vlt/client/request/EngineApi.h"
#include "vlt/client/request/ScanState.h"
#include "vlt/client/request/ThreadMultiTest.h"

namespace vlt {
class TraceLog;
}

namespace vlt::platform {
class RegistryStore;
}

namespace vlt::client {

struct AppSettings;
class InterfaceTemplates;
class UserPrompt;

// How a scan request ended.
enum class StartOutcome
{
    Started,
    Refused,  // a message was shown
    Dropped,  // an explicit file list that must not be scanned; nothing shown
};

// What the scan request runs against.
struct ScanServices
{
    AppSettings& settings;
    const InterfaceTemplates& templates;
    platform::RegistryStore& registry;
    EngineApi& engine;
    UserPrompt& prompt;
    TraceLog& trace;
    std::function<QDateTime()> clock = [] {
        return QDateTime::currentDateTime();
    };
    // Free and total bytes of the disk that holds a folder.
    std::function<std::pair<qint64, qint64>(const QString& folder)> diskSpace = {};
    ThreadMultiTest::Options driverOptions = {};
};

// The one way every scan starts: checks that a scan may run, builds the request, hands the
// environment, the patterns and the exclusion rules to the engine and starts the driver.
class ScanController
{
public:
    explicit ScanController(ScanServices services);
    ~ScanController();
    ScanController(const ScanController&) = delete;
    ScanController& operator=(const ScanController&) = delete;
    ScanController(ScanController&&) = delete;
    ScanController& operator=(ScanController&&) = delete;

    [[nodiscard]] ScanState& state() { return m_state; }

    // The selected-pattern list handed to every scan (PatternLines, "\r\n" each).
    void setPatternLines(const QString& lines) { m_patternLines = lines; }

    // Where the progress of every later scan goes (may be null).
    void setProgress(std::shared_ptr<engine::ProgressSink> progress) { m_progress = std::move(progress); }

    // Runs on the driver thread when it ends; the window schedules its completion from there.
    void setDriverEnd(std::function<void()> onEnd) { m_onDriverEnd = std::move(onEnd); }

    // Starts a scan of `targets` with the current SearchKind.
    StartOutcome ActionTestStart(const QStringList& targets);
    // Clears the cancel flag, sets the scan's id and date and rebuilds the exclusion list.
    void CreateTestInfo(const QDateTime& start);
    // The exclusion rules of the settings, one per line, each followed by "\r\n".
    [[nodiscard]] QString buildExclusionList() const;
    // The cancel control: a forced scan cannot be cancelled (message); otherwise stops the scan.
    void cancel();
    // Stops a running scan whatever its kind, for the program's end: the engine is asked to stop and
    // a question the driver is waiting for is dropped. Returns at once; joinDriver() waits.
    void stop();
    // Waits for the driver thread.
    void joinDriver();

private:
    bool checkCanStart();
    void prepareLaunch();
    // Marks the scan cancelled and asks the engine to stop.
    void requestStop();

    ScanServices m_services;
    ScanState m_state;
    QString m_patternLines;
    QString m_previousExclusions;
    std::shared_ptr<engine::ProgressSink> m_progress;
    std::function<void()> m_onDriverEnd;
    std::unique_ptr<CrossThreadPrompt> m_driverPrompt;  // made on the window thread for each driver
    std::unique_ptr<ThreadMultiTest> m_driver;
};

}  // namespace vlt::client
