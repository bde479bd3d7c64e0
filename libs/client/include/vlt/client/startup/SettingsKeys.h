#pragma once

#include <QString>

// Names fixed by the settings files on disk: element names of the keys and the file names.
namespace vlt::client::keys {

inline const QString ServerVersion = QStringLiteral("ServerVersion");
inline const QString HaldenClinora = QStringLiteral("HaldenClinora");
inline const QString HaldenTradora = QStringLiteral("HaldenTradora");
inline const QString Deskaria = QStringLiteral("Deskaria");
inline const QString QuintelMode = QStringLiteral("QuintelMode");
inline const QString NoViewAutoLogin = QStringLiteral("NoViewAutoLogin");
inline const QString NoViewApproval = QStringLiteral("NoViewApproval");
inline const QString PWD39 = QStringLiteral("PWD39");
inline const QString CheckDiskRatio = QStringLiteral("CheckDiskRatio");
inline const QString CheckGUID = QStringLiteral("CheckGUID");
inline const QString CheckIP = QStringLiteral("CheckIP");
inline const QString EnDeKind = QStringLiteral("EnDeKind");
inline const QString Starter = QStringLiteral("Starter");
inline const QString ADLPONOFF = QStringLiteral("ADLPONOFF");
inline const QString DRMONOFF = QStringLiteral("DRMONOFF");
inline const QString SiteMapInfo = QStringLiteral("SiteMapInfo");
inline const QString SiteMapInfoFix = QStringLiteral("SiteMapInfoFix");
inline const QString EncryptFilePathCheck = QStringLiteral("EncryptFilePathCheck");
inline const QString DefaultAction = QStringLiteral("DefaultAction");
inline const QString EnforceAuto = QStringLiteral("EnforceAuto");
inline const QString EncryptFilePath = QStringLiteral("EncryptFilePath");
inline const QString Pattern = QStringLiteral("Pattern");
inline const QString ThreadPriority = QStringLiteral("ThreadPriority");
inline const QString ReservationExec = QStringLiteral("ReservationExec");
inline const QString ReservationDate = QStringLiteral("ReservationDate");
inline const QString ReservationTime = QStringLiteral("ReservationTime");
inline const QString ExcludeTarget = QStringLiteral("ExcludeTarget");
inline const QString ExlucdeCheckProgram = QStringLiteral("ExlucdeCheckProgram");
inline const QString ExlucdeCheckSystem = QStringLiteral("ExlucdeCheckSystem");
inline const QString ExlucdeCheckInternet = QStringLiteral("ExlucdeCheckInternet");
inline const QString ExlucdeCheckRecycle = QStringLiteral("ExlucdeCheckRecycle");
inline const QString AutoExecute = QStringLiteral("AutoExecute");
inline const QString AutoLoginView = QStringLiteral("AutoLoginView");
inline const QString AutoLogin = QStringLiteral("AutoLogin");
inline const QString AutoTray = QStringLiteral("AutoTray");
inline const QString AutoLoginID = QStringLiteral("AutoLoginID");
inline const QString AutoLoginPW = QStringLiteral("AutoLoginPW");
inline const QString CompanyID = QStringLiteral("CompanyID");
inline const QString ServerHost1 = QStringLiteral("ServerHost1");
inline const QString ServerHost2 = QStringLiteral("ServerHost2");
inline const QString ServerPort = QStringLiteral("ServerPort");
inline const QString ScourelCloud = QStringLiteral("ScourelCloud");
inline const QString OEM = QStringLiteral("OEM");
inline const QString WYVEX_MODE = QStringLiteral("WYVEX_MODE");
inline const QString RealTimeSet = QStringLiteral("RealTimeSet");

}  // namespace vlt::client::keys

namespace vlt::client::files {

inline const QString MainSettings = QStringLiteral("vltSetinfo.ini");
inline const QString ServerSettings = QStringLiteral("vltSetinfoServer.ini");
inline const QString CommSettings = QStringLiteral("vltSetinfoComm.ini");
inline const QString BackupSuffix = QStringLiteral(".back");
inline const QString InterfaceTemplates = QStringLiteral("Interface.txt");
inline const QString PatternList = QStringLiteral("PatternList.ini");
inline const QString IndexStore = QStringLiteral("vltindex.sqlite");
// Deployment settings of the link library (the data key); written by the installer.
inline const QString LinkDeployment = QStringLiteral("vltLink.conf");
// SHA-256 manifest of the installed programs; written by the installer.
inline const QString IntegrityManifest = QStringLiteral("vltManifest.sha256");
inline const QString SingleFolder = QStringLiteral("Single/");

}  // namespace vlt::client::files
