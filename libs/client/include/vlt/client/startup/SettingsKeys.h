/*
 * Gives the settings code one shared spelling for every element name and file name it looks up on
 * disk. The key strings are what a SettingsDocument takes in has, value and setValue, and the file
 * strings name what the installer lays out and start-up opens. A changed key string raises no
 * error: value returns empty text for the old element, and setValue appends a second element
 * beside it. Being inline, each constant is one object across all the sources that include it.
 */
#pragma once

#include <QString>

// Names fixed by the settings files on disk: element names of the keys and the file names.
namespace vlt::client::keys {

using namespace Qt::StringLiterals;

inline const QString ServerVersion = u"ServerVersion"_s;
inline const QString HaldenClinora = u"HaldenClinora"_s;
inline const QString HaldenTradora = u"HaldenTradora"_s;
inline const QString Deskaria = u"Deskaria"_s;
inline const QString QuintelMode = u"QuintelMode"_s;
inline const QString NoViewAutoLogin = u"NoViewAutoLogin"_s;
inline const QString NoViewApproval = u"NoViewApproval"_s;
inline const QString PWD39 = u"PWD39"_s;
inline const QString CheckDiskRatio = u"CheckDiskRatio"_s;
inline const QString CheckGUID = u"CheckGUID"_s;
inline const QString CheckIP = u"CheckIP"_s;
inline const QString EnDeKind = u"EnDeKind"_s;
inline const QString Starter = u"Starter"_s;
inline const QString ADLPONOFF = u"ADLPONOFF"_s;
inline const QString DRMONOFF = u"DRMONOFF"_s;
inline const QString SiteMapInfo = u"SiteMapInfo"_s;
inline const QString SiteMapInfoFix = u"SiteMapInfoFix"_s;
inline const QString EncryptFilePathCheck = u"EncryptFilePathCheck"_s;
// The window's plan carries this choice as text, "0" to keep and "1" to delete, not as a number.
inline const QString DefaultAction = u"DefaultAction"_s;
inline const QString EnforceAuto = u"EnforceAuto"_s;
inline const QString EncryptFilePath = u"EncryptFilePath"_s;
inline const QString Pattern = u"Pattern"_s;
inline const QString ThreadPriority = u"ThreadPriority"_s;
inline const QString ReservationExec = u"ReservationExec"_s;
inline const QString ReservationDate = u"ReservationDate"_s;
inline const QString ReservationTime = u"ReservationTime"_s;
inline const QString ExcludeTarget = u"ExcludeTarget"_s;
// The spelling "Exlucde" here and in the next three keys is part of the stored format; correcting
// the string would make values in existing files read as absent.
inline const QString ExlucdeCheckProgram = u"ExlucdeCheckProgram"_s;
inline const QString ExlucdeCheckSystem = u"ExlucdeCheckSystem"_s;
inline const QString ExlucdeCheckInternet = u"ExlucdeCheckInternet"_s;
inline const QString ExlucdeCheckRecycle = u"ExlucdeCheckRecycle"_s;
inline const QString AutoExecute = u"AutoExecute"_s;
inline const QString AutoLoginView = u"AutoLoginView"_s;
inline const QString AutoLogin = u"AutoLogin"_s;
inline const QString AutoTray = u"AutoTray"_s;
inline const QString AutoLoginID = u"AutoLoginID"_s;
inline const QString AutoLoginPW = u"AutoLoginPW"_s;
inline const QString CompanyID = u"CompanyID"_s;
inline const QString ServerHost1 = u"ServerHost1"_s;
inline const QString ServerHost2 = u"ServerHost2"_s;
inline const QString ServerPort = u"ServerPort"_s;
inline const QString ScourelCloud = u"ScourelCloud"_s;
inline const QString OEM = u"OEM"_s;
inline const QString WYVEX_MODE = u"WYVEX_MODE"_s;
inline const QString RealTimeSet = u"RealTimeSet"_s;

}  // namespace vlt::client::keys

namespace vlt::client::files {

using namespace Qt::StringLiterals;

inline const QString MainSettings = u"vltSetinfo.ini"_s;
inline const QString ServerSettings = u"vltSetinfoServer.ini"_s;
inline const QString CommSettings = u"vltSetinfoComm.ini"_s;
// Appended to the whole file name, extension included, so the backup of "vltSetinfo.ini" is
// "vltSetinfo.ini.back".
inline const QString BackupSuffix = u".back"_s;
inline const QString InterfaceTemplates = u"Interface.txt"_s;
// The deployment certificate authority that issued the management server's certificate.
inline const QString ServerTrustAnchor = u"vlt-server-ca.pem"_s;
inline const QString PatternList = u"PatternList.ini"_s;
inline const QString IndexStore = u"vltindex.sqlite"_s;
// Deployment settings of the link library (the data key); written by the installer.
inline const QString LinkDeployment = u"vltLink.conf"_s;
// SHA-256 manifest of the installed programs; written by the installer.
inline const QString IntegrityManifest = u"vltManifest.sha256"_s;
// The trailing slash belongs to the value, so a file name can follow directly: "Single/" plus
// "vltSetinfo.ini" gives "Single/vltSetinfo.ini".
inline const QString SingleFolder = u"Single/"_s;

}  // namespace vlt::client::files
