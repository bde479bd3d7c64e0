/*
 * Deletes a file after overwriting its content: the target is renamed within its own folder,
 * filled, synced and only then unlinked. If opening, overwriting or syncing fails after the
 * rename, the file gets its old name back, provided that name is still free. Once the sync has
 * succeeded there is no way back. The shared test hooks announce the steps and can force write and
 * sync failures.
 */
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include "ProtectInternals.h"
#include "vlt/client/foundation/FileHelpers.h"
#include "vlt/client/protect/FileProtection.h"

namespace vlt::client {

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kOverwriteChunk = 40961;
constexpr int kNameAttempts = 100;

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

SecureDeleteOutcome failed(SecureDeleteError error, const QString& note)
{
    return {false, error, note};
}

// Renames without ever replacing a file: false when `to` exists or the rename fails.
bool renameNoReplace(const QString& from, const QString& to)
{
    return ::renameat2(AT_FDCWD, native(from).constData(), AT_FDCWD, native(to).constData(), RENAME_NOREPLACE) == 0;
}

// Fills the file with the character '0', not with NUL bytes. For 100000 bytes the pieces are
// 40961, 40961 and 18078, and progress reports 40, 81 and 100. An empty file succeeds without a
// progress call.
bool writeZeros(int fd, qint64 size, const std::function<void(int)>& progress)
{
    static const QByteArray chunk(kOverwriteChunk, '0');
    qint64 written = 0;
    while (written < size) {
        const qint64 length = std::min(kOverwriteChunk, size - written);
        if (protect::testHooks().failWrite && protect::testHooks().failWrite()) {
            return false;
        }
        qint64 done = 0;
        // pwrite may write less than asked, so the rest is sent again from the matching offset.
        while (done < length) {
            const ssize_t result =
                ::pwrite(fd, chunk.constData() + done, static_cast<size_t>(length - done), written + done);
            if (result < 0 && errno == EINTR) {
                continue;
            }
            if (result <= 0) {
                return false;
            }
            done += result;
        }
        written += length;
        if (progress) {
            progress(static_cast<int>(100 * written / size));
        }
    }
    return true;
}

}  // namespace

SecureDeleteOutcome secureDelete(const QString& path, const std::function<void(int)>& progress)
{
    const QFileInfo target(path);
    if (!target.exists() || target.isDir()) {
        return failed(SecureDeleteError::Missing, u"파일이 존재하지 않습니다.(1)"_s);
    }
    {
        // Why: a file without its owner's write permission is read-only here, also for root.
        const int probe =
            protect::isReadOnly(path) ? -1 : ::open(native(path).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        // O_NOFOLLOW makes a symbolic link fail here. Probing before the rename means a file that
        // cannot be opened for writing keeps its name.
        if (probe < 0) {
            return failed(SecureDeleteError::InUse, u"파일이 사용중(읽기전용)인지 확인하십시오.(1)"_s);
        }
        ::close(probe);
    }
    // A user's own "forgetMe.txt" is never touched: the target takes the first free numbered name,
    // claimed by a rename that refuses to replace.
    const QString folder = target.absolutePath() + u'/';
    QString hidden = folder + u"forgetMe.txt"_s;
    bool renamed = renameNoReplace(path, hidden);
    // Only a taken name is worth another try; a different error ends the loop at once.
    for (int attempt = 0; !renamed && errno == EEXIST && attempt < kNameAttempts; ++attempt) {
        hidden = MakeNumberedName(folder + u"forgetMe.txt"_s);
        renamed = renameNoReplace(path, hidden);
    }
    if (!renamed) {
        return failed(SecureDeleteError::RenameFailed, u"파일이 사용중(읽기전용)인지 확인하십시오.(2)"_s);
    }
    protect::reachStep("delete:renamed");
    // This rename does not replace either: if the old path is taken again, the file stays under
    // its hidden name.
    const auto putBack = [&] {
        return renameNoReplace(hidden, path);
    };
    const int fd = ::open(native(hidden).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        putBack();
        return failed(SecureDeleteError::RenameFailed, u"파일이 사용중(읽기전용)인지 확인하십시오.(2)"_s);
    }
    const qint64 size = ::lseek(fd, 0, SEEK_END);
    bool overwritten = size >= 0 && writeZeros(fd, size, progress);
    if (overwritten) {
        protect::reachStep("delete:overwritten");
        overwritten = !(protect::testHooks().failSync && protect::testHooks().failSync()) && ::fdatasync(fd) == 0;
    }
    ::close(fd);
    if (!overwritten) {
        // Why: data that may not have reached the disk is not called deleted; the file stays.
        putBack();
        return failed(SecureDeleteError::WriteFailed, u"파일이 사용중(읽기전용)인지 확인하십시오.(3)"_s);
    }
    protect::reachStep("delete:synced");
    if (protect::testHooks().beforeRemove) {
        protect::testHooks().beforeRemove(hidden);
    }
    // A failed unlink is tried once more. After that the overwritten file stays under its hidden
    // name.
    if (::unlink(native(hidden).constData()) != 0 && ::unlink(native(hidden).constData()) != 0) {
        return failed(SecureDeleteError::RemoveFailed, u"파일이 사용중(읽기전용)인지 확인하십시오.(4)"_s);
    }
    // The error member holds Missing on success too, so callers must check the first member before
    // reading it.
    return {true, SecureDeleteError::Missing, {}};
}

}  // namespace vlt::client
