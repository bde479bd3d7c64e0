/*
 * Takes the client from launch to a filled m_settings, or ends the start with a warning. run()
 * first guesses the edition from the file layout, since the settings that name it cannot be read
 * until their paths are known. It then loads the main, server and comm documents, repairing or
 * rebuilding where it can, and derives the working values from them. Later steps read what earlier
 * ones left in m_settings, so their order matters. Defaults filled in along the way change the
 * documents in memory; only rebuilt server and comm files are saved here.
 */
#include "vlt/client/startup/Startup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "vlt/client/foundation/CommonHelpers.h"
#include "vlt/client/startup/IntegrityManifest.h"
#include "vlt/client/startup/SettingsKeys.h"
#include "vlt/client/startup/StartupMessages.h"
#include "vlt/link/IndexStore.h"
#include "vlt/link/LinkState.h"

namespace vlt::client {

using namespace Qt::StringLiterals;

namespace {

const QString kInit = u"Init: "_s;
const QString kWyvexSwitch = u"/WYID:"_s;

// `folder` ending in "/"; an empty name becomes "/" (unlike withSlash).
QString endedBySlash(const QString& folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

// The integer value of a settings text; nullopt when it is not a decimal integer.
std::optional<int> toInteger(const QString& text)
{
    // Blanks around the number are accepted, but an empty text or one beyond the int range is not:
    // " 8 " gives 8, while "3000000000" gives nullopt.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

}  // namespace

// The writer is set up while m_key is still empty; loadMainSettings fills the key before the first
// file is created. Members initialise in declaration order, so m_services must be declared ahead
// of m_writer.
Startup::Startup(StartupServices services)
    : m_services(std::move(services))
    , m_writer(m_key, m_services.prompt)
{}

Startup::~Startup() = default;

void Startup::trace(const QString& label, const QString& text)
{
    m_services.trace.trace(0, label, text);
}

// The short numbers passed here are waypoints: the last one in the trace shows how far a start
// got.
void Startup::mark(const QString& text)
{
    trace(kInit, text);
}

// The result is always false, so a failing step can warn and give up in a single return statement.
// The title is whatever AppTitle holds at that moment.
bool Startup::exitWith(const QString& text)
{
    m_services.prompt.warning(m_settings.AppTitle, text);
    return false;
}

// The number ends up in the message and tells which folder failed, so each caller passes its own.
// A plain file of the same name fails too, because mkdir cannot replace it.
bool Startup::createFolder(const QString& path, int failureNumber)
{
    // One level only: a missing parent is an installation fault, not something to paper over.
    if (QFileInfo(path).isDir() || QDir().mkdir(path)) {
        return true;
    }
    return exitWith(msg::numbered(msg::FolderCreateFailed, failureNumber));
}

StartupEnd Startup::run()
{
    // Set before anything can fail, so that even the first warning has a title.
    m_settings.AppTitle = msg::TitleInstalled;
    takeCommandLine();
    if (const StartupEnd end = keepSingleInstance(); end != StartupEnd::Run) {
        return end;
    }
    probeEdition();
    // The probed edition decides here because the real one is known only after these files are
    // read. The portable start has just the main file, so the other two loads are skipped.
    const bool ok = setAppDefaultValue() && loadMainSettings()
                    && (m_probeEdition == Edition::StandAlone || loadServerSettings())
                    && (m_probeEdition == Edition::StandAlone || loadCommSettings());
    if (!ok) {
        return StartupEnd::Exit;
    }
    decidePartnerAndTitle();
    if (!decideEdition() || !readDisplaySwitches() || !checkIntegrity()) {
        return StartupEnd::Exit;
    }
    // These three feed the next step and each other: the machine check may blank the folder and
    // pattern that readWorkingSettings reads, and the encryption kind selects the branch taken in
    // readProtectionSwitches.
    checkStandaloneMachine();
    readEncryptionKind();
    readProtectionSwitches();
    // The forced login check needs the id and password that readWorkingSettings has just stored.
    if (!readWorkingSettings() || !checkForcedAutoLogin() || !setServerAddress()) {
        return StartupEnd::Exit;
    }
    return StartupEnd::Run;
}

// The switch may stand anywhere in an argument, its case matters, and the first argument holding
// it wins. "/WYID:u42" is found at 0 and the text from position 6 on, "u42", becomes the user id.
// run() ignores the result, as the switch is optional.
bool Startup::takeCommandLine()
{
    for (const QString& argument : m_services.arguments) {
        const qsizetype at = argument.indexOf(kWyvexSwitch);
        if (at >= 0) {
            m_settings.WyvexUserId = argument.mid(at + kWyvexSwitch.size());
            m_services.trace.trace(555, QStringLiteral("WYUserID : "), m_settings.WyvexUserId);
            return true;
        }
    }
    return false;
}

StartupEnd Startup::keepSingleInstance()
{
    // The window is tried before the mutex because a visible instance can be brought forward
    // instead. MutexHeld is left for a holder that has no main window to activate.
    if (m_services.bus.windowExists(kMainWindowClass)) {
        m_services.bus.postMessage(kMainWindowClass, platform::WindowMessage{kMessageActivate, 0, 0});
        return StartupEnd::AlreadyRunning;
    }
    if (!m_services.bus.acquireMutex(kMainWindowClass)) {
        return StartupEnd::MutexHeld;
    }
    return StartupEnd::Run;
}

// A first guess from the file layout alone. The start counts as portable when the main settings
// file lies in the common data folder and the program path does not contain "Program Files" in any
// case. Everything else stays Undecided until decideEdition reads the recorded code.
void Startup::probeEdition()
{
    AppPaths& paths = m_settings.paths;
    const QFileInfo program(m_services.programFile);
    paths.programFile = program.absoluteFilePath();
    paths.exeBaseName = program.completeBaseName();
    paths.programFolder = endedBySlash(program.absolutePath());
    // provisionInstall writes stand-alone settings to this same place, named after the first
    // installed program. Renaming the executable therefore makes the start look elsewhere and no
    // longer find them.
    paths.commonDataFolder =
        endedBySlash(m_services.folders.folder(platform::CsidlCommonAppData)) + paths.exeBaseName + u'/';
    const bool portableSettings = QFileInfo::exists(paths.commonDataFolder + files::SingleFolder + files::MainSettings);
    const bool underProgramFiles = paths.programFile.toUpper().contains(QStringLiteral("PROGRAM FILES"));
    m_probeEdition = portableSettings && !underProgramFiles ? Edition::StandAlone : Edition::Undecided;
    m_settings.EditionCode = m_probeEdition;
    // Needs the paths filled in above, so traces written before this point, such as the
    // command-line user id, go out without this context.
    m_services.trace.setContext(TraceContext{m_probeEdition,
                                             paths.programFolder,
                                             m_services.folders.folder(platform::CsidlCommonAppData),
                                             paths.exeBaseName});
}

// Fills in the paths and makes the folders that the loading steps rely on, choosing between the
// portable and the installed layout by the probed edition.
bool Startup::setAppDefaultValue()
{
    AppPaths& paths = m_settings.paths;
    const bool portable = m_probeEdition == Edition::StandAlone;
    if (portable) {
        // The server and comm paths are not set in this branch, since the portable start never
        // loads those files.
        paths.mainSettingsFile = paths.commonDataFolder + files::SingleFolder + files::MainSettings;
        m_settings.AppTitle = msg::TitlePortable;
    } else {
        paths.mainSettingsFile = paths.programFolder + files::MainSettings;
        paths.serverSettingsFile = paths.programFolder + files::ServerSettings;
        paths.commSettingsFile = paths.programFolder + files::CommSettings;
        m_settings.AppTitle = msg::TitleInstalled;
        trace(QStringLiteral("ServerInfo : "), paths.serverSettingsFile);
        trace(QStringLiteral("ServerInfoComm : "), paths.commSettingsFile);
    }
    paths.interfaceFile = paths.programFolder + files::InterfaceTemplates;
    paths.programLog = paths.programFolder + QStringLiteral("Log/") + paths.exeBaseName + QStringLiteral(".log");
    paths.systemFolder = endedBySlash(m_services.folders.folder(platform::CsidlSystem));
    // The folders come first: the month files below lie in the result log folder that
    // buildWorkFolders sets and creates.
    if (!buildWorkFolders() || !prepareIndexStore()) {
        return false;
    }
    buildMonthFiles();
    buildExclusionFolders();
    m_settings.realtimeExportFolder.clear();
    m_settings.partnerCallee.clear();
    mark(QStringLiteral("1-START (After SetAppDefaultValue)"));
    // provisionInstall puts this file into the program folder, so its absence points to an
    // incomplete installation.
    if (!QFileInfo::exists(paths.interfaceFile)) {
        return exitWith(msg::numbered(msg::InstallProperly, 0));
    }
    return true;
}

// Builds two roots named after the executable: one for work files under the documents folder, one
// for logs under the application data folder. The portable start uses the work root for both.
// createFolder makes one level at a time, so each root has to exist before its subfolders.
bool Startup::buildWorkFolders()
{
    AppPaths& paths = m_settings.paths;
    const bool portable = m_probeEdition == Edition::StandAlone;
    const QString appData = m_services.folders.folder(platform::CsidlAppData);
    // The XDG data folder stands in for a folder every Windows account has; a new account on a
    // desktop without a session manager may not have it yet.
    if (!appData.isEmpty()) {
        QDir().mkpath(appData);
    }
    QString documents = m_services.folders.folder(platform::CsidlPersonal);
    // Why: a Linux desktop may have no documents folder at all; that counts as "none".
    if (documents.isEmpty() || !QFileInfo(documents).isDir()) {
        documents = appData;
        trace(QStringLiteral("default Path : "), documents);
    }
    paths.workRoot = endedBySlash(documents) + paths.exeBaseName + u'/';
    if (!createFolder(paths.workRoot, 1)) {
        return false;
    }
    // When the documents folder fell back to the application data folder, both roots are the same
    // path and the second createFolder simply finds it there.
    paths.logRoot = portable ? paths.workRoot : endedBySlash(appData) + paths.exeBaseName + u'/';
    if (!portable && !createFolder(paths.logRoot, 2)) {
        return false;
    }
    paths.encryptFolder = paths.workRoot + QStringLiteral("EnSave/");
    paths.exportFolder = paths.workRoot + QStringLiteral("Export/");
    paths.extractFolder = paths.workRoot + QStringLiteral("Extract/");
    paths.resultLogFolder = paths.logRoot + QStringLiteral("Log/");
    paths.lastLogFile = paths.resultLogFolder + QStringLiteral("LastLog.txt");
    paths.indexLogFile = paths.resultLogFolder + QStringLiteral("IndexLog.txt");
    paths.workLogFolder = paths.workRoot + QStringLiteral("Log/");
    paths.reportFolder = paths.workRoot + QStringLiteral("Report/");
    // The chain stops at the first failure, so the user sees one message, with the number of that
    // folder. In the portable start folders 6 and 7 are the same path, and the second call finds
    // it already made.
    return createFolder(paths.encryptFolder, 3) && createFolder(paths.exportFolder, 4)
           && createFolder(paths.extractFolder, 5) && createFolder(paths.resultLogFolder, 6)
           && createFolder(paths.workLogFolder, 7) && createFolder(paths.reportFolder, 8);
}

// Chooses the index store, offers to discard one that is out of date, and opens it. Only the store
// in the program folder is checked; the portable start uses the one under the program files folder
// as it is.
bool Startup::prepareIndexStore()
{
    AppPaths& paths = m_settings.paths;
    if (m_probeEdition == Edition::StandAlone) {
        QString programFiles = m_services.folders.folder(platform::CsidlProgramFilesX86);
        // The 32-bit folder is preferred; the plain one serves only where the platform names no
        // separate x86 folder.
        if (programFiles.isEmpty()) {
            programFiles = m_services.folders.folder(platform::CsidlProgramFiles);
        }
        paths.indexStore = endedBySlash(programFiles) + QStringLiteral("Veltrana/") + files::IndexStore;
    } else {
        paths.indexStore = paths.programFolder + files::IndexStore;
        if (link::IndexStore::check(paths.indexStore).verdict == link::StoreCheck::Verdict::NeedsRebuild) {
            if (m_services.prompt.question(m_settings.AppTitle, msg::IndexNotCurrent)) {
                // The store is closed before its files go, so that the link does not hold on to a
                // deleted database. openStore below then starts without the old file.
                m_services.link.closeStore();
                // Why: a journal left beside a new store would be replayed into it.
                for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
                    QFile::remove(paths.indexStore + suffix);
                }
            } else {
                // Declining does not end the start: the old store stays in place and is opened as
                // it is.
                m_services.prompt.warning(m_settings.AppTitle, msg::IndexRepairDeclined);
            }
        }
    }
    // Needed in both layouts, and in the installed one this is where the folder gets made.
    if (!createFolder(paths.commonDataFolder, 9)) {
        return false;
    }
    if (!m_services.link.openStore(paths.indexStore)) {
        return exitWith(msg::IndexCreateFailed);
    }
    return true;
}

// Names the result files after the current month, so every month starts new ones. In March 2030
// the stamp is "203003", giving "LIST203003.list", "SEND203003.send" and "LIST203003.list.copy".
void Startup::buildMonthFiles()
{
    AppPaths& paths = m_settings.paths;
    paths.monthStamp = m_services.clock().toString(QStringLiteral("yyyyMM"));
    paths.resultListFile = paths.resultLogFolder + QStringLiteral("LIST") + paths.monthStamp + QStringLiteral(".list");
    paths.pendingSendFile = paths.resultLogFolder + QStringLiteral("SEND") + paths.monthStamp + QStringLiteral(".send");
    paths.resultListCopy = paths.resultListFile + QStringLiteral(".copy");
    // Only a missing list is written, so restarting within the month leaves the existing one
    // alone.
    if (!QFileInfo::exists(paths.resultListFile)) {
        trace(kInit, paths.resultListFile);
        // A list that cannot be written now is written again at the end of the next scan.
        (void)m_services.link.writeLastResultList(paths.resultListFile);
    }
}

// Collects the folders a scan can leave out. Two folders in one entry are separated by CRLF, the
// same form readWorkingSettings gives to ExcludeTarget.
void Startup::buildExclusionFolders()
{
    AppPaths& paths = m_settings.paths;
    const platform::SpecialFolders& folders = m_services.folders;
    const QString crlf = QStringLiteral("\r\n");
    // The Windows folder is derived as the parent of the system folder: "C:/Windows/System32/"
    // gives "C:/Windows/".
    QDir system(paths.systemFolder);
    system.cdUp();
    paths.windowsFolder = endedBySlash(system.absolutePath());
    paths.programFilesExclusion =
        folders.folder(platform::CsidlProgramFiles) + crlf + folders.folder(platform::CsidlProgramFilesX86);
    paths.programDataExclusion = folders.folder(platform::CsidlCommonAppData);
    paths.internetCacheExclusion = folders.folder(platform::CsidlInternetCache);
    // The desktop trash (freedesktop.org) stands in for the recycle bins.
    paths.recycleExclusion = endedBySlash(folders.folder(platform::CsidlAppData)) + QStringLiteral("Trash");
    for (const QString* folder : {&paths.windowsFolder,
                                  &paths.programFilesExclusion,
                                  &paths.programDataExclusion,
                                  &paths.internetCacheExclusion,
                                  &paths.recycleExclusion}) {
        trace(kInit, *folder);
    }
}

namespace {

// Replaces `target` with a copy of `source`, atomically.
bool copyOver(const QString& source, const QString& target)
{
    // An unreadable source returns before the target is touched, so whatever stood there remains.
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    return writeFileAtomically(target, file.readAll());
}

// SettingsWriter::replace appends ".back" by itself; the suffix constant must stay equal to it, or
// saving and repairing would use different backups.
QString backupOf(const QString& path)
{
    return path + files::BackupSuffix;
}

}  // namespace

// Loads the key and then the main settings, with three outcomes for a bad file. A missing file is
// restored from the backup and the start goes on. One that cannot be decrypted ends the start and
// leaves the backup alone. One that decrypts but does not parse is replaced by the backup, and the
// user has to start again.
bool Startup::loadMainSettings()
{
    const QString& path = m_settings.paths.mainSettingsFile;
    const QString backup = backupOf(path);
    const Result<DeploymentConfig> deployment =
        DeploymentConfig::load(m_settings.paths.programFolder + files::LinkDeployment);
    // The key must be in place before the first read below. A failed load is only traced here;
    // m_key keeps its initial value and the read that follows decides whether the start can go on.
    if (deployment) {
        m_key = deployment->dataKey();
        // The link state keeps the key for the working and encrypted files of the scans.
        m_services.link.setDataKey(QByteArrayView(m_key.constData()));
    } else {
        trace(QStringLiteral("Deployment : "), deployment.error().message);
    }

    if (!QFileInfo::exists(path)) {
        if (!QFileInfo::exists(backup)) {
            return exitWith(msg::SettingsMissing);
        }
        m_services.prompt.warning(m_settings.AppTitle, msg::SettingsRestored);
        QFile::remove(path);
        copyOver(backup, path);
    }
    const Result<QString> text = ReadSettingsFile(path, m_key);
    if (!text) {
        return exitWith(msg::numbered(msg::SettingsIntegrity, 1));
    }
    std::optional<SettingsDocument> document = SettingsDocument::parse(*text);
    if (!document) {
        if (!QFileInfo::exists(backup)) {
            return exitWith(msg::SettingsInvalid);
        }
        // The next start reads the restored file; a bad backup then ends with the message above.
        m_services.prompt.warning(m_settings.AppTitle, msg::SettingsRestoredRestart);
        QFile::remove(path);
        copyOver(backup, path);
        // Using up the backup prevents an endless round of restarts: if the restored file does not
        // parse either, the next start finds no backup and ends with SettingsInvalid.
        QFile::remove(backup);
        return false;
    }
    // The backup is refreshed only from a file that has just been decrypted and parsed, so a
    // damaged file cannot overwrite a good copy.
    copyOver(path, backup);
    m_settings.main = std::move(*document);
    mark(QStringLiteral("2"));
    return true;
}

// Reads a server-side settings file and repairs it from its backup. `fatal` when it cannot be
// decrypted (start-up ends with `integrityText` (1), or (2) for the restored backup); no document
// when it is unusable and must be rebuilt.
Startup::Loaded Startup::loadRepairable(const QString& path, const QString& integrityText)
{
    const QString backup = backupOf(path);
    Result<QString> text = ReadSettingsFile(path, m_key);
    if (!text) {
        exitWith(msg::numbered(integrityText, 1));
        return Loaded{true, std::nullopt};
    }
    std::optional<SettingsDocument> document = SettingsDocument::parse(*text);
    if (document) {
        copyOver(path, backup);
        return Loaded{false, std::move(document)};
    }
    if (!QFileInfo::exists(backup)) {
        return Loaded{false, std::nullopt};
    }
    // Unlike the main settings, the restored file is read again at once, so the user need not
    // restart.
    QFile::remove(path);
    copyOver(backup, path);
    QFile::remove(backup);
    text = ReadSettingsFile(path, m_key);
    if (!text) {
        exitWith(msg::numbered(integrityText, 2));
        return Loaded{true, std::nullopt};
    }
    // If the backup does not parse either, the document is empty and the caller rebuilds the file
    // from the main settings.
    return Loaded{false, SettingsDocument::parse(*text)};
}

// A missing or unusable file is rebuilt from the main settings and the start goes on. Only a file
// that cannot be decrypted ends it, so data that may belong to another key is not overwritten.
bool Startup::loadServerSettings()
{
    const QString& path = m_settings.paths.serverSettingsFile;
    if (QFileInfo::exists(path)) {
        mark(QStringLiteral("3"));
        Loaded loaded = loadRepairable(path, msg::ServerSettingsIntegrity);
        if (loaded.fatal) {
            return false;
        }
        if (loaded.document) {
            m_settings.server = std::move(loaded.document);
            // The server and the comm loaders both set this flag, so it does not tell which
            // document is present. Readers therefore test the optional document as well.
            m_settings.CommSettingsLoaded = true;
            return true;
        }
    }
    rebuildServerSettings();
    return true;
}

// Writes the same two keys as a fresh installation. A failed save is only traced: the document in
// memory serves this start, and the next one rebuilds the file again if it is still missing.
void Startup::rebuildServerSettings()
{
    mark(QStringLiteral("4"));
    SettingsDocument document;
    document.setValue(keys::CompanyID, m_settings.main.value(keys::CompanyID));
    document.setValue(keys::SiteMapInfo, m_settings.main.value(keys::SiteMapInfo));
    if (!m_writer.create(m_settings.paths.serverSettingsFile, document.toText())) {
        trace(QStringLiteral("Basic info save error - SKIP"), m_settings.paths.serverSettingsFile);
    }
    m_settings.server = std::move(document);
    m_settings.CommSettingsLoaded = true;
    mark(QStringLiteral("4-1"));
}

bool Startup::loadCommSettings()
{
    const QString& path = m_settings.paths.commSettingsFile;
    const QString label = QStringLiteral("vltSetinfofileComm: ");
    if (QFileInfo::exists(path)) {
        trace(label, QStringLiteral("1"));
        Loaded loaded = loadRepairable(path, msg::ServerSettingsIntegrity);
        if (loaded.fatal) {
            return false;
        }
        // A document without ServerVersion counts as unusable even if it parses, because
        // decideEdition takes the edition from that key.
        if (loaded.document && loaded.document->has(keys::ServerVersion)) {
            m_settings.comm = std::move(loaded.document);
            m_settings.CommSettingsLoaded = true;
            return true;
        }
    }
    rebuildCommSettings();
    return true;
}

// Rebuilds the comm document from the main settings and uses it for this start even when saving
// fails.
void Startup::rebuildCommSettings()
{
    const QString label = QStringLiteral("vltSetinfofileComm: ");
    trace(label, QStringLiteral("2"));
    const SettingsDocument& main = m_settings.main;
    SettingsDocument document;
    // These keys are always written, with an empty value where the main settings lack them.
    for (const QString& key : {keys::ServerVersion,
                               keys::ServerHost1,
                               keys::ServerHost2,
                               keys::ServerPort,
                               keys::DefaultAction,
                               keys::EnDeKind}) {
        document.setValue(key, main.value(key));
    }
    // These are copied only when present. Later steps ask has() to choose a fallback, and an empty
    // entry would hide it: Starter, for instance, falls back to "upgrade.exe" only while the key
    // is absent.
    for (const QString& key : {keys::SiteMapInfoFix,
                               keys::DRMONOFF,
                               keys::ADLPONOFF,
                               keys::ScourelCloud,
                               keys::HaldenClinora,
                               keys::HaldenTradora,
                               keys::Deskaria,
                               keys::Starter,
                               keys::OEM,
                               keys::WYVEX_MODE,
                               keys::EnforceAuto}) {
        if (main.has(key)) {
            document.setValue(key, main.value(key));
        }
    }
    if (!m_writer.create(m_settings.paths.commSettingsFile, document.toText())) {
        trace(QStringLiteral("vltSetinfofileComm save error - SKIP"), m_settings.paths.commSettingsFile);
    }
    m_settings.comm = std::move(document);
    m_settings.CommSettingsLoaded = true;
    trace(label, QStringLiteral("2-1"));
}

// Completes the comm document with partner keys from the other documents, then derives the partner
// flag and the window titles from it. It runs before decideEdition so that warnings from there on
// carry the final title.
void Startup::decidePartnerAndTitle()
{
    // In the portable start there is no comm document; the main settings answer for it.
    SettingsDocument& comm = m_settings.commSource();
    const SettingsDocument& main = m_settings.main;
    const SettingsDocument* server = m_settings.server ? &*m_settings.server : nullptr;

    // The key is held by reference, so entries may only name constants that outlive the table. An
    // empty traceName means the value is taken over without a trace line.
    struct Filled
    {
        const QString& key;
        QString traceName;
    };

    const Filled filled[] = {{keys::HaldenClinora, {}},
                             {keys::HaldenTradora, QStringLiteral("Tradora")},
                             {keys::Deskaria, QStringLiteral("Deskaria")},
                             {keys::QuintelMode, QStringLiteral("Quintel")}};
    // The comm document wins, then the main settings, then the server document. Presence decides,
    // not the value: a "0" in the comm document keeps a "1" in the main settings from being used.
    for (const Filled& entry : filled) {
        if (comm.has(entry.key)) {
            continue;
        }
        if (main.has(entry.key)) {
            comm.setValue(entry.key, main.value(entry.key));
            if (!entry.traceName.isEmpty()) {
                trace(kInit, QStringLiteral("from INI ") + entry.traceName + QStringLiteral(" Mode"));
            }
        } else if (server && server->has(entry.key)) {
            comm.setValue(entry.key, server->value(entry.key));
            if (!entry.traceName.isEmpty()) {
                trace(kInit, QStringLiteral("from INI-Server ") + entry.traceName + QStringLiteral(" Mode"));
            }
        }
    }
    // The two modes exclude each other and Tradora wins. With both at "1", Clinora becomes "0" in
    // the document, while PartnerEdition still ends up true through the Tradora test below.
    if (comm.value(keys::HaldenTradora) == u"1" && comm.has(keys::HaldenClinora)) {
        comm.setValue(keys::HaldenClinora, QStringLiteral("0"));
    }
    m_settings.PartnerEdition = false;
    if (comm.value(keys::HaldenClinora) == u"1") {
        m_settings.PartnerEdition = true;
    }
    if (comm.value(keys::HaldenTradora) == u"1") {
        m_settings.PartnerEdition = true;
        trace(kInit, QStringLiteral("Tradora Mode"));
    }
    m_settings.AppTitle = msg::TitleInstalled;
    m_settings.ApplicationTitle.clear();
    // Quintel is looked at only when there is no Deskaria key at all. Deskaria "0" together with
    // Quintel "1" therefore leaves the standard title.
    if (comm.has(keys::Deskaria)) {
        if (comm.value(keys::Deskaria) == u"1") {
            m_settings.AppTitle = msg::TitleDeskaria;
            m_settings.ApplicationTitle = msg::TitleDeskaria;
            trace(kInit, QStringLiteral("Deskaria Mode"));
        }
    } else if (comm.value(keys::QuintelMode) == u"1") {
        m_settings.AppTitle = msg::TitleQuintel;
        m_settings.ApplicationTitle = msg::TitleQuintel;
        trace(kInit, QStringLiteral("Quintel Mode (0)"));
    }
}

// Replaces the probed edition with the one recorded in ServerVersion and resets the session state.
// The edition stays Undecided if the code is not known.
bool Startup::decideEdition()
{
    m_settings.LoginSucceeded = false;
    m_settings.profile.userId.clear();
    m_settings.serverLinked = false;
    m_settings.ForcedAutoLogin = false;
    m_settings.EditionCode = Edition::Undecided;
    const QString version = m_settings.commSource().value(keys::ServerVersion).trimmed();
    const std::optional<Edition> edition = editionFromCode(version);
    if (!edition) {
        // A recorded "0" gets its own message; any other unknown code, an empty one included, is
        // reported as a faulty installation.
        return exitWith(version == u"0" ? msg::numbered(msg::ClientVersionError, 2)
                                        : msg::numbered(msg::InstallProperly, 1));
    }
    // These two flags steer the last steps of run(): serverLinked makes setServerAddress demand an
    // address, and ForcedAutoLogin makes checkForcedAutoLogin demand an id and a password.
    m_settings.serverLinked = isServerLinked(*edition);
    m_settings.ForcedAutoLogin = *edition == Edition::ServerAutoLogin;
    m_settings.EditionCode = *edition;
    m_services.trace.setEdition(*edition);
    // Clears the whole profile, so it has to come before readWorkingSettings fills in the user,
    // password and company.
    m_settings.profile = StartupProfile{};
    m_settings.firstActivation = true;
    m_settings.exitRequested = false;
    m_settings.exitConfirmed = false;
    m_settings.sessionEnding = false;
    mark(QStringLiteral("5"));
    return true;
}

// A switch is on only when its value is exactly "1"; a missing key, or a "1" with blanks around
// it, reads as off.
bool Startup::readDisplaySwitches()
{
    const SettingsDocument& main = m_settings.main;
    m_settings.NoViewAutoLogin = main.value(keys::NoViewAutoLogin) == u"1";
    m_settings.NoViewApproval = main.value(keys::NoViewApproval) == u"1";
    m_settings.PWD39 = main.value(keys::PWD39) == u"1";
    // An absent key gives 10, but a present one must hold a whole number from 0 to 100, both ends
    // included. An empty value is therefore an error and not the default.
    if (main.has(keys::CheckDiskRatio)) {
        const std::optional<int> ratio = toInteger(main.value(keys::CheckDiskRatio));
        // A share outside 0 to 100 percent cannot be meant; it is reported like any other
        // damaged setting.
        if (!ratio || *ratio < 0 || *ratio > 100) {
            return exitWith(msg::numbered(msg::SettingsIntegrity, 7));
        }
        m_settings.CheckDiskRatio = *ratio;
    } else {
        m_settings.CheckDiskRatio = 10;
    }
    trace(QStringLiteral("Init: 5-0: Check Disk Ratio"), QString::number(m_settings.CheckDiskRatio));
    return true;
}

// Compares the program folder with the manifest that provisionInstall writes as its last step. The
// cause goes to the trace; the user sees only the numbered message.
bool Startup::checkIntegrity()
{
    const Status verified = IntegrityManifest::verify(m_settings.paths.programFolder, m_settings.paths.programFile);
    if (!verified) {
        trace(QStringLiteral("Integrity : "), verified.error().message);
        return exitWith(msg::numbered(msg::InstallProperly, 6));
    }
    return true;
}

// A stand-alone client has no server to log in to, so it counts as logged in at once. The adapter
// address is then compared with the recorded one to notice settings brought from another machine.
void Startup::checkStandaloneMachine()
{
    if (m_settings.EditionCode == Edition::StandAlone) {
        m_settings.LoginSucceeded = true;
        m_settings.localIPAddress = m_services.host.localIPAddress();
        m_settings.macAddress = m_services.host.macAddress(m_settings.localIPAddress);
        const QString recorded = m_settings.main.value(keys::CheckGUID);
        // Case is ignored, so "aa:bb" matches "AA:BB". An empty record, as after a fresh
        // installation, is no mismatch.
        if (!recorded.isEmpty() && recorded.toUpper() != m_settings.macAddress.toUpper()) {
            // Settings carried over from another PC: its encryption folder and pattern choice
            // do not apply here.
            m_settings.main.setValue(keys::EncryptFilePath, QString());
            m_settings.main.setValue(keys::Pattern, QStringLiteral("1-1011;1-1013;4-4011;6-6011;"));
        }
    }
    mark(QStringLiteral("6"));
}

// Takes the comm document when it was loaded and the main settings otherwise, with defaults for
// missing keys.
void Startup::readEncryptionKind()
{
    const SettingsDocument& source =
        m_settings.CommSettingsLoaded && m_settings.comm ? *m_settings.comm : m_settings.main;
    m_settings.EnDeKind = source.has(keys::EnDeKind) ? source.value(keys::EnDeKind) : QStringLiteral("0");
    mark(QStringLiteral("7"));
    m_settings.Starter = source.has(keys::Starter) ? source.value(keys::Starter) : QStringLiteral("upgrade.exe");
    mark(QStringLiteral("8"));
    // Stand-alone always works with "1", whatever the file says, so this has to follow the lookup.
    if (m_settings.EditionCode == Edition::StandAlone) {
        m_settings.EnDeKind = QStringLiteral("1");
    }
}

void Startup::readProtectionSwitches()
{
    SettingsDocument& source = m_settings.commSource();
    // ADLPONOFF wins over DRMONOFF. When neither exists the field keeps what the caller put there,
    // and "0" is entered in the document.
    const auto lookUpDlpMode = [&source](QString& field) {
        if (source.has(keys::ADLPONOFF)) {
            field = source.value(keys::ADLPONOFF);
        } else if (source.has(keys::DRMONOFF)) {
            field = source.value(keys::DRMONOFF);
        } else {
            source.setValue(keys::ADLPONOFF, QStringLiteral("0"));
        }
    };
    // For any kind but "1" only this switch is read; the site and folder-check settings keep their
    // earlier values. With neither key present the field stays empty here, whereas the branch
    // below starts from "0".
    if (m_settings.EnDeKind != u"1") {
        m_settings.ADLPONOFF.clear();
        lookUpDlpMode(m_settings.ADLPONOFF);
        return;
    }
    m_settings.ADLPONOFF = QStringLiteral("0");
    lookUpDlpMode(m_settings.ADLPONOFF);
    mark(QStringLiteral("9"));
    // Overrides whatever the lookup found; stand-alone always has this switch at "0".
    if (m_settings.EditionCode == Edition::StandAlone) {
        m_settings.ADLPONOFF = QStringLiteral("0");
    }
    SettingsDocument& siteSource = m_settings.serverSource();
    m_settings.SiteMapInfo = QStringLiteral("KORVANTA");
    if (siteSource.has(keys::SiteMapInfo)) {
        m_settings.SiteMapInfo = siteSource.value(keys::SiteMapInfo);
    } else {
        // The document gets an empty entry while the field keeps the default set above.
        siteSource.setValue(keys::SiteMapInfo, QString());
    }
    mark(QStringLiteral("10"));
    if (m_settings.main.has(keys::EncryptFilePathCheck)) {
        m_settings.EncryptFilePathCheck = m_settings.main.value(keys::EncryptFilePathCheck).trimmed();
    } else {
        // Here too the two differ: an absent key leaves an empty entry in the document, but the
        // running client works with "9".
        m_settings.main.setValue(keys::EncryptFilePathCheck, QString());
        m_settings.EncryptFilePathCheck = QStringLiteral("9");
    }
}

// Reads the values the running client works with, mostly from the main settings. Where a default
// is entered back into a document, a later save will contain it.
bool Startup::readWorkingSettings()
{
    SettingsDocument& main = m_settings.main;
    mark(QStringLiteral("11"));
    SettingsDocument& commSource = m_settings.commSource();
    m_settings.DefaultAction = commSource.value(keys::DefaultAction).trimmed();
    if (m_settings.DefaultAction.isEmpty()) {
        m_settings.DefaultAction = QStringLiteral("0");
        commSource.setValue(keys::DefaultAction, m_settings.DefaultAction);
    }
    mark(QStringLiteral("11-1"));
    // The comm document wins over the main settings; with the key in neither, the field is left as
    // it was.
    if (m_settings.CommSettingsLoaded && m_settings.comm && m_settings.comm->has(keys::EnforceAuto)) {
        m_settings.EnforceAuto = m_settings.comm->value(keys::EnforceAuto);
    } else if (main.has(keys::EnforceAuto)) {
        m_settings.EnforceAuto = main.value(keys::EnforceAuto);
    }
    trace(kInit, QStringLiteral("EnforceAuto: ") + m_settings.EnforceAuto);
    if (!readPathAndPattern()) {
        return false;
    }
    const QString priority = main.value(keys::ThreadPriority).trimmed();
    // A missing or blank priority means 3, the value a new installation records. Text that is not
    // a number ends the start with number 8.
    if (priority.isEmpty()) {
        m_settings.ThreadPriority = 3;
    } else if (const std::optional<int> value = toInteger(priority)) {
        m_settings.ThreadPriority = *value;
    } else {
        return exitWith(msg::numbered(msg::SettingsIntegrity, 8));
    }
    m_settings.ReservationExec = main.value(keys::ReservationExec) == u"1";
    m_settings.ReservationDate = main.value(keys::ReservationDate);
    m_settings.ReservationTime = main.value(keys::ReservationTime);
    // The list is stored on one line with bars and used with one entry per line: "/a|/b" becomes
    // "/a", CRLF, "/b".
    m_settings.ExcludeTarget = main.value(keys::ExcludeTarget).trimmed().replace(u'|', QStringLiteral("\r\n"));
    m_settings.ExlucdeCheckProgram = main.value(keys::ExlucdeCheckProgram) == u"1";
    m_settings.ExlucdeCheckSystem = main.value(keys::ExlucdeCheckSystem) == u"1";
    m_settings.ExlucdeCheckInternet = main.value(keys::ExlucdeCheckInternet) == u"1";
    m_settings.ExlucdeCheckRecycle = main.value(keys::ExlucdeCheckRecycle) == u"1";
    m_settings.AutoExecute = main.value(keys::AutoExecute).trimmed() == u"1";
    m_settings.AutoLogin = main.value(keys::AutoLogin).trimmed() == u"1";
    m_settings.AutoTray = main.value(keys::AutoTray).trimmed() == u"1";
    if (main.has(keys::AutoLoginView)) {
        m_settings.AutoLoginView = main.value(keys::AutoLoginView).trimmed() == u"1";
    } else {
        main.setValue(keys::AutoLoginView, QStringLiteral("0"));
        m_settings.AutoLoginView = false;
    }
    // The id is taken even when auto-login is off; the password is read only when it is on.
    m_settings.profile.userId = main.value(keys::AutoLoginID).trimmed();
    if (m_settings.AutoLogin) {
        m_settings.profile.loginPassword = main.value(keys::AutoLoginPW).trimmed();
    }
    // Once a server document is loaded it alone decides: if it lacks CompanyID, the profile's
    // company stays empty and the main settings are not consulted.
    if (m_settings.CommSettingsLoaded && m_settings.server) {
        if (m_settings.server->has(keys::CompanyID)) {
            m_settings.profile.companyId = m_settings.server->value(keys::CompanyID).trimmed();
        }
    } else if (main.has(keys::CompanyID)) {
        m_settings.profile.companyId = main.value(keys::CompanyID).trimmed();
    }
    mark(QStringLiteral("15"));
    return true;
}

// Settles the folder for encrypted files and the search pattern; either can end the start.
bool Startup::readPathAndPattern()
{
    SettingsDocument& main = m_settings.main;
    AppPaths& paths = m_settings.paths;
    mark(QStringLiteral("12"));
    const QString configured = main.value(keys::EncryptFilePath).trimmed();
    // With nothing configured, the EnSave folder made by buildWorkFolders stays in use. This is
    // also the result after checkStandaloneMachine has blanked the path.
    if (!configured.isEmpty()) {
        paths.encryptFolder = endedBySlash(configured);
    }
    // A configured folder may lie anywhere, so missing parents are created here, unlike in
    // createFolder.
    if (!QFileInfo(paths.encryptFolder).isDir() && !QDir().mkpath(paths.encryptFolder)) {
        return exitWith(msg::numbered(msg::InstallProperly, 2));
    }
    // Records the folder in use with its trailing slash, so the document names a path even where
    // none was configured.
    main.setValue(keys::EncryptFilePath, paths.encryptFolder);
    mark(QStringLiteral("13"));

    m_settings.Pattern = main.value(keys::Pattern);
    if (m_settings.Pattern.isEmpty()) {
        m_settings.Pattern = QStringLiteral("1-1012;");
    }
    // An empty pattern has already been replaced by the default, so this catches a text without a
    // single field between semicolons.
    if (CountFields(m_settings.Pattern, QStringLiteral(";")) == 0) {
        return exitWith(msg::numbered(msg::SettingsIntegrity, 3));
    }
    mark(QStringLiteral("14"));
    return true;
}

// Applies only to the edition that must log in by itself; every other edition passes.
bool Startup::checkForcedAutoLogin()
{
    if (!m_settings.ForcedAutoLogin) {
        return true;
    }
    // Tested first because the password was read only if AutoLogin is on; otherwise the user would
    // be told of a missing login instead of the switch that is off.
    if (!m_settings.AutoLogin) {
        return exitWith(msg::numbered(msg::InstallProperly, 3));
    }
    if (m_settings.profile.userId.isEmpty() || m_settings.profile.loginPassword.isEmpty()) {
        return exitWith(msg::numbered(msg::InstallProperly, 4));
    }
    return true;
}

// Collects host, object and port, hands them to the link and finds out this machine's own address
// towards the server. Editions without a server pass straight through. The message numbers 4, 5
// and 6 tell which of the three settings is at fault.
bool Startup::setServerAddress()
{
    if (!m_settings.serverLinked) {
        return true;
    }
    const SettingsDocument& source = m_settings.commSource();
    m_settings.serverHost = source.value(keys::ServerHost1).trimmed();
    if (m_settings.serverHost.isEmpty()) {
        return exitWith(msg::numbered(msg::SettingsIntegrity, 4));
    }
    // Blanks are ignored only for the emptiness test; the object name itself is kept as written.
    m_settings.serverObject = source.value(keys::ServerHost2);
    if (m_settings.serverObject.trimmed().isEmpty()) {
        return exitWith(msg::numbered(msg::SettingsIntegrity, 5));
    }
    const std::optional<int> port = toInteger(source.value(keys::ServerPort));
    if (!port) {
        return exitWith(msg::numbered(msg::SettingsIntegrity, 6));
    }
    m_settings.serverPort = *port;
    trace(QStringLiteral("ServerIP : "), m_settings.serverHost);
    trace(QStringLiteral("ServerObj : "), m_settings.serverObject);
    trace(QStringLiteral("ServerPort : "), QString::number(m_settings.serverPort));
    const link::ServerInfo server{m_settings.serverHost, m_settings.serverObject, m_settings.serverPort};
    if (const link::Status accepted = m_services.link.setServerInfo(server); !accepted) {
        const QString& reason = accepted.error().message;
        QString message = msg::numbered(msg::InstallProperly, 5);
        // The link's own reason is added on a second line in brackets, but only if it has any
        // text, so no empty pair of brackets appears.
        if (!reason.trimmed().isEmpty()) {
            message += QStringLiteral("\r\n(") + reason + u')';
        }
        return exitWith(message);
    }
    // The address the server sees: the host name's own address is 127.0.1.1 on many systems.
    m_settings.localIPAddress = m_services.host.sourceAddressTowards(m_settings.serverHost);
    // Without a source address towards the server, the machine's general local address is used
    // instead.
    if (m_settings.localIPAddress.isEmpty()) {
        m_settings.localIPAddress = m_services.host.localIPAddress();
    }
    // The adapter is looked up by the address just chosen, so the two recorded values belong
    // together.
    m_settings.macAddress = m_services.host.macAddress(m_settings.localIPAddress);
    m_settings.main.setValue(keys::CheckIP, m_settings.localIPAddress);
    m_settings.main.setValue(keys::CheckGUID, m_settings.macAddress);
    return true;
}

// Records the machine's addresses for stand-alone; server-linked editions did this in
// setServerAddress. It must come after checkStandaloneMachine: recording the new adapter address
// earlier would make the comparison there match every time, and settings from another PC would go
// unnoticed.
void Startup::prepareWindows()
{
    if (m_settings.EditionCode == Edition::StandAlone) {
        m_settings.localIPAddress = m_services.host.localIPAddress();
        m_settings.macAddress = m_services.host.macAddress(m_settings.localIPAddress);
        m_settings.main.setValue(keys::CheckIP, m_settings.localIPAddress);
        m_settings.main.setValue(keys::CheckGUID, m_settings.macAddress);
    }
}

}  // namespace vlt::client
