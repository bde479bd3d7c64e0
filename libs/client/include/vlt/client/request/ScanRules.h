#pragma once

#include <optional>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "vlt/engine/ScanTypes.h"

namespace vlt::client {

// The three content switches of a scan.
struct ScanSwitches
{
    bool documents = true;
    bool images = false;
    bool archives = false;

    [[nodiscard]] bool any() const { return documents || images || archives; }

    bool operator==(const ScanSwitches&) const = default;
};

// What the kind of a scan decides before it starts.
struct KindRules
{
    QString label;
    qint64 fastSizeLimit = 0;  // bytes; 0 = no limit
    ScanSwitches switches;
};

// The switches the engine is launched with, after the launch rules.
struct LaunchSwitches
{
    int checkAttr = 1;
    ScanSwitches switches;
    bool operator==(const LaunchSwitches&) const = default;
};

// Panel label, size limit and switches for `kind` ("0" … "5") and `kindSub` ("3" = fast variant).
[[nodiscard]] KindRules kindRules(const QString& kind, const QString& kindSub, const ScanSwitches& checked);
// Attribute check and switches of the launch: images off for forced and scheduled scans, archives
// too for their fast variants.
[[nodiscard]] LaunchSwitches launchSwitches(const QString& kind, const QString& kindSub, const ScanSwitches& switches);
// "우선순위(…)" for 0, 1, 3, 5; nullopt for other values (the label stays as it was).
[[nodiscard]] std::optional<QString> priorityLabel(int priority);
// "파일처리(…)" for 0, 1, 4; nullopt for other values.
[[nodiscard]] std::optional<QString> processingLabel(engine::ProcessingMode fileProcessing);

// Targets as both folder pickers hand them on: every path ends in "/", the list is sorted and
// paths inside another target are dropped. `dropRemote` also drops empty and network paths.
[[nodiscard]] QStringList normaliseTargets(QStringList paths, bool dropRemote);

// The scan id: the order's id when given, else "R" (kind "1") or "N" + the start time.
[[nodiscard]] QString searchId(const QString& kind, const QDateTime& start, const QString& orderId = {});
// The start time as 14 digits.
[[nodiscard]] QString searchDate(const QDateTime& start);

// Whether an explicit file list (kind "1") must be dropped silently: a target with the extension
// ".COPY", a path holding the product's folder name, or a target that an exclusion rule covers.
[[nodiscard]] bool dropsFileList(const QStringList& targets, const QStringList& exclusionRules);

// Free share of the disk in percent, rounded; the refusal text when it is below `ratio` (0 = off).
[[nodiscard]] std::optional<QString> diskSpaceRefusal(qint64 freeBytes, qint64 totalBytes, int ratio);

}  // namespace vlt::client
