/*
 * Picks the per-user folder for runtime files and makes sure that it is private before handing it
 * out. runtimeFolderPath() only computes the path, while runtimeFolder() also creates and checks
 * it through ensurePrivateFolder().
 */
#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>
#include <vlt/platform/Runtime.h>

#include "PosixFiles.h"

namespace vlt::platform {

using namespace Qt::StringLiterals;

QString runtimeFolderPath()
{
    if (const QString overridden = qEnvironmentVariable("VLT_RUNTIME_DIR"); !overridden.isEmpty()) {
        return QDir::cleanPath(overridden);
    }
    if (const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR"); !xdg.isEmpty()) {
        // Only the shared XDG folder gets a subfolder appended; the override above is used as
        // given.
        return QDir::cleanPath(xdg) + u"/veltrana"_s;
    }
    return u"/tmp/veltrana-"_s + QString::number(::getuid());
}

Result<QString> ensurePrivateFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);

    struct stat info
    {};

    // lstat() does not follow a link at the path itself, so a symbolic link fails the folder test
    // below even when it points to a folder.
    if (::lstat(native.constData(), &info) != 0) {
        if (!detail::makeFolders(path, S_IRWXU) || ::lstat(native.constData(), &info) != 0) {
            return fail(FolderError::CannotCreate, u"cannot create "_s + path);
        }
    }
    if (!S_ISDIR(info.st_mode)) {
        return fail(FolderError::NotAFolder, path + u" is not a folder"_s);
    }
    // Mode 0700 passes while 0750 fails, and an existing folder's mode is not changed to make it
    // fit.
    if (info.st_uid != ::geteuid() || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        return fail(FolderError::NotPrivate, path + u" is not private to this user"_s);
    }
    return path;
}

Result<QString> runtimeFolder()
{
    return ensurePrivateFolder(runtimeFolderPath());
}

}  // namespace vlt::platform
