/*
 * Makes sure the separate log program is running and tells it, by a message to its window, whether
 * to notify or hold. The window class is the sign of a running instance: run() starts the program
 * when no such window exists, then looks again before posting.
 */
#include "vlt/client/session/LogModuleLauncher.h"

#include <QFileInfo>

#include "vlt/client/foundation/OnlineGate.h"
#include "vlt/client/foundation/UserPrompt.h"
#include "vlt/client/session/SessionMessages.h"
#include "vlt/platform/InstanceBus.h"
#include "vlt/platform/ProcessLauncher.h"

namespace vlt::client {

using namespace Qt::StringLiterals;

const QString LogModuleLauncher::kWindowClass = u"TFormVltLog"_s;
const QString LogModuleLauncher::kProgramName = u"vltlog"_s;

LogModuleLauncher::LogModuleLauncher(const OnlineGate& gate,
                                     platform::ProcessLauncher& launcher,
                                     platform::InstanceBus& bus,
                                     UserPrompt& prompt,
                                     QString caption,
                                     QString programFolder,
                                     QString logFolder)
    : m_gate(gate)
    , m_launcher(launcher)
    , m_bus(bus)
    , m_prompt(prompt)
    , m_caption(std::move(caption))
    , m_programFolder(std::move(programFolder))
    , m_logFolder(std::move(logFolder))
{}

// True does not prove that the log program runs: a closed gate also gives true, with nothing
// started or posted.
bool LogModuleLauncher::run(bool notify)
{
    if (!m_gate.allows()) {
        return true;
    }
    if (!m_bus.windowExists(kWindowClass)) {
        // The name is appended directly, so the folder has to end with its separator.
        const QString program = m_programFolder + kProgramName;
        const QFileInfo info(program);
        if (!info.exists()) {
            m_prompt.warning(m_caption, session_text::LogModuleMissing);
            return false;
        }
        if (!info.isFile() || !info.isExecutable()
            || !m_launcher.startDetached(program, {u"/logpath"_s, m_logFolder}, m_programFolder)) {
            m_prompt.warning(m_caption, session_text::LogModuleBroken);
            return false;
        }
    }
    // A detached start does not wait for the window. If it is not up yet, the result is false
    // without a warning.
    if (!m_bus.windowExists(kWindowClass)) {
        return false;
    }
    return m_bus.postMessage(kWindowClass, {notify ? kNotify : kHold, 0, 0});
}

}  // namespace vlt::client
