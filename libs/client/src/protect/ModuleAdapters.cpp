/*
 * Encrypts, decrypts and queries files through two modules: one opened at run time with dlopen,
 * whose procedures are looked up by name, and one whose edl_ functions are called directly. Both
 * are wrapped as a Library of callables, so libraryEncrypt and libraryDecrypt can run the same
 * steps around either. Those two let the module write a separate output, give it the source's mode
 * and time, and rename it over the source when the caller named no destination. The file helpers
 * at the end supply the comparison, private folder, sync and permission steps this path depends
 * on. A HostInfoModule is shared across the process and must be loaded before a lookup can
 * succeed.
 */
#include <array>
#include <map>
#include <memory>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ProtectInternals.h"
#include "kqEndeLink.h"
#include "vlt/client/foundation/FileHelpers.h"
#include "vlt/core/AnsiCodec.h"

namespace vlt::client::protect {

using namespace Qt::StringLiterals;

namespace {

using GetLastErrorProc = int (*)(char16_t*, int);
using IsEncryptedProc = int (*)(const char16_t*, int);
using CryptProc = int (*)(const char16_t*, const char16_t*, int);
using FileIdProc = int (*)(const char16_t*, char16_t*);
using SetOpinfoProc = int (*)(const char16_t*, int);
using SetOpinfo2Proc = int (*)(const char*,
                               const char*,
                               int,
                               const char*,
                               const char*,
                               int,
                               const char*,
                               const char*,
                               const char*,
                               const char*,
                               int);

const QString kLoadFailed = u"암복호화 모듈을 로드하지 못했습니다."_s;

QString programFolder()
{
    // readlink adds no NUL, so the name is built from the returned byte count. The result keeps
    // its trailing slash so that a file name can be appended: "/opt/app/tool" gives "/opt/app/".
    // It is empty when the link cannot be read.
    std::array<char, 4096> path{};
    const ssize_t size = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (size <= 0) {
        return {};
    }
    const QString program = QFile::decodeName(QByteArray(path.data(), size));
    return program.left(program.lastIndexOf(u'/') + 1);
}

// The cast is unchecked: Proc must match the signature the module exports under this name. A null
// from procedure() stays null, so callers test the result before calling it.
template <class Proc> Proc lookUp(const HostInfoModule& module, const char* name)
{
    return reinterpret_cast<Proc>(module.procedure(name));
}

// Remembers the source's modification time and read-only flag, gives them back to the output.
struct FileStamp
{
    QDateTime modified;
    bool readOnly = false;
};

// The ISO text has no milliseconds, so a time of 10:20:30.456 is written back as 10:20:30. An
// invalid date counts as a failure.
bool restoreModifyDate(const QString& path, const QDateTime& modified)
{
    return modified.isValid() && SetFileModifyDate(path, modified.toString(Qt::ISODate)) == 1;
}

// One module's encrypt and decrypt calls and its last error, so the steps around them are shared.
struct Library
{
    // A negative result is an error, 0 means nothing was done, and libraryEncrypt hands a positive
    // result on unchanged.
    std::function<int(const QString&, const QString&)> encrypt;
    // Only 1 counts as success, both for the check after encryption and for a plain decrypt.
    std::function<int(const QString&, const QString&)> decrypt;
    // Asked right after a negative result, with no other encrypt or decrypt call in between.
    std::function<QString()> lastError;
    // When true, a negative encrypt result leaves the backup beside the source; a result of 0 or a
    // failed check removes it regardless.
    bool keepBackupOnError = false;
};

// Encryption through a module: the source is backed up, the module writes a separate output and
// the source is replaced only when that output is complete.
int libraryEncrypt(
    const Library& library, const QString& src, QString& dst, const QString& privateFolder, QString& errMsg)
{
    // An empty dst selects in-place work: for "a.txt" the module writes "a.txt.en" in the same
    // folder, and the backup is "a.txt.vlt".
    const bool inPlace = dst.isEmpty();
    if (inPlace) {
        dst = src + u".en"_s;
    }
    // The flag and mode are read before the flag is cleared. Read later, the mode would already
    // include the owner's write bit and the output would lose the read-only state.
    const bool readOnly = isReadOnly(src);
    const int mode = fileMode(src);
    if (readOnly && !setReadOnly(src, false)) {
        errMsg = u"Source FileSetReadOnly failed."_s;
        return 0;
    }
    // Every return below must call this first, or a read-only source would be left writable. After
    // an in-place rename it acts on the encrypted file, which by then has the source's name.
    const auto restoreFlag = [&] {
        if (readOnly && !setReadOnly(src, true)) {
            errMsg = u"Source FileSetReadOnly failed."_s;
        }
    };
    const QDateTime modified = GetFileModifyDate(src);
    QString backup = src + u".vlt"_s;
    // QFile::copy does not overwrite, so an existing file of this name is removed first; if that
    // fails, a numbered name is used instead.
    if (QFile::exists(backup) && !QFile::remove(backup)) {
        backup = MakeNumberedName(backup);
    }
    if (!QFile::copy(src, backup)) {
        errMsg = u"Backup CopyFile failed."_s;
        restoreFlag();
        return 0;
    }
    const int result = library.encrypt(src, dst);
    if (result < 0) {
        QFile::remove(dst);
        if (!library.keepBackupOnError) {
            QFile::remove(backup);
        }
        errMsg = library.lastError();
        restoreFlag();
        return 0;
    }
    // This case and a module error both return 0; the error branch above sets errMsg from the
    // module, while this one adds no message of its own.
    if (result == 0) {
        // Why: a module that did nothing has not kept the file.
        QFile::remove(dst);
        QFile::remove(backup);
        restoreFlag();
        return 0;
    }
    reachStep("keep:encrypted");
    // The output counts only when it decrypts back to the source; the check's plain copy lives in
    // the private folder and goes at once.
    const QString check = privateTemporaryName(privateFolder);
    // The operands run left to right: the folder is made owner-only before decrypted content is
    // written into it, and the files are compared only after a decrypt that returned 1.
    const bool verified =
        ensurePrivateFolder(privateFolder) && library.decrypt(dst, check) == 1 && sameContent(src, check);
    QFile::remove(check);
    if (!verified) {
        errMsg = u"Encrypt Verify failed."_s;
        QFile::remove(dst);
        QFile::remove(backup);
        restoreFlag();
        return 0;
    }
    reachStep("keep:verified");
    // From here on the source itself is the fallback, since its path is not replaced until the
    // rename below. A backup that cannot be deleted only sets errMsg and the positive result still
    // stands, so text in errMsg does not by itself mean failure.
    if (!QFile::remove(backup)) {
        errMsg = u"Backup Delete failed."_s;
    }
    // The kept copy carries the source's mode (the read-only flag included) for the restore.
    setFileMode(dst, mode);
    // The time belongs to the file rather than its name, so the rename carries it over to the
    // source path. A failure here is reported without stopping the encryption, unlike in
    // libraryDecrypt.
    if (!restoreModifyDate(dst, modified)) {
        errMsg = u"Encrypt SetModifyDate failed."_s;
    }
    // The sync must come before the rename, so that the source is replaced only by an output whose
    // data has been flushed to disk.
    if (!syncFileAndFolder(dst)) {
        errMsg = u"Encrypt Sync failed."_s;
        QFile::remove(dst);
        restoreFlag();
        return 0;
    }
    reachStep("keep:synced");
    // Both names are in one folder, so the rename is a single step: the source path names either
    // the old file or the complete encrypted one. With a destination given by the caller, the
    // source stays in place.
    if (inPlace && ::rename(QFile::encodeName(dst).constData(), QFile::encodeName(src).constData()) != 0) {
        errMsg = u"Encrypt RenameFile failed."_s;
        QFile::remove(dst);
        restoreFlag();
        return 0;
    }
    restoreFlag();
    return result;
}

// Needs no backup because the source is not replaced before the final rename, and each failure
// removes the output. Returns 1 on success, the module's own value when that is not 1, -1 when the
// time cannot be set and -2 when the rename fails. A 0 from the module comes back without a
// message.
int libraryDecrypt(const Library& library, const QString& src, QString& dst, QString& errMsg)
{
    const bool inPlace = dst.isEmpty();
    if (inPlace) {
        dst = src + u".de"_s;
    }
    const QDateTime modified = GetFileModifyDate(src);
    const int mode = fileMode(src);
    const int result = library.decrypt(src, dst);
    if (result != 1) {
        QFile::remove(dst);
        if (result < 0) {
            errMsg = library.lastError();
        }
        return result;
    }
    setFileMode(dst, mode);
    if (!restoreModifyDate(dst, modified)) {
        errMsg = u"SetModifyDate failed."_s;
        QFile::remove(dst);
        return -1;
    }
    if (!inPlace) {
        return 1;
    }
    if (::rename(QFile::encodeName(dst).constData(), QFile::encodeName(src).constData()) != 0) {
        QFile::remove(dst);
        errMsg = u"RenameFile failed."_s;
        return -2;
    }
    return 1;
}

// Callers pass c_str() of the returned temporary straight to a module. The temporary lives until
// the end of the full expression, so it outlasts the call; a stored pointer would dangle.
std::u16string utf16(const QString& text)
{
    return text.toStdU16String();
}

QString edlLastError()
{
    // The buffer starts zeroed, so a call that writes nothing gives an empty text.
    std::array<char16_t, kLibraryErrorUnits> buffer{};
    edl_GetLastError(buffer.data(), kLibraryErrorUnits);
    return QString::fromUtf16(buffer.data());
}

Library edlLibrary()
{
    return {
        [](const QString& src, const QString& dst) {
            return edl_EncryptFile(utf16(src).c_str(), utf16(dst).c_str(), 0);
        },
        [](const QString& src, const QString& dst) {
            return edl_DecryptFile(utf16(src).c_str(), utf16(dst).c_str(), 0);
        },
        edlLastError,
        true,
    };
}

// The Library holds a reference to module and must not outlive it; modules from at() last until
// the process ends. encrypt may be null when the Library goes only to libraryDecrypt, which does
// not call it.
Library tsyLibrary(HostInfoModule& module, CryptProc encrypt, CryptProc decrypt)
{
    return {
        [encrypt](const QString& src, const QString& dst) {
            return encrypt(utf16(src).c_str(), utf16(dst).c_str(), 0);
        },
        [decrypt](const QString& src, const QString& dst) {
            return decrypt(utf16(src).c_str(), utf16(dst).c_str(), 0);
        },
        [&module] {
            QString text;
            TsyGetLastError(module, text);
            return text;
        },
        false,
    };
}

}  // namespace

// ---- the host-information module ----

HostInfoModule::HostInfoModule(QString file)
    : m_file(std::move(file))
{}

HostInfoModule& HostInfoModule::at(const QString& file)
{
    static std::mutex mutex;
    // Why: never destroyed, so a module stays usable until the process ends.
    static auto* modules = new std::map<QString, std::unique_ptr<HostInfoModule>>();
    // Modules are keyed by the path text, so two spellings of one file give two objects.
    const QString path = file.isEmpty() ? programFolder() + u"libkqTessalyHDInfo.so"_s : file;
    const std::lock_guard lock(mutex);
    // The map holds pointers and entries are not erased, so the returned reference stays valid
    // after the lock is released and while other modules are added.
    std::unique_ptr<HostInfoModule>& module = (*modules)[path];
    if (!module) {
        module = std::make_unique<HostInfoModule>(path);
    }
    return *module;
}

bool HostInfoModule::load(QString& errMsg)
{
    // Once the module is open, callers skip the lock. This acquire read pairs with the release
    // store below, and the second look under the lock stops a thread that waited from opening the
    // module again.
    if (m_handle.load(std::memory_order_acquire) != nullptr) {
        return true;
    }
    const std::lock_guard lock(m_mutex);
    if (m_handle.load(std::memory_order_relaxed) == nullptr) {
        // RTLD_NOW makes unresolved functions fail here instead of during a later call, and
        // RTLD_LOCAL keeps the module's symbols out of the lookup for libraries loaded afterwards.
        m_handle.store(::dlopen(QFile::encodeName(m_file).constData(), RTLD_NOW | RTLD_LOCAL),
                       std::memory_order_release);
    }
    if (m_handle.load(std::memory_order_relaxed) == nullptr) {
        errMsg = kLoadFailed;
        return false;
    }
    return true;
}

void* HostInfoModule::procedure(const char* name) const
{
    void* handle = m_handle.load(std::memory_order_acquire);
    return handle == nullptr ? nullptr : ::dlsym(handle, name);
}

// text doubles as the error output: it receives the module's message, or the reason why that
// message could not be fetched.
int TsyGetLastError(HostInfoModule& module, QString& text)
{
    if (!module.load(text)) {
        return kModuleMissing;
    }
    const auto proc = lookUp<GetLastErrorProc>(module, "tsy_GetLastError");
    if (proc == nullptr) {
        text = u"kqGetLastError handle error."_s;
        return kProcedureMissing;
    }
    std::array<char16_t, kLibraryErrorUnits> buffer{};
    const int result = proc(buffer.data(), kLibraryErrorUnits);
    text = QString::fromUtf16(buffer.data());
    return result;
}

int TsyIsEncryptedFile(HostInfoModule& module, const QString& path, QString& errMsg)
{
    if (!module.load(errMsg)) {
        return kModuleMissing;
    }
    const auto proc = lookUp<IsEncryptedProc>(module, "tsy_IsEncryptedFile");
    if (proc == nullptr) {
        errMsg = u"kqIsEncryptedFile handle error."_s;
        return kProcedureMissing;
    }
    const int result = proc(utf16(path).c_str(), 0);
    if (result < 0) {
        TsyGetLastError(module, errMsg);
        return result;
    }
    // Positive values are folded into one, so a module result of 3 comes back as 1.
    return result > 0 ? 1 : 0;
}

int TsyEncryptFile(
    HostInfoModule& module, const QString& src, QString& dst, const QString& privateFolder, QString& errMsg)
{
    if (!module.load(errMsg)) {
        return kModuleMissing;
    }
    const auto encrypt = lookUp<CryptProc>(module, "tsy_EncryptFile");
    if (encrypt == nullptr) {
        errMsg = u"kqEncryptFile handle error."_s;
        return kProcedureMissing;
    }
    // Why: the encrypted copy is checked by decrypting it before the source goes.
    const auto decrypt = lookUp<CryptProc>(module, "tsy_DecryptFile");
    if (decrypt == nullptr) {
        errMsg = u"kqDecryptFile handle error."_s;
        return kProcedureMissing;
    }
    return libraryEncrypt(tsyLibrary(module, encrypt, decrypt), src, dst, privateFolder, errMsg);
}

int TsyDecryptFile(HostInfoModule& module, const QString& src, QString& dst, QString& errMsg)
{
    if (!module.load(errMsg)) {
        return kModuleMissing;
    }
    const auto decrypt = lookUp<CryptProc>(module, "tsy_DecryptFile");
    if (decrypt == nullptr) {
        errMsg = u"kqDecryptFile handle error."_s;
        return kProcedureMissing;
    }
    return libraryDecrypt(tsyLibrary(module, nullptr, decrypt), src, dst, errMsg);
}

int TsyGetFileID(HostInfoModule& module, const QString& path, QString& fileId)
{
    QString ignored;
    if (!module.load(ignored)) {
        return kModuleMissing;
    }
    const auto proc = lookUp<FileIdProc>(module, "tsy_GetFileID");
    if (proc == nullptr) {
        return kProcedureMissing;
    }
    std::array<char16_t, kFileIdUnits> buffer{};
    const int result = proc(utf16(path).c_str(), buffer.data());
    // Forces a NUL into the last of the 37 units, so that fromUtf16 stops inside the buffer even
    // when the module filled it completely.
    buffer.back() = 0;
    fileId = QString::fromUtf16(buffer.data());
    // Success with an empty identity is turned into -1, so a result of 1 guarantees a non-empty
    // fileId.
    if (result == 1 && fileId.isEmpty()) {
        return kModuleMissing;
    }
    return result;
}

int TsySetOpinfo(HostInfoModule& module, const QString& text, int value)
{
    QString ignored;
    if (!module.load(ignored)) {
        return kModuleMissing;
    }
    const auto proc = lookUp<SetOpinfoProc>(module, "SetOpinfo");
    return proc == nullptr ? kProcedureMissing : proc(utf16(text).c_str(), value);
}

int TsySetOpinfo2(HostInfoModule& module, const OperatorInfo& info)
{
    QString ignored;
    if (!module.load(ignored)) {
        return kModuleMissing;
    }
    const auto proc = lookUp<SetOpinfo2Proc>(module, "SetOpinfo2");
    if (proc == nullptr) {
        return kProcedureMissing;
    }
    const auto ansiText = [](const QString& text) {
        return ansi::fromUnicode(text);
    };
    // Each converted text is a temporary that lives until proc returns, so the pointers are valid
    // during the call only. The argument order must match SetOpinfo2Proc, where swapping two texts
    // would still compile.
    return proc(ansiText(info.companyId).constData(),
                ansiText(info.serverHost).constData(),
                info.serverPort,
                ansiText(info.userId).constData(),
                ansiText(info.userName).constData(),
                info.userType,
                ansiText(info.departmentCode).constData(),
                ansiText(info.departmentName).constData(),
                ansiText(info.ipAddress).constData(),
                ansiText(info.clientId).constData(),
                info.decodePermission);
}

// ---- the encryption module ----

int EdlIsEncryptedFile(const QString& path, QString& errMsg)
{
    // The module's value is returned unchanged, unlike in TsyIsEncryptedFile, so a positive result
    // need not be 1.
    const int result = edl_IsEncryptedFile(utf16(path).c_str(), 0);
    if (result < 0) {
        errMsg = edlLastError();
    }
    return result;
}

int EdlEncryptFile(const QString& src, QString& dst, const QString& privateFolder, QString& errMsg)
{
    return libraryEncrypt(edlLibrary(), src, dst, privateFolder, errMsg);
}

int EdlDecryptFile(const QString& src, QString& dst, QString& errMsg)
{
    return libraryDecrypt(edlLibrary(), src, dst, errMsg);
}

// ---- file helpers ----

bool sameContent(const QString& a, const QString& b)
{
    // An empty array marks a file that could not be read. It cannot be confused with a real
    // digest, which has 32 bytes even for an empty file, so two empty files compare as equal.
    const auto digest = [](const QString& path) -> QByteArray {
        QFile file(path);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) {
            return {};
        }
        return hash.result();
    };
    const QByteArray first = digest(a);
    return !first.isEmpty() && first == digest(b);
}

bool ensurePrivateFolder(const QString& folder)
{
    // cleanPath drops the trailing slash. With the slash, lstat would follow a symbolic link to
    // its target; without it, a link is seen as a link and fails the folder test.
    const QByteArray path = QFile::encodeName(QDir::cleanPath(folder));
    if (!QDir().mkpath(QFile::decodeName(path))) {
        return false;
    }

    struct stat info
    {};

    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
           && ::chmod(path.constData(), 0700) == 0;
}

QString privateTemporaryName(const QString& folder)
{
    // Only builds a name and creates nothing. The folder must end in "/", and the random 64-bit
    // number is written in hex, so 255 would give "check-ff.tmp".
    return folder + u"check-"_s + QString::number(QRandomGenerator::system()->generate64(), 16) + u".tmp"_s;
}

bool syncFileAndFolder(const QString& path)
{
    const int file = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        return false;
    }
    const bool synced = ::fsync(file) == 0;
    ::close(file);
    // Syncing a file does not guarantee that its name in the folder is on disk, so the folder is
    // opened and synced as well.
    const int folder =
        ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return false;
    }
    const bool folderSynced = ::fsync(folder) == 0;
    ::close(folder);
    return synced && folderSynced;
}

int fileMode(const QString& path)
{
    struct stat info
    {};

    // The mask drops the file-type bits and keeps the permission, set-id and sticky bits: 0100644
    // becomes 0644.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

bool setFileMode(const QString& path, int mode)
{
    return mode >= 0 && ::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode)) == 0;
}

bool isReadOnly(const QString& path)
{
    // A missing file is not read-only. The test looks at the permission bit, not at whether this
    // process could write.
    return QFile::exists(path) && !QFile::permissions(path).testFlag(QFileDevice::WriteOwner);
}

bool setReadOnly(const QString& path, bool readOnly)
{
    // The two directions are not exact inverses: 0664 becomes 0444 when set, and clearing that
    // gives 0644. Code that needs the exact bits back must save them with fileMode.
    QFileDevice::Permissions permissions = QFile::permissions(path);
    if (readOnly) {
        permissions &=
            ~(QFileDevice::WriteOwner | QFileDevice::WriteUser | QFileDevice::WriteGroup | QFileDevice::WriteOther);
    } else {
        permissions |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
    }
    return QFile::setPermissions(path, permissions);
}

TestHooks& testHooks()
{
    // One set of hooks serves the whole process, and access to it is not locked.
    static TestHooks hooks;
    return hooks;
}

void reachStep(const char* step)
{
    if (testHooks().step) {
        testHooks().step(step);
    }
}

}  // namespace vlt::client::protect
