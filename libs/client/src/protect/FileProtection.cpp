/*
 * Encrypts and decrypts files through one of three back-ends chosen by enDeKind: "1" uses the
 * host-info module (Tsy), "2" the Edl functions, and other values the built-in cipher of
 * LinkState. Each run first asks whether the source is already encrypted, then writes the new
 * file, and removes the source only after that. The built-in path checks and syncs its own copy,
 * while encryption through the modules relies on the adapter for this. Outcomes come back as a
 * bool or a module code, with the user's message in errMsg.
 */
#include "vlt/client/protect/FileProtection.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include "ProtectInternals.h"
#include "kqEndeLink.h"
#include "vlt/client/foundation/FileHelpers.h"
#include "vlt/client/foundation/UserPrompt.h"
#include "vlt/core/AnsiCodec.h"
#include "vlt/link/FileCipher.h"
#include "vlt/link/LinkState.h"

namespace vlt::client {

using namespace Qt::StringLiterals;

namespace {

// "[text]" when the text has anything but blanks, else nothing.
QString bracketed(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QString() : u"["_s + trimmed + u"]"_s;
}

// 1 when the file begins with the built-in banner, 0 when not, -1 when it cannot be read.
int startsWithBanner(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    // A file shorter than the banner, an empty one included, counts as not encrypted.
    const QByteArray start = file.read(512);
    return start.startsWith(QByteArrayView(link::kEncryptedFileBanner.data(), link::kEncryptedFileBanner.size())) ? 1
                                                                                                                  : 0;
}

// The private folder for temporary copies; when the settings name none, one in the user's data
// folder.
QString privateFolderOf(const QString& configured)
{
    if (!configured.isEmpty()) {
        return withSlash(configured);
    }
    // The XDG rules accept only absolute paths here, so an unset or relative value falls back to
    // ~/.local/share.
    const QByteArray xdg = qgetenv("XDG_DATA_HOME");
    const QString data = xdg.startsWith('/') ? QFile::decodeName(xdg) : QDir::homePath() + u"/.local/share"_s;
    return data + u"/veltrana/private/"_s;
}

// Gives a new file the source's date and mode. The mode is applied even when the date could not be
// set, because setPermissions stands first in the final expression. Both callers go on whatever
// the result, so a failed stamp does not undo a finished copy.
bool applyStamp(const QString& path, const QDateTime& modified, QFileDevice::Permissions permissions)
{
    const bool dated = modified.isValid() && SetFileModifyDate(path, modified.toString(Qt::ISODate)) == 1;
    // Why: the "user" flags describe what this process may do, not the file's mode bits.
    const QFileDevice::Permissions mode =
        permissions & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    return QFile::setPermissions(path, mode) && dated;
}

}  // namespace

FileProtection::FileProtection(ProtectionConfig config, link::LinkState& link, UserPrompt& prompt, TraceLog& trace)
    : m_config(std::move(config))
    , m_link(link)
    , m_prompt(prompt)
    , m_trace(trace)
{}

// Encrypts source into enFilePath, or over itself when the host-info module is configured for
// that. The seed is used by the built-in cipher only.
bool FileProtection::FileEncryptExecute(
    const QString& source, const QString& enFilePath, const QString& seed, bool bDelete, QString& errMsg)
{
    const QString privateFolder = privateFolderOf(m_config.privateFolder);
    if (m_config.enDeKind == u"2"_s || m_config.enDeKind == u"1"_s) {
        const bool hostInfo = m_config.enDeKind == u"1"_s;
        protect::HostInfoModule& module = protect::HostInfoModule::at(m_config.hostInfoModule);
        QString text;
        const int check =
            hostInfo ? protect::TsyIsEncryptedFile(module, source, text) : protect::EdlIsEncryptedFile(source, text);
        // Below zero the module could not answer, above zero the file is already encrypted and
        // would be encrypted twice; only 0 goes on.
        if (check < 0) {
            errMsg = u"암호화 모듈 확인 필요"_s + bracketed(text);
            return false;
        }
        if (check > 0) {
            errMsg = u"암호화 파일입니다."_s;
            return false;
        }
        // An empty destination asks the adapter to encrypt the source where it lies, as
        // encryptInPlace does too.
        const bool inPlace = hostInfo && m_config.encryptFilePathCheck == u"0"_s;
        QString destination = inPlace ? QString() : enFilePath;
        text.clear();
        const int result = hostInfo ? protect::TsyEncryptFile(module, source, destination, privateFolder, text)
                                    : protect::EdlEncryptFile(source, destination, privateFolder, text);
        if (result <= 0) {
            errMsg = u"암호화 실패"_s + bracketed(text);
            return false;
        }
        // The kept copy was checked before the adapter returned; the source goes only now.
        const bool removeSource = hostInfo ? !inPlace : bDelete;
        // With the host-info module a separate destination means a move, so the source goes
        // whatever bDelete says; with Edl bDelete decides. Requiring the destination to exist
        // keeps the source from being deleted when there is no other copy.
        if (removeSource && QFile::exists(source) && QFile::exists(destination)) {
            const SecureDeleteOutcome removed = secureDelete(source);
            // The encrypted copy stays here, since the deletion may already have damaged the
            // source.
            if (!removed.ok) {
                errMsg = removed.note;
                return false;
            }
            if (hostInfo) {
                m_prompt.warning(m_config.caption, u"파일이 지정된 경로로 이동되었습니다"_s);
            }
        }
        return true;
    }

    // Built-in back-end.
    const int banner = startsWithBanner(source);
    if (banner < 0) {
        errMsg = u"원본 파일이 사용중(읽기전용)인지 확인해 주십시오.(1)"_s;
        return false;
    }
    if (banner > 0) {
        errMsg = u"암호화 된 파일입니다."_s;
        return false;
    }
    // From here keepWithFileCipher does the encrypting, checking and optional deletion, and fills
    // errMsg on failure.
    return keepWithFileCipher(m_link, source, enFilePath, seed, privateFolder, bDelete, errMsg);
}

// Restores source into deFilePath and then removes the encrypted source. The steps are ordered so
// that the encrypted file is given up last.
bool FileProtection::FileDecryptExecute(const QString& source,
                                        const QString& deFilePath,
                                        const QString& seed,
                                        QString& errMsg)
{
    if (m_config.enDeKind == u"2"_s || m_config.enDeKind == u"1"_s) {
        const bool hostInfo = m_config.enDeKind == u"1"_s;
        protect::HostInfoModule& module = protect::HostInfoModule::at(m_config.hostInfoModule);
        QString text;
        const int check =
            hostInfo ? protect::TsyIsEncryptedFile(module, source, text) : protect::EdlIsEncryptedFile(source, text);
        // Decryption needs a clear yes: 0 means a plain file, and any code other than 0 or 1 is
        // reported as a problem with the module.
        if (check == 0) {
            errMsg = u"암호화 된 파일이 아닙니다."_s;
            return false;
        }
        if (check != 1) {
            errMsg = u"외부보안 프로그램 확인 필요"_s + bracketed(text);
            return false;
        }
        QString destination = deFilePath;
        text.clear();
        const int result = hostInfo ? protect::TsyDecryptFile(module, source, destination, text)
                                    : protect::EdlDecryptFile(source, destination, text);
        // The module's own success code is not enough: the restored file must also exist and be
        // synced before the encrypted one may go.
        if (result == 1 && QFile::exists(destination) && protect::syncFileAndFolder(destination)) {
            // The kept copy goes only once the restored file is whole on the disk.
            if (destination != source) {
                QFile::remove(source);
            }
            return true;
        }
        // The module reported success but the file is missing or could not be synced, so the
        // leftover is dropped. With equal paths it is kept, as it may be the only copy.
        if (result == 1 && destination != source) {
            QFile::remove(destination);
        }
        errMsg = u"데이터 복호화 오류"_s;
        if (result == -2) {
            errMsg += u"[파일이 사용중인 확인해 주십시오.]"_s;
        } else {
            // Why: whatever the module left is never moved over the kept copy; a module that did
            // nothing has restored nothing.
            errMsg += bracketed(text);
        }
        return false;
    }

    // Built-in back-end.
    const int banner = startsWithBanner(source);
    if (banner < 0) {
        errMsg = u"암호화 된 파일이 사용중(읽기전용)입니다.(1)"_s;
        return false;
    }
    if (banner == 0) {
        errMsg = u"암호화 된 파일이 아닙니다."_s;
        return false;
    }
    // Read before the source is removed at the end, since the restored file starts with its own
    // date and mode.
    const QFileDevice::Permissions permissions = QFile::permissions(source);
    const QDateTime modified = GetFileModifyDate(source);
    if (const link::Status done = m_link.decryptFile(source, deFilePath, ansi::fromUnicode(seed)); !done) {
        errMsg = done.error().message;
        return false;
    }
    applyStamp(deFilePath, modified, permissions);
    // GetFileSizeOf gives -1 for a missing or empty file, so an empty result counts as a failure
    // and the encrypted source is kept.
    if (GetFileSizeOf(deFilePath) <= 0) {
        QFile::remove(deFilePath);
        errMsg = u"복원된 파일이 원래 파일크기와 일치하지 않습니다.(INVAILD FILE SIZE.)"_s;
        return false;
    }
    // The sync runs first, and if it fails the source is not touched. If either step fails, the
    // restored file is deleted so that no plain copy stays beside the encrypted one.
    if (!protect::syncFileAndFolder(deFilePath) || !QFile::remove(source)) {
        QFile::remove(deFilePath);
        errMsg = u"암호화 된 파일이 사용중(읽기전용)입니다."_s;
        return false;
    }
    return true;
}

// Encrypts source into destination and proves the copy before trusting it: decrypt it to a private
// temporary file, compare that with the source, stamp, sync, and only then delete the source if
// asked. A failed check or sync removes the destination and leaves the source as it was.
bool keepWithFileCipher(link::LinkState& link,
                        const QString& source,
                        const QString& destination,
                        const QString& seed,
                        const QString& privateFolder,
                        bool removeSource,
                        QString& errMsg)
{
    // FileEncryptExecute passes a folder that is already resolved, which comes through unchanged;
    // an empty one gets the default here.
    const QString folder = privateFolderOf(privateFolder);
    const QFileDevice::Permissions permissions = QFile::permissions(source);
    const QDateTime modified = GetFileModifyDate(source);
    if (const link::Status done = link.encryptFile(source, destination, ansi::fromUnicode(seed)); !done) {
        errMsg = done.error().message;
        return false;
    }
    protect::reachStep("keep:encrypted");
    // The kept copy counts only when it restores to the source; the check's plain copy lives in
    // the private folder and goes at once.
    const QString check = protect::privateTemporaryName(folder);
    // The order matters: the private folder has to be ready before the plain copy is written into
    // it, and the comparison needs a finished decryption.
    const bool verified = protect::ensurePrivateFolder(folder)
                          && link.decryptFile(destination, check, ansi::fromUnicode(seed)).has_value()
                          && protect::sameContent(source, check);
    // Removed before the result is looked at, so the plain copy goes on both paths.
    QFile::remove(check);
    if (!verified) {
        QFile::remove(destination);
        errMsg = u"원본 파일이 사용중(읽기전용)인지 확인해 주십시오.(2)"_s;
        return false;
    }
    protect::reachStep("keep:verified");
    // Stamped before the sync, so the sync follows the last change to the file.
    applyStamp(destination, modified, permissions);
    if (!protect::syncFileAndFolder(destination)) {
        QFile::remove(destination);
        errMsg = u"원본 파일이 사용중(읽기전용)인지 확인해 주십시오.(2)"_s;
        return false;
    }
    protect::reachStep("keep:synced");
    if (removeSource) {
        const SecureDeleteOutcome removed = secureDelete(source);
        if (!removed.ok) {
            // Why: once overwriting began the kept copy is the only whole one; it stays.
            if (removed.error != SecureDeleteError::WriteFailed && removed.error != SecureDeleteError::RemoveFailed) {
                // With other errors the source still counts as whole, so dropping the copy
                // restores the state before the call.
                QFile::remove(destination);
            }
            errMsg = u"원본 파일이 사용중(읽기전용)인지 확인해 주십시오.(2)"_s;
            return false;
        }
    }
    return true;
}

// Takes the back-end from its argument and not from the configuration; every value except "1" goes
// to Edl, as the built-in cipher has no part here. The adapter's code is returned unchanged, and
// FileEncryptExecute reads values above 0 as success.
int FileProtection::encryptInPlace(const QString& enDeKind, const QString& path, QString& errMsg)
{
    QString inPlace;
    if (enDeKind == u"1"_s) {
        return protect::TsyEncryptFile(protect::HostInfoModule::at(m_config.hostInfoModule),
                                       path,
                                       inPlace,
                                       privateFolderOf(m_config.privateFolder),
                                       errMsg);
    }
    return protect::EdlEncryptFile(path, inPlace, privateFolderOf(m_config.privateFolder), errMsg);
}

// Returns above 0 for encrypted, 0 for plain and below 0 when the check failed, using the
// configured back-end. The built-in check sets errMsg only on failure.
int FileProtection::isEncryptedFile(const QString& path, QString& errMsg)
{
    if (m_config.enDeKind == u"2"_s) {
        return EdlIsEncryptedFile(path, errMsg);
    }
    if (m_config.enDeKind == u"1"_s) {
        return TsyIsEncryptedFile(path, errMsg);
    }
    const int result = startsWithBanner(path);
    if (result < 0) {
        errMsg = u"암호화 된 파일이 사용중(읽기전용)입니다.(1)"_s;
    }
    return result;
}

// Like the other Tsy methods, finds the module through the configured hostInfoModule at each call
// and returns the adapter's code unchanged.
int FileProtection::TsyGetFileID(const QString& path, QString& fileId)
{
    return protect::TsyGetFileID(protect::HostInfoModule::at(m_config.hostInfoModule), path, fileId);
}

int FileProtection::EdlIsEncryptedFile(const QString& path, QString& errMsg)
{
    return protect::EdlIsEncryptedFile(path, errMsg);
}

int FileProtection::TsyIsEncryptedFile(const QString& path, QString& errMsg)
{
    return protect::TsyIsEncryptedFile(protect::HostInfoModule::at(m_config.hostInfoModule), path, errMsg);
}

int FileProtection::TsySetOpinfo(const QString& text, int value)
{
    return protect::TsySetOpinfo(protect::HostInfoModule::at(m_config.hostInfoModule), text, value);
}

int FileProtection::TsySetOpinfo2(const OperatorInfo& info)
{
    return protect::TsySetOpinfo2(protect::HostInfoModule::at(m_config.hostInfoModule), info);
}

void FileProtection::EdlSetSiteInfo(const QString& site)
{
    // The temporary UTF-16 string lives until the call returns, so the pointer is valid only that
    // long.
    edl_SetSiteInfo(site.toStdU16String().c_str());
}

}  // namespace vlt::client
