#pragma once

#include <QString>
#include <QStringList>

#include "vlt/client/foundation/ClientError.h"

namespace vlt::client {

// The SHA-256 manifest of the installed programs and libraries, written by the installer into the
// program folder and checked at every start. One line per file: 64 hex digits, two blanks, the
// file name relative to the program folder.
class IntegrityManifest
{
public:
    // Writes the manifest of `files` (names relative to `programFolder`).
    [[nodiscard]] static Status write(const QString& programFolder, const QStringList& files);
    // The installable files of a program folder: executables and shared libraries.
    [[nodiscard]] static QStringList installedModules(const QString& programFolder);
    // Checks every listed file against its digest and that `programFile` is listed.
    [[nodiscard]] static Status verify(const QString& programFolder, const QString& programFile);
};

}  // namespace vlt::client
