#include "vlt/client/foundation/FileHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>

namespace vlt::client {
namespace {

// The last extension of a file name with its dot; empty when there is none. A leading dot starts
// a hidden name, not an extension.
QString lastExtension(const QString& fileName)
{
    // "a.tar.gz" gives ".gz", "name." gives "." and ".profile" gives an empty string, because a
    // dot at index 0 does not count.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot > 0 ? fileName.mid(dot) : QString();
}

// Anything at the path, a dangling symbolic link included, makes the name taken.
bool isTaken(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Walks the folder and removes files only; the folders themselves stay, even when emptied. A
// symbolic link to a folder is handled like a file: the link may be removed, but its target is not
// entered.
void deleteMatching(const QString& folder, bool everyFile, const QString& extension, bool recurse)
{
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir() && !entry.isSymLink()) {
            if (recurse) {
                deleteMatching(entry.filePath(), everyFile, extension, recurse);
            }
            continue;
        }
        if (everyFile || lastExtension(entry.fileName()).compare(extension, Qt::CaseInsensitive) == 0) {
            QFile::remove(entry.filePath());
        }
    }
}

// A two-digit year reads as 19yy; DOS times start in 1980, so 00 to 79 mean 2000 to 2079.
QDateTime withCenturyFixed(QDateTime dateTime, const QString& format)
{
    // Parsing "24" yields 1924, which becomes 2024, while "85" yields 1985 and stays. A format
    // with "yyyy" is left alone because its century was given.
    if (dateTime.isValid() && !format.contains(u"yyyy") && dateTime.date().year() < 1980) {
        dateTime = dateTime.addYears(100);
    }
    return dateTime;
}

// The locale's long time format without its time-zone name, which a stored time never carries.
QString longTimeWithoutZone(const QLocale& locale)
{
    QString format = locale.timeFormat(QLocale::LongFormat);
    // The zone letter goes together with the blank before it: "h:mm:ss t" becomes "h:mm:ss".
    while (!format.isEmpty() && (format.endsWith(u't') || format.endsWith(u' '))) {
        format.chop(1);
    }
    return format;
}

// Tries the locale's short date-time, then its short date with long time, and last ISO. The first
// valid result wins; if none fits, the returned date is invalid.
QDateTime parseDateTime(const QString& text, const QLocale& locale)
{
    const QString trimmed = text.trimmed();
    const QString formats[] = {
        locale.dateTimeFormat(QLocale::ShortFormat),
        locale.dateFormat(QLocale::ShortFormat) + u' ' + longTimeWithoutZone(locale),
    };
    for (const QString& format : formats) {
        QDateTime parsed = withCenturyFixed(locale.toDateTime(trimmed, format), format);
        if (parsed.isValid()) {
            return parsed;
        }
    }
    return QDateTime::fromString(trimmed, Qt::ISODateWithMs);
}

}  // namespace

QString withSlash(const QString& folder)
{
    return folder.isEmpty() || folder.endsWith(u'/') ? folder : folder + u'/';
}

// The number goes before the last extension: if "/d/b.txt" is taken, "/d/b(1).txt" is tried, then
// "/d/b(2).txt". A path that is free comes back unchanged.
QString MakeNumberedName(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString folder = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    const QString extension = lastExtension(name);
    const QString base = name.left(name.size() - extension.size());

    QString candidate = path;
    for (int n = 1; isTaken(candidate); ++n) {
        candidate = folder + base + u'(' + QString::number(n) + u')' + extension;
    }
    return candidate;
}

// "*" selects every file. Otherwise the stars are dropped and the rest must equal the last
// extension without regard to case, so "*.txt" matches "A.TXT".
void DeleteFilesInFolder(const QString& folder, const QString& mask, bool recurse)
{
    const bool everyFile = mask == u"*";
    const QString extension = everyFile ? QString() : QString(mask).remove(u'*');
    deleteMatching(folder, everyFile, extension, recurse);
}

bool DeleteFolderTree(const QString& folder)
{
    // No length limit: the path goes to the file system as it is, so deep trees are removed too.
    QString path = folder.trimmed();
    // A trailing slash makes the system follow a link, so it has to go before the link test below.
    // The size check keeps "/" itself intact for the root test.
    while (path.size() > 1 && path.endsWith(u'/')) {
        path.chop(1);
    }
    if (path.isEmpty()) {
        return false;
    }
    const QFileInfo info(path);
    const QString home = QDir::cleanPath(QDir::homePath());
    const QString absolute = QDir::cleanPath(info.absoluteFilePath());
    if (absolute == u"/" || absolute == home) {
        return false;
    }
    // Only the link is removed; the folder it points to keeps its contents.
    if (info.isSymLink()) {
        return QFile::remove(path);
    }
    if (!info.isDir()) {
        return false;
    }
    // The first test compared the path as spelled. Resolving the links in its parent folders also
    // catches root or home reached by another route.
    const QString canonical = info.canonicalFilePath();
    if (canonical == u"/" || canonical == QFileInfo(home).canonicalFilePath()) {
        return false;
    }
    return QDir(path).removeRecursively();
}

qint64 GetFileSizeOf(const QString& path)
{
    if (!QFileInfo(path).isFile()) {
        return -1;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    // An empty file gives -1, just like a missing or unreadable one.
    const qint64 size = file.size();
    return size > 0 ? (size & 0xFFFFFFFF) : -1;
}

QDateTime ToDosResolution(const QDateTime& dateTime)
{
    if (!dateTime.isValid()) {
        return {};
    }
    const QDateTime local = dateTime.toLocalTime();
    const QDate date = local.date();
    if (date.year() < 1980 || date.year() > 2107) {
        return {};
    }
    const QTime time = local.time();
    return QDateTime(date, QTime(time.hour(), time.minute(), time.second() - time.second() % 2));
}

QDateTime GetFileModifyDate(const QString& path)
{
    return GetFileModifyDate(QFileInfo(path));
}

QDateTime GetFileModifyDate(const QFileInfo& info)
{
    if (!info.exists()) {
        return {};
    }
    return ToDosResolution(info.lastModified());
}

// Returns 1 when the date was set and 0 for a missing file, unreadable text, a year outside the
// DOS range or a failed system call.
int SetFileModifyDate(const QString& path, const QString& dateTime, const QLocale& locale)
{
    if (!QFileInfo::exists(path)) {
        return 0;
    }
    const QDateTime dos = ToDosResolution(parseDateTime(dateTime, locale));
    if (!dos.isValid()) {
        return 0;
    }
    // Linux keeps no settable creation time; access and modification time are set together.
    timespec times[2];
    times[0].tv_sec = static_cast<time_t>(dos.toSecsSinceEpoch());
    times[0].tv_nsec = 0;
    times[1] = times[0];
    return utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0 ? 1 : 0;
}

}  // namespace vlt::client
