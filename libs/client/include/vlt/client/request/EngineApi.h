#pragma once

#include <array>

#include <QString>

#include "vlt/engine/ScanTypes.h"

namespace vlt::client {

// The search engine as the scan request and the driver see it. The program uses the engine
// module's functions; tests script the answers.
class EngineApi
{
public:
    virtual ~EngineApi() = default;
    virtual void setEnvironment(const engine::ScanEnvironment& environment) = 0;
    // `mode` 0 for the first line of a request, 1 for each further line.
    virtual void setPatterns(const QString& line, int mode) = 0;
    virtual void setExcludeRules(const QString& rule, int mode) = 0;
    virtual int launchFire(const engine::LaunchRequest& request,
                           const std::array<engine::ProgressSlot*, 18>& progressSlots) = 0;
    // 1 finished, 2 all stopped, negative: result processing delayed, other: running.
    virtual int getState() = 0;
    virtual void holdFire() = 0;
    virtual void lockFire() = 0;
    [[nodiscard]] virtual bool getFind() = 0;
    virtual void countFolder(const QString& targets) = 0;
    // 0 while counting; otherwise the total number of files.
    virtual int getCountState() = 0;
};

// The engine module behind its exported functions.
class ModuleEngineApi final : public EngineApi
{
public:
    void setEnvironment(const engine::ScanEnvironment& environment) override;
    void setPatterns(const QString& line, int mode) override;
    void setExcludeRules(const QString& rule, int mode) override;
    int launchFire(const engine::LaunchRequest& request,
                   const std::array<engine::ProgressSlot*, 18>& progressSlots) override;
    int getState() override;
    void holdFire() override;
    void lockFire() override;
    [[nodiscard]] bool getFind() override;
    void countFolder(const QString& targets) override;
    int getCountState() override;
};

}  // namespace vlt::client
