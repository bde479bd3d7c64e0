/*
 * Turns a list of paths left in a shared text block into a scan on the scan page. Both event
 * handlers first pass the partner check and the login flag, then read and parse their block and
 * meet in startRemoteScan. They differ when a scan is already running: one drops the request, the
 * other marks it as waiting in the session.
 */
#include "vlt/client/request/ScanSession.h"
#include "vlt/client/startup/AppSettings.h"
#include "vlt/client/startup/SettingsKeys.h"
#include "vlt/client/window/RemoteScanRequest.h"
#include "vlt/client/window/ShellRules.h"
#include "vlt/core/TraceLog.h"
#include "vlt/platform/SharedText.h"
#include "vlt/ui/ScanPage.h"
#include "vlt/ui/TFormVeltranaMain.h"

// Scans that other programs of this user ask for: the file manager's "scan with" entry
// (message 8524) and the partner program (8625). Each hands its list in a shared block.

namespace vlt::ui {
namespace {

using namespace Qt::StringLiterals;

constexpr int kPartnerChannel = 555;
constexpr int kRequestChannel = 100;
// The partner program's start notice; no partner program runs on this platform, so the notice
// is only traced.
const QString kWyvexStartNotice = u"EACBC1E4-968D-4b20-8B55-7DE5B0C05A9B"_s;

}  // namespace

// The partner is looked for only when WYVEX_MODE is "1"; with another value the check passes at
// once. Failure does more than return false: it warns the user and sends this window the close
// message, so callers must start nothing afterwards.
bool TFormVeltranaMain::wyvexCheckPasses()
{
    client::AppSettings& settings = m_session->settings();
    if (settings.commSource().value(client::keys::WYVEX_MODE) != u"1" || client::wyvexRunning()) {
        return true;
    }
    m_session->prompt().warning(appTitle(), client::kWyvexNotRunningMessage.toString());
    m_session->trace().trace(kPartnerChannel, u"Cant Find WYVEX"_s, QString());
    postToSelf(client::kMessageAppClose);
    return false;
}

void TFormVeltranaMain::EventRemoteTest()
{
    if (!wyvexCheckPasses()) {
        return;
    }
    // Tested before the block is read, so a request that arrives without a login or during a scan
    // leaves the block unread.
    if (!m_session->settings().LoginSucceeded || m_session->controller().state().running) {
        return;
    }
    const std::optional<QString> text = platform::SharedText::read(client::kRemoteScanBlock.toString(), true);
    // No block and a block of blanks are treated alike: no scan and no message.
    if (!text || text->trimmed().isEmpty()) {
        return;
    }
    const client::RemoteScanList list = client::plainRemoteScanList(*text);
    if (list.paths.isEmpty()) {
        return;
    }
    startRemoteScan(list.paths);
}

void TFormVeltranaMain::EventRemoteTest2()
{
    if (!wyvexCheckPasses() || !m_session->settings().LoginSucceeded) {
        return;
    }
    if (m_session->controller().state().running) {
        // Only the mark is kept; the block is not read on this path, so the session does not get
        // the paths here.
        m_session->markRemoteRequestWaiting();
        m_session->trace().trace(kRequestChannel, u"New RealTime Search Arrived"_s, QString());
        return;
    }
    const std::optional<QString> text = platform::SharedText::read(client::kWyvexRemoteScanBlock.toString(), false);
    if (!text || text->trimmed().isEmpty()) {
        return;
    }
    const client::RemoteScanList list = client::wyvexRemoteScanList(*text);
    for (qsizetype i = 0; i < list.paths.size(); ++i) {
        // Ids and paths are paired by position, so the parser must return at least as many ids as
        // paths, or at(i) runs out of range.
        m_session->trace().trace(kRequestChannel, u"FileId="_s + list.fileIds.at(i), u"File="_s + list.paths.at(i));
    }
    // Stored before the scan starts, and also when the list is empty.
    m_session->setWyvexRequest({list.fileIds, list.paths});
    m_session->trace().trace(kRequestChannel, u"Post WYVEX :"_s, kWyvexStartNotice);
    if (!list.paths.isEmpty()) {
        startRemoteScan(list.paths);
    }
}

void TFormVeltranaMain::startRemoteScan(const QStringList& paths)
{
    // Set before startScan, so the scan begins with this kind already in the shared state.
    // SearchKindSub keeps its former value.
    m_session->controller().state().SearchKind = u"1"_s;
    m_scanPage->startScan(paths);
    updateMenuHints();
}

}  // namespace vlt::ui
