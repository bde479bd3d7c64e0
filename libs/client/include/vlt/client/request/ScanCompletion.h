#pragma once

#include <functional>
#include <optional>

#include <QDateTime>
#include <QString>

#include "vlt/client/report/ResultExport.h"
#include "vlt/client/results/ResultCounters.h"
#include "vlt/client/results/ResultListDocument.h"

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
};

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
