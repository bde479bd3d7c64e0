#pragma once

#include <atomic>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "vlt/client/request/ScanRules.h"

namespace vlt::client {

// The request of the running scan and the flags the window, the driver and the completion share.
// The window thread writes the request fields before the driver starts; the flags are single
// values each side reads without a lock.
struct ScanState
{
    QString SearchKind = QStringLiteral("2");
    QString SearchKindSub;
    QString SearchID;
    QString SearchDate;
    QString forcedOrderId;  // id of a forced-scan order, if the scan runs for one
    QDateTime start;

    QStringList targetList;  // the targets, each a folder or a file
    QString patternList;     // PatternLines, "\r\n" each
    QString exclusionList;   // rules, one per line ("\r\n"), the server's folders appended
    QString serverExclusions;

    ScanSwitches checked;  // as the check boxes show them
    KindRules rules;
    LaunchSwitches launch;
    int priority = 3;
    engine::ProcessingMode fileProcessing = engine::ProcessingMode::ScanOnly;
    QString EnDeKind = QStringLiteral("0");

    QString kindLabel;
    QString priorityLabelText;
    QString processingLabelText;

    std::atomic<bool> running{false};
    std::atomic<bool> cancelled{false};
    std::atomic<bool> paused{false};
    std::atomic<bool> found{false};
    std::atomic<bool> countingStop{false};
};

}  // namespace vlt::client
