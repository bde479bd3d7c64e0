#pragma once

#include <functional>

#include <QString>

namespace vlt {
class TraceLog;
}

namespace vlt::link {
class LinkState;
}

namespace vlt::client {

class UserPrompt;

// The settings that choose and steer the encryption back-end.
struct ProtectionConfig
{
    QString enDeKind = QStringLiteral("0");  // "1" host-information module, "2" encryption module, else built-in
    QString encryptFilePathCheck;            // back-end "1": "0" in place, else into the kept-files folder
    QString encryptFolder;                   // the kept-files folder, ending in "/"
    QString privateFolder;                   // owner-only (0700) folder for temporary copies, ending in "/"
    QString caption;                         // caption of the boxes shown
    QString hostInfoModule;                  // file of the host-information module; empty: the one beside the program
};

// The logged-in operator as the host-information module takes it; all empty and 0 at sign-off.
struct OperatorInfo
{
    QString companyId;
    QString serverHost;
    int serverPort = 0;
    QString userId;
    QString userName;
    int userType = 0;
    QString departmentCode;
    QString departmentName;
    QString ipAddress;
    QString clientId;
    int decodePermission = 0;
};

// Keeps (encrypts) and restores (decrypts) files through the back-end the settings choose, and
// answers what the host-information module knows of a file. Failures leave a Korean text in
// `errMsg` for the row's processing note. Safe to call from any thread.
class FileProtection
{
public:
    FileProtection(ProtectionConfig config, link::LinkState& link, UserPrompt& prompt, TraceLog& trace);

    [[nodiscard]] const ProtectionConfig& config() const { return m_config; }

    // Keeps `source` as `enFilePath`. With `bDelete` the source is securely deleted once the
    // kept copy is complete and checks out. True only when the kept copy exists and verifies.
    bool FileEncryptExecute(
        const QString& source, const QString& enFilePath, const QString& seed, bool bDelete, QString& errMsg);

    // Restores the kept copy `source` as `deFilePath`; the kept copy is removed only after the
    // restored file is complete. True only when the restored file exists and is not empty.
    bool FileDecryptExecute(const QString& source, const QString& deFilePath, const QString& seed, QString& errMsg);

    // Whether the current back-end sees `path` as encrypted: 1 yes, 0 no, negative on an error
    // (text in `errMsg`).
    int isEncryptedFile(const QString& path, QString& errMsg);

    // The host-information module's identity of the file: 1 with `fileId` set, negative when the
    // module, its procedure or the identity is missing.
    int TsyGetFileID(const QString& path, QString& fileId);

    // The encryption module's answer for `path`: 1 encrypted, 0 not, negative on an error.
    int EdlIsEncryptedFile(const QString& path, QString& errMsg);
    // The host-information module's answer for `path`: 1 encrypted, 0 not, −1 module, −9 procedure.
    int TsyIsEncryptedFile(const QString& path, QString& errMsg);

    // Hands the site information to the host-information module: its result, −1 module, −9
    // procedure.
    int TsySetOpinfo(const QString& text, int value);
    // Hands the operator to the host-information module (texts in the code page): as TsySetOpinfo.
    int TsySetOpinfo2(const OperatorInfo& info);
    // Hands the site identity to the encryption module.
    void EdlSetSiteInfo(const QString& site);

    // Encrypts `path` in place with the module of back-end `enDeKind` ("1" the host-information
    // module, "2" the encryption module), checked before the plain file is replaced: 1 done, 0
    // failed, −1 module, −9 procedure; the module's text in `errMsg`.
    int encryptInPlace(const QString& enDeKind, const QString& path, QString& errMsg);

private:
    ProtectionConfig m_config;
    link::LinkState& m_link;
    UserPrompt& m_prompt;
    TraceLog& m_trace;
};

// Keeps `source` as `destination` with the link library's file encryption. The kept copy counts
// only once it decrypts back to the source (the check's plain copy lives in `privateFolder`,
// owner-only, and goes at once) and is synced; with `removeSource` the source then goes by
// secureDelete. On failure the source is whole and no partial kept copy remains, and `errMsg`
// holds the built-in back-end's note.
bool keepWithFileCipher(link::LinkState& link,
                        const QString& source,
                        const QString& destination,
                        const QString& seed,
                        const QString& privateFolder,
                        bool removeSource,
                        QString& errMsg);

// Why a secure delete failed.
enum class SecureDeleteError
{
    Missing,       // "파일이 존재하지 않습니다.(1)"
    InUse,         // cannot be opened for writing: "파일이 사용중(읽기전용)인지 확인하십시오.(1)"
    RenameFailed,  // renamed file cannot be reopened: "파일이 사용중(읽기전용)인지 확인하십시오.(2)"
    WriteFailed,   // the overwrite or its sync failed; the file is left in place
    RemoveFailed,  // overwritten but not removed
};

// What a secure delete did.
struct SecureDeleteOutcome
{
    bool ok = false;
    SecureDeleteError error = SecureDeleteError::Missing;
    QString note;  // the row's processing note when !ok
};

// Overwrites `path` with "0" bytes over its whole length, syncs the data to the disk, and only
// then removes it: renamed first to "forgetMe.txt" (or a free numbered form of it when that name
// is taken) in the same folder. `progress` receives 0..100 after each chunk.
SecureDeleteOutcome secureDelete(const QString& path, const std::function<void(int)>& progress = {});

}  // namespace vlt::client
