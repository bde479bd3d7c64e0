#pragma once

#include <functional>
#include <optional>

#include <QDateTime>
#include <QString>

#include "vlt/client/report/ResultExport.h"
#include "vlt/client/results/ResultCounters.h"
#include "vlt/client/results/ResultListDocument.h"
#include "vlt/client/scan/PipelineShared.h"

namespace vlt {
class TraceLog;
}

namespace vlt::link {
class LinkState;
}

namespace vlt::client {

struct AppSettings;
struct ScanState;
class InterfaceTemplates;
class OnlineGate;
class PendingLog;
class UserPrompt;

// What the completion handler works with.
struct CompletionServices
{
    AppSettings& settings;
    const InterfaceTemplates& templates;
    const OnlineGate& gate;
    const PendingLog& pendingLog;
    UserPrompt& prompt;
    TraceLog& trace;
    ResultListDocument& resultList;
    link::LinkState& link;  // holds the result store the list is written from
    std::function<QDateTime()> clock = [] {
        return QDateTime::currentDateTime();
    };
    int patternCategories = 0;  // length of the category hit counts
    // The files of the Wyvex request the scan ran for, if any: the export uses them and then
    // clears them.
    std::optional<WyvexRequestFiles>* wyvexRequest = nullptr;
    // The logged-in user's values that the scan-period record carries.
    ScanUserValues user{};
    // The log-module launcher: starts the log sender when needed and wakes it (`notify` true)
    // once the scan-period record waits in the pending log. None: nothing is started.
    std::function<bool(bool notify)> logModule{};
    // Set while a remote scan request waits for the running scan to end; completion clears it
    // and posts the request's message (8625) again through `postMessage`.
    bool* remoteRequestWaiting = nullptr;
    std::function<void(quint32 message)> postMessage{};
};

// The message of a remote scan request, posted again by completion when one waited.
inline constexpr quint32 kRemoteScanRequestMessage = 8625;

// What completion found, for the window to show.
struct CompletionReport
{
    bool ran = false;        // false when called for another sender, or ended early
    bool cancelled = false;  // the scan was cancelled: the scan-start panel comes back
    QString lastScanText;    // "yyyy-MM-dd, hh:mm:ss" when written
    ResultCounters counters;
    CategoryHitCounts categoryHits;
    int resultRows = 0;
    QString exportPath;  // the result sheet written for the window and the partner program
};

// The driver's end handler, on the window thread: records the scan's end, reports the scan
// period in the server editions, has the result list written anew from the result store, reloads
// and recounts it, and returns the kind to a normal scan.
CompletionReport ThreadDone_Search(ScanState& state, CompletionServices& services, bool senderIsDriver);

}  // namespace vlt::client
