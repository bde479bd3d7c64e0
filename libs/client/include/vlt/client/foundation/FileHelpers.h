#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

class QFileInfo;

namespace vlt::client {

// `folder` ending in "/"; an empty name stays empty.
[[nodiscard]] QString withSlash(const QString& folder);

// The first of "dir/base.ext", "dir/base(1).ext", "dir/base(2).ext", ... that does not exist.
[[nodiscard]] QString MakeNumberedName(const QString& path);

// Deletes the files of `folder` that match `mask`, descending into subfolders when `recurse` is
// set. Mask "*" matches every file; otherwise the stars are dropped and the rest must equal the
// file's last extension with its dot, ignoring case ("*.TXT" matches "a.txt", not "a.txt2").
// Folders are never removed, symbolic links are not followed, failures are ignored.
void DeleteFilesInFolder(const QString& folder, const QString& mask, bool recurse);

// Removes `folder` with everything in it; true when it existed and is gone. A symbolic link is
// removed itself, never what it points to. Refuses an empty path, "/" and the home folder.
[[nodiscard]] bool DeleteFolderTree(const QString& folder);

// Size of the file in bytes, keeping only the low 32 bits; -1 when it is missing, empty, not a
// regular file or cannot be opened for reading.
[[nodiscard]] qint64 GetFileSizeOf(const QString& path);

// The file's last-modified time in local time, truncated to DOS resolution (even seconds); an
// invalid date-time when the file is missing or the time lies outside the DOS range (1980-2107).
[[nodiscard]] QDateTime GetFileModifyDate(const QString& path);
// The same from a file's information, looked up once for all its questions.
[[nodiscard]] QDateTime GetFileModifyDate(const QFileInfo& info);

// Sets the file's modification and access times to `dateTime` at DOS resolution. The text is read
// with the locale's short date-time format, its short date with long time, or ISO 8601. 1 on
// success; 0 when the file is missing, the text cannot be read or the time cannot be set.
[[nodiscard]] int SetFileModifyDate(const QString& path, const QString& dateTime, const QLocale& locale = QLocale());

// `dateTime` truncated to DOS resolution (even seconds, no milliseconds); invalid outside 1980-2107.
[[nodiscard]] QDateTime ToDosResolution(const QDateTime& dateTime);

}  // namespace vlt::client
