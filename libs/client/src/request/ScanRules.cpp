/*
 * Holds the decisions of a scan as free functions without shared state: what a scan kind covers,
 * which targets remain, how a scan is named, and when it is dropped or refused. The kind and
 * sub-kind are short digit strings, and sub-kind "3" selects the fast variant of kinds "0" and
 * "4". Labels and refusals come back as optional texts, where an empty optional means that there
 * is nothing to show.
 */
#include "vlt/client/request/ScanRules.h"

#include <algorithm>
#include <cmath>

#include <QFileInfo>

namespace vlt::client {
namespace {

constexpr qint64 kFastSizeLimit = 10240000;

}  // namespace

// Kinds "1" and "5" switch on all three file groups whatever the user has checked; the others keep
// the user's choice. A kind not listed, "2" among them, is treated as the ordinary scan without a
// size limit.
KindRules kindRules(const QString& kind, const QString& kindSub, const ScanSwitches& checked)
{
    const bool fastVariant = kindSub == u"3";
    const ScanSwitches all{true, true, true};
    if (kind == u"0") {
        return {fastVariant ? QStringLiteral("강제검사(빠른검사)") : QStringLiteral("강제검사"),
                fastVariant ? kFastSizeLimit : 0,
                checked};
    }
    if (kind == u"1") {
        return {QStringLiteral("실시간검사"), 0, all};
    }
    if (kind == u"3") {
        return {QStringLiteral("빠른검사"), kFastSizeLimit, checked};
    }
    if (kind == u"4") {
        return {fastVariant ? QStringLiteral("예약검사(빠른검사)") : QStringLiteral("예약검사"),
                fastVariant ? kFastSizeLimit : 0,
                checked};
    }
    if (kind == u"5") {
        return {QStringLiteral("개인정보검사"), 0, all};
    }
    return {QStringLiteral("일반검사"), 0, checked};
}

LaunchSwitches launchSwitches(const QString& kind, const QString& kindSub, const ScanSwitches& switches)
{
    // The first value is 0 for a fast scan and 1 otherwise. Kind "4" with sub-kind "3" therefore
    // gives 0 with images and archives off, while kind "4" with another sub-kind gives 1 and loses
    // only the images.
    LaunchSwitches launch{(kind == u"3" || kindSub == u"3") ? 0 : 1, switches};
    if (kind == u"0" || kind == u"4") {
        launch.switches.images = false;
        if (kindSub == u"3") {
            launch.switches.archives = false;
        }
    }
    return launch;
}

std::optional<QString> priorityLabel(int priority)
{
    switch (priority) {
    case 0:
        return QStringLiteral("우선순위(유휴)");
    case 1:
        return QStringLiteral("우선순위(낮음)");
    case 3:
        return QStringLiteral("우선순위(보통)");
    case 5:
        return QStringLiteral("우선순위(높음)");
    default:
        return std::nullopt;
    }
}

std::optional<QString> processingLabel(engine::ProcessingMode fileProcessing)
{
    switch (fileProcessing) {
    case engine::ProcessingMode::ScanOnly:
        return QStringLiteral("파일처리(검사만)");
    case engine::ProcessingMode::Encrypt:
        return QStringLiteral("파일처리(암호화)");
    case engine::ProcessingMode::SendToServer:
        return QStringLiteral("파일처리(서버전송)");
    case engine::ProcessingMode::DeletionPending:
        break;
    }
    return std::nullopt;
}

// Reduces the targets to folders that do not contain one another: "/a/b", "/a" and "/ab" become
// "/a/" and "/ab/".
QStringList normaliseTargets(QStringList paths, bool dropRemote)
{
    if (dropRemote) {
        // Why: "//host/share" is a network location, as "\\host\share" was.
        paths.removeIf([](const QString& p) { return p.trimmed().isEmpty() || p.startsWith(QStringLiteral("//")); });
    }
    for (QString& path : paths) {
        // The closing slash makes the prefix test below compare whole folder names; without it
        // "/a" would also cover "/ab".
        if (!path.endsWith(u'/')) {
            path += u'/';
        }
    }
    // Sorting puts a parent before its subfolders, so one pass that looks back at the kept folders
    // is enough.
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    QStringList kept;
    for (const QString& path : paths) {
        const bool covered = std::any_of(kept.cbegin(), kept.cend(), [&](const QString& parent) {
            return path.size() > parent.size() && path.startsWith(parent);
        });
        if (!covered) {
            kept.append(path);
        }
    }
    return kept;
}

QString searchDate(const QDateTime& start)
{
    return start.toString(QStringLiteral("yyyyMMddhhmmss"));
}

QString searchId(const QString& kind, const QDateTime& start, const QString& orderId)
{
    // The order id replaces the generated id completely. Otherwise a real-time scan gets "R" and
    // any other kind "N" before the start time, as in "R20240305142530".
    if (!orderId.isEmpty()) {
        return orderId;
    }
    return (kind == u"1" ? QStringLiteral("R") : QStringLiteral("N")) + searchDate(start);
}

// One matching target is enough to drop the whole list, not just that file.
bool dropsFileList(const QStringList& targets, const QStringList& exclusionRules)
{
    for (const QString& raw : targets) {
        const QString target = raw.trimmed();
        if (target.isEmpty()) {
            continue;
        }
        const QFileInfo info(target);
        // suffix() is the part after the last dot, so "a.tar.gz" gives ".gz"; a name without a
        // suffix gives an empty text.
        const QString extension = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
        if (extension.toUpper() == u".COPY" || target.toUpper().contains(QStringLiteral("VELTRANA"))) {
            return true;
        }
        const QString folder = info.path().toUpper();
        for (const QString& rule : exclusionRules) {
            if (rule.isEmpty()) {
                continue;
            }
            // A rule with "*." is compared by extension only, so "*.tmp" matches any file ending
            // in ".tmp". Any other rule is searched for anywhere in the folder path, ignoring
            // case. The second test adds a slash so that the rule "/a/tmp/" also matches files
            // directly in "/a/tmp".
            if (rule.contains(QStringLiteral("*."))) {
                const QString ruleExtension = rule.mid(rule.lastIndexOf(u'.'));
                if (ruleExtension.compare(extension, Qt::CaseInsensitive) == 0) {
                    return true;
                }
            } else if (folder.contains(rule.toUpper()) || QString(folder + u'/').contains(rule.toUpper())) {
                return true;
            }
        }
    }
    return false;
}

std::optional<QString> diskSpaceRefusal(qint64 freeBytes, qint64 totalBytes, int ratio)
{
    // A ratio of 0 turns the check off, and an unknown disk size does not block the scan; it would
    // also make the division below meaningless.
    if (ratio == 0 || totalBytes <= 0) {
        return std::nullopt;
    }
    // Rounded to a whole percent before comparing: 29 free of 200 is 14.5, becomes 15, and passes
    // a ratio of 15.
    const auto percent =
        static_cast<int>(std::lround(100.0 * static_cast<double>(freeBytes) / static_cast<double>(totalBytes)));
    if (percent >= ratio) {
        return std::nullopt;
    }
    return QStringLiteral("현재 저장공간이 ") + QString::number(percent) + QStringLiteral("%입니다(기준 ")
           + QString::number(ratio) + QStringLiteral("%). 검사를 진행할 수 없습니다");
}

}  // namespace vlt::client
