/*
 * Finishes a scan once its driver has ended. ThreadDone_Search clears the extract folder, records
 * the scan period, rebuilds and loads the result list, exports a sheet when there is something to
 * export, and then resets the shared ScanState for the next scan. What the caller needs to show is
 * collected in a CompletionReport, whose "ran" flag is set only when the whole sequence was
 * completed. The steps depend on their order: counters and sheet need the reloaded list, and the
 * state is reset after its last use.
 */
#include "vlt/client/request/ScanCompletion.h"

#include <utility>

#include <QFile>

#include "vlt/client/foundation/FileHelpers.h"
#include "vlt/client/foundation/InterfaceTemplates.h"
#include "vlt/client/foundation/OnlineGate.h"
#include "vlt/client/foundation/PendingLog.h"
#include "vlt/client/foundation/RequestHeaders.h"
#include "vlt/client/foundation/TemplateMessages.h"
#include "vlt/client/foundation/UserPrompt.h"
#include "vlt/client/request/ScanState.h"
#include "vlt/client/startup/AppSettings.h"
#include "vlt/client/startup/SettingsKeys.h"
#include "vlt/core/TraceLog.h"
#include "vlt/link/LinkState.h"

namespace vlt::client {

using namespace Qt::StringLiterals;

namespace {

constexpr int kChannel = 1000;
constexpr int kRemoteChannel = 100;
const QString kTds = u"TDS"_s;

// The scan-period record of the server editions. False when there is no template.
bool reportScanPeriod(const ScanState& state, CompletionServices& services, const QDateTime& end)
{
    // The template is looked up before anything is recorded, so an empty one leaves the pending
    // log untouched.
    const QString body = services.templates.section(request_header::kSendSearchDate);
    if (body.isEmpty()) {
        services.prompt.warning(services.settings.AppTitle, EmptyTemplateMessage(EmptyTemplatePlace::SendSearchDate));
        return false;
    }
    const AppSettings& s = services.settings;
    const ScanUserValues& user = services.user;
    // Kind "5" is recorded as "2"; the other kinds go out unchanged, for example "3" stays "3".
    const QString kind = state.SearchKind == u"5" ? QStringLiteral("2") : state.SearchKind;
    const QString record = FillPlaceholders(body,
                                            {{u"COMPANYID", user.companyId},
                                             {u"DEPTCODE", user.deptCode},
                                             {u"DEPTNAME", user.deptName},
                                             {u"USERID", user.userId},
                                             {u"USERNAME", user.userName},
                                             {u"USERTYPE", user.userType},
                                             {u"SEARCHTYPE", kind},
                                             {u"SEARCHID", state.SearchID},
                                             {u"STARTDATETIME", state.SearchDate},
                                             {u"ENDDATETIME", end.toString(QStringLiteral("yyyyMMddhhmmss"))},
                                             {u"IPADDRESS", s.localIPAddress},
                                             {u"CLIENTID", s.macAddress}});
    // A failed append is only traced. The function still returns true, so the result list is
    // rebuilt and the state reset as usual.
    if (!services.pendingLog.append(record)) {
        services.trace.trace(kChannel, kTds, QStringLiteral("Pending log append failed"));
    }
    if (services.logModule) {
        services.logModule(true);
    }
    return true;
}

// Fills the counters, the row count and the category hits of the report. The list must be written
// and loaded before it is counted, and the hits must be read before the counter file is written
// from them.
void regenerateResultList(CompletionServices& services, CompletionReport& report)
{
    TraceLog& trace = services.trace;
    const QString& path = services.settings.paths.resultListFile;
    trace.trace(kChannel, kTds, QStringLiteral("Call ListLastSearchRecord"));
    // The list is replaced whole, so a crash while it is written leaves the previous one. A list
    // that cannot be written is removed rather than shown for this scan: it loads as empty, and
    // the next scan writes it again.
    if (!services.link.writeLastResultList(path)) {
        QFile::remove(path);
    }
    trace.trace(kChannel, kTds, QStringLiteral("Load Result XML"));
    services.resultList.load(path);
    trace.trace(kChannel, kTds, QStringLiteral("XML Loaded"));
    trace.trace(kChannel, kTds, QStringLiteral("RdoBtn clicked >>> and Set Result List"));
    trace.trace(kChannel, kTds, QStringLiteral("Call ActionResultCount"));
    report.counters = ActionResultCount(services.resultList);
    report.resultRows = services.resultList.recordCount();
    // One zero for each pattern category, so a category has a defined count before the chart file
    // is read into the list.
    report.categoryHits = CategoryHitCounts(services.patternCategories, 0);
    ReadChartFile(path + QStringLiteral(".chr"), report.categoryHits, trace);
    // The counter file keeps the last scan with detections.
    if (report.resultRows > 0) {
        SetNumbersFromResultLog(path + QStringLiteral(".cnt"), report.counters, report.categoryHits, trace);
    }
}

// Writes the result sheet of the new list; a Wyvex request's files are used once and dropped.
QString saveResultSheet(CompletionServices& services, const CompletionReport& report)
{
    const AppSettings& s = services.settings;
    ResultExportInput input{
        .list = services.resultList,
        .categoryHits = report.categoryHits,
        .totalCountLabel = QString::number(services.resultList.attribute(QStringLiteral("total")).toInt()),
        .userId = s.profile.userId,
        .companyId = s.profile.companyId,
        .departmentCode = s.main.value(QStringLiteral("DeptCode")),
        .reportFolder = s.paths.reportFolder,
        .wyvexRequest = std::nullopt,
    };
    if (services.wyvexRequest != nullptr) {
        // std::exchange takes the request out and leaves nullopt in the caller's slot, so its file
        // ids cannot reach the sheet of a later scan.
        input.wyvexRequest = std::exchange(*services.wyvexRequest, std::nullopt);
    }
    return SaveResultToXls(input, services.trace);
}

}  // namespace

// Must be called while the state still describes the finished scan, because the kind, the found
// flag, the cancel flag and the order id all steer the steps below.
CompletionReport ThreadDone_Search(ScanState& state, CompletionServices& services, bool senderIsDriver)
{
    TraceLog& trace = services.trace;
    CompletionReport report;
    trace.trace(kChannel, kTds, QStringLiteral("Threda Done - Search"));
    // A call that does not come from the driver changes nothing and returns a report with its
    // default values.
    if (!senderIsDriver) {
        trace.trace(kChannel, kTds, QStringLiteral("End"));
        return report;
    }
    state.countingStop = true;
    DeleteFilesInFolder(services.settings.paths.extractFolder, QStringLiteral("*"), true);

    // A real-time scan (kind "1") that found nothing leaves no last-scan time and no period
    // record. The other kinds leave them even without a detection.
    if (state.SearchKind != u"1" || state.found) {
        trace.trace(kChannel, kTds, QStringLiteral("Send Log to Server"));
        const QDateTime end = services.clock();
        report.lastScanText = end.toString(QStringLiteral("yyyy-MM-dd, hh:mm:ss"));
        // Written before the gate is asked, so the local time of the last scan is kept even when
        // reporting is not allowed.
        WriteLastLog(services.settings.paths.lastLogFile, end);
        if (services.gate.allows() && !reportScanPeriod(state, services, end)) {
            return report;  // the kind and the flags keep their values
        }
    }
    regenerateResultList(services, report);
    // Copied now because the flag in the state is cleared further down, while the caller still
    // needs to know how the scan ended.
    report.cancelled = state.cancelled;
    if (report.cancelled) {
        trace.trace(kChannel, kTds, QStringLiteral("Canceled mode - call main pannel"));
    } else {
        // The order id is stored only for a scan that was not cancelled, so a cancelled order is
        // not noted as the last one done.
        if (!state.forcedOrderId.isEmpty()) {
            services.settings.main.setValue(QStringLiteral("LastForceTestID"), state.forcedOrderId);
        }
        trace.trace(kChannel, kTds, QStringLiteral("Result Pannel BringToFront"));
        // With no rows no sheet is written and exportPath keeps its default value.
        if (report.resultRows > 0) {
            trace.trace(kChannel, kTds, QStringLiteral("Save XLS file"));
            report.exportPath = saveResultSheet(services, report);
        }
    }
    state.cancelled = false;
    // Back to the ordinary scan, which is also what kindRules falls back to for a kind it does not
    // list.
    state.SearchKind = QStringLiteral("2");
    state.SearchKindSub = QStringLiteral("2");
    // A leftover order id would be taken by searchId() as the id of the next scan.
    state.forcedOrderId.clear();
    // ActionTestStart refuses while this flag is set. It is cleared before the message below is
    // posted, so a scan started by that message is not turned away.
    state.running = false;
    if (services.remoteRequestWaiting != nullptr && *services.remoteRequestWaiting) {
        trace.trace(kRemoteChannel, QStringLiteral("New Arrived RealTime Search -Start -"), QString());
        *services.remoteRequestWaiting = false;
        if (services.postMessage) {
            services.postMessage(kRemoteScanRequestMessage);
        }
    }
    report.ran = true;
    trace.trace(kChannel, kTds, QStringLiteral("End"));
    return report;
}

}  // namespace vlt::client
