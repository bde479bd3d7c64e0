#pragma once

#include <chrono>
#include <memory>

#include <QString>
#include <QStringList>

#include "vlt/engine/ScanTypes.h"

namespace vlt::engine {
class SearchEngine;
}

namespace vlt::client {

// The search engine as the scan request and the driver see it. The program hands in its engine;
// tests script the answers.
class EngineApi
{
public:
    virtual ~EngineApi() = default;
    virtual void setEnvironment(const engine::ScanEnvironment& environment) = 0;
    // `mode` 0 for the first line of a request, 1 for each further line.
    virtual void setPatterns(const QString& line, int mode) = 0;
    virtual void setExcludeRules(const QString& rule, int mode) = 0;
    // Starts a launch; its progress goes to `progress`. The result is for the trace only: every
    // launch, a refused one included, ends in state finished or stopped.
    virtual int launchFire(const engine::LaunchRequest& request, std::shared_ptr<engine::ProgressSink> progress) = 0;
    virtual engine::EngineState getState() = 0;
    // Returns once the launch has ended or `timeout` has passed, whichever comes first.
    virtual void waitForEnd(std::chrono::milliseconds timeout) = 0;
    virtual void holdFire() = 0;
    virtual void lockFire() = 0;
    [[nodiscard]] virtual bool getFind() = 0;
    virtual void countFolder(const QStringList& targets) = 0;
    // 0 while counting; otherwise the total number of files.
    virtual int getCountState() = 0;
};

// The program's search engine behind the driver's calls.
class LocalEngineApi final : public EngineApi
{
public:
    explicit LocalEngineApi(engine::SearchEngine& engine)
        : m_engine(engine)
    {}

    void setEnvironment(const engine::ScanEnvironment& environment) override;
    void setPatterns(const QString& line, int mode) override;
    void setExcludeRules(const QString& rule, int mode) override;
    int launchFire(const engine::LaunchRequest& request, std::shared_ptr<engine::ProgressSink> progress) override;
    engine::EngineState getState() override;
    void waitForEnd(std::chrono::milliseconds timeout) override;
    void holdFire() override;
    void lockFire() override;
    [[nodiscard]] bool getFind() override;
    void countFolder(const QStringList& targets) override;
    int getCountState() override;

private:
    engine::SearchEngine& m_engine;
};

}  // namespace vlt::client
