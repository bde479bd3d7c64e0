#pragma once

#include <optional>

#include <QString>

#include "vlt/client/startup/SettingsDocument.h"
#include "vlt/core/Edition.h"

namespace vlt::client {

// The work folders and files laid out at start-up. Folders end in "/".
struct AppPaths
{
    QString programFile;  // full path of the program
    QString exeBaseName;
    QString programFolder;
    QString mainSettingsFile;
    QString serverSettingsFile;  // empty in the portable start
    QString commSettingsFile;    // empty in the portable start
    QString interfaceFile;
    QString programLog;
    QString systemFolder;
    QString workRoot;
    QString logRoot;
    QString encryptFolder;
    QString exportFolder;
    QString extractFolder;
    QString resultLogFolder;
    QString lastLogFile;
    QString indexLogFile;
    QString workLogFolder;
    QString reportFolder;
    QString commonDataFolder;
    QString indexStore;
    QString monthStamp;  // "yyyyMM" of the start
    QString resultListFile;
    QString pendingSendFile;
    QString resultListCopy;
    // Folders the scan may exclude, each list joined by "\r\n".
    QString windowsFolder;
    QString programFilesExclusion;
    QString programDataExclusion;
    QString internetCacheExclusion;
    QString recycleExclusion;
};

// The user's identity before login, as far as start-up knows it.
struct StartupProfile
{
    QString userId;
    QString companyId;
    QString loginPassword;
    QString userType = QStringLiteral("0");
    QString forcedTermination = QStringLiteral("0");
    QString decryptPermission = QStringLiteral("1");
};

// The settings record: the three parsed documents, the typed copies of the keys read at start-up
// and the start-up fields. Owned by the main thread for the whole run.
struct AppSettings
{
    // Documents. `server` and `comm` exist only when commSettingsLoaded.
    SettingsDocument main;
    std::optional<SettingsDocument> server;
    std::optional<SettingsDocument> comm;

    // Start-up fields.
    Edition EditionCode = Edition::Undecided;
    bool serverLinked = false;
    bool ForcedAutoLogin = false;
    bool CommSettingsLoaded = false;
    bool PartnerEdition = false;
    QString AppTitle;
    QString ApplicationTitle;  // the title the desktop shows for the program; empty = default
    QString WyvexUserId;
    QString localIPAddress;
    QString macAddress;
    AppPaths paths;

    // Session state before login.
    bool LoginSucceeded = false;
    StartupProfile profile;
    bool firstActivation = true;
    bool exitRequested = false;
    bool exitConfirmed = false;
    bool sessionEnding = false;

    // Values the real-time watch fills from the registry later; cleared at start.
    QString realtimeExportFolder;
    QString partnerCallee;

    // Typed copies of the keys.
    bool NoViewAutoLogin = false;
    bool NoViewApproval = false;
    bool PWD39 = false;
    int CheckDiskRatio = 10;
    QString EnDeKind = QStringLiteral("0");
    QString Starter = QStringLiteral("upgrade.exe");
    QString ADLPONOFF;
    QString SiteMapInfo = QStringLiteral("KORVANTA");
    QString EncryptFilePathCheck;
    QString DefaultAction = QStringLiteral("0");
    QString EnforceAuto;
    QString Pattern;
    int ThreadPriority = 3;
    bool ReservationExec = false;
    QString ReservationDate;
    QString ReservationTime;
    QString ExcludeTarget;  // one folder per line ("\r\n")
    bool ExlucdeCheckProgram = false;
    bool ExlucdeCheckSystem = false;
    bool ExlucdeCheckInternet = false;
    bool ExlucdeCheckRecycle = false;
    bool AutoExecute = false;
    bool AutoLogin = false;
    bool AutoTray = false;
    bool AutoLoginView = false;
    QString serverHost;
    QString serverObject;
    int serverPort = 0;

    // The document that answers keys of source C (comm when loaded, else main).
    [[nodiscard]] SettingsDocument& commSource() { return CommSettingsLoaded && comm ? *comm : main; }

    // The document that answers keys of source S (server when loaded, else main).
    [[nodiscard]] SettingsDocument& serverSource() { return CommSettingsLoaded && server ? *server : main; }
};

}  // namespace vlt::client
