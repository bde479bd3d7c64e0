/*
 * Forwards each call of the scan interface straight to an engine object in the same process. It
 * keeps no scan state of its own here, so the order of calls matters only as far as the engine
 * behind it requires.
 */
#include "vlt/client/request/EngineApi.h"

#include "vlt/engine/SearchEngine.h"

namespace vlt::client {

void LocalEngineApi::setEnvironment(const engine::ScanEnvironment& environment)
{
    m_engine.setEnvironment(environment);
}

void LocalEngineApi::setPatterns(const QString& line, int mode)
{
    m_engine.setPattern(line, mode);
}

void LocalEngineApi::setExcludeRules(const QString& rule, int mode)
{
    m_engine.addExclusionRule(rule, mode);
}

int LocalEngineApi::launchFire(const engine::LaunchRequest& request, std::shared_ptr<engine::ProgressSink> progress)
{
    // The launch result crosses this interface as a plain int, so callers compare numbers, not the
    // engine's own type. The progress sink is handed on without keeping a reference here.
    return static_cast<int>(m_engine.launch(request, std::move(progress)));
}

engine::EngineState LocalEngineApi::getState()
{
    return m_engine.state();
}

void LocalEngineApi::waitForEnd(std::chrono::milliseconds timeout)
{
    (void)m_engine.waitForEnd(timeout);
}

void LocalEngineApi::holdFire()
{
    m_engine.hold();
}

void LocalEngineApi::lockFire()
{
    (void)m_engine.lock();
}

bool LocalEngineApi::getFind()
{
    return m_engine.found();
}

void LocalEngineApi::countFolder(const QStringList& targets)
{
    m_engine.countFolder(targets);
}

int LocalEngineApi::getCountState()
{
    return m_engine.countState();
}

}  // namespace vlt::client
