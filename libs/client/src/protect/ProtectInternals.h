#pragma once

#include <atomic>
#include <functional>
#include <mutex>

#include <QString>

#include "vlt/client/protect/FileProtection.h"

// The adapters behind FileProtection: the two modules' calls, file helpers and the test seams.
namespace vlt::client::protect {

// Code units of the error buffer the modules write into.
inline constexpr int kLibraryErrorUnits = 1025;
// Code units of the identity buffer: 36 characters and the NUL.
inline constexpr int kFileIdUnits = 37;

inline constexpr int kModuleMissing = -1;
inline constexpr int kProcedureMissing = -9;

// The host-information module in one file, opened on first use and never closed. Safe to use
// from any thread; two threads using it first at once open it once.
class HostInfoModule
{
public:
    // The module in `file`, one per file for the life of the process; an empty name means
    // "libkqTessalyHDInfo.so" beside the program.
    static HostInfoModule& at(const QString& file);

    // Opens the module unless it is open; false with "암복호화 모듈을 로드하지 못했습니다." when it
    // cannot be opened (tried again next time).
    bool load(QString& errMsg);
    // The procedure `name`, looked up every time; null when missing or the module is not open.
    [[nodiscard]] void* procedure(const char* name) const;

    explicit HostInfoModule(QString file);

private:
    QString m_file;
    std::mutex m_mutex;
    std::atomic<void*> m_handle{nullptr};
};

// The host-information module's operations; results as FileProtection documents them. `dst`
// empty means in place (source + ".en" / ".de"); it comes back as the path used.
int TsyGetLastError(HostInfoModule& module, QString& text);
int TsyIsEncryptedFile(HostInfoModule& module, const QString& path, QString& errMsg);
// Encryption checks the output by decrypting it into `privateFolder` before the source is replaced.
int TsyEncryptFile(
    HostInfoModule& module, const QString& src, QString& dst, const QString& privateFolder, QString& errMsg);
int TsyDecryptFile(HostInfoModule& module, const QString& src, QString& dst, QString& errMsg);
int TsyGetFileID(HostInfoModule& module, const QString& path, QString& fileId);
int TsySetOpinfo(HostInfoModule& module, const QString& text, int value);
int TsySetOpinfo2(HostInfoModule& module, const OperatorInfo& info);

// The encryption module's operations.
int EdlIsEncryptedFile(const QString& path, QString& errMsg);
int EdlEncryptFile(const QString& src, QString& dst, const QString& privateFolder, QString& errMsg);
int EdlDecryptFile(const QString& src, QString& dst, QString& errMsg);

// Whether `a` and `b` hold the same bytes (false when either cannot be read).
bool sameContent(const QString& a, const QString& b);
// Makes `folder` (ending in "/") owner-only, creating it when missing; false when it is not a
// folder of this user.
bool ensurePrivateFolder(const QString& folder);
// A fresh name in `folder` for a temporary copy.
QString privateTemporaryName(const QString& folder);
// Syncs the file's data and its folder's entry to the disk.
bool syncFileAndFolder(const QString& path);

// The file's permission bits; -1 when it cannot be read.
int fileMode(const QString& path);
// Sets the permission bits; false when `mode` is -1 or they cannot be set.
bool setFileMode(const QString& path, int mode);

// Whether the file lacks the owner's write permission (this program's "read-only" flag).
bool isReadOnly(const QString& path);
bool setReadOnly(const QString& path, bool readOnly);

// Test seams. Production code leaves them empty; tests set them before the call they watch.
struct TestHooks
{
    std::function<void(const char* step)> step;             // each named step of keeping and deleting
    std::function<bool()> failWrite;                        // true: the next overwrite write fails
    std::function<bool()> failSync;                         // true: the overwrite's sync fails
    std::function<void(const QString& path)> beforeRemove;  // just before the overwritten file goes
};

TestHooks& testHooks();
void reachStep(const char* step);

}  // namespace vlt::client::protect
