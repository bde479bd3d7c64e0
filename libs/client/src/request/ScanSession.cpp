/*
 * Holds what one scanning session needs: it loads the patterns, builds the pipeline of worker
 * values, and makes the controller, the file protection and the result book from the same
 * settings. The engine gets its workers through m_pipeline, which makePipeline() replaces when the
 * user changes, but not during a running scan. After a scan, complete() waits for the driver,
 * hands the end of the scan on to be recorded and then applies a user change that had to wait. On
 * destruction the engine is brought to rest first, because its workers use objects that this class
 * owns.
 */
#include "vlt/client/request/ScanSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include "vlt/client/foundation/FileHelpers.h"
#include "vlt/client/session/SessionState.h"
#include "vlt/client/startup/AppSettings.h"
#include "vlt/client/startup/DataKey.h"
#include "vlt/client/startup/SettingsKeys.h"
#include "vlt/core/TraceLog.h"
#include "vlt/engine/SearchEngine.h"

namespace vlt::client {
namespace {

// The owner-only folder under `parent`, made when missing; empty when it cannot be made or is
// not a folder this user alone can enter.
QString makePrivateFolder(const QString& parent)
{
    if (parent.isEmpty()) {
        return {};
    }
    QString folder = withSlash(parent) + QStringLiteral("private/");
    const QFileInfo info(folder);
    if (info.isSymLink() || (info.exists() && !info.isDir())) {
        return {};
    }
    if (!info.exists() && !QDir().mkpath(folder)) {
        return {};
    }
    // The mode is set on a folder that was already there as well as on a new one, so wider rights
    // left on it are taken away. When that fails the caller gets an empty path rather than a
    // folder others could enter.
    constexpr QFile::Permissions kOwnerOnly =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
    if (!QFile::setPermissions(folder, kOwnerOnly)) {
        return {};
    }
    return folder;
}

// The pair is free bytes first, then total bytes; both are -1 when Qt finds no valid volume for
// the folder.
std::pair<qint64, qint64> diskSpaceOf(const QString& folder)
{
    const QStorageInfo storage(folder);
    return {storage.bytesAvailable(), storage.bytesTotal()};
}

}  // namespace

// An interface file that cannot be loaded leaves m_templates empty instead of failing the
// construction. The body then follows the dependencies: patterns first, as the controller and the
// result book take the selected lines, and protection before the result book, which holds a
// reference to it.
ScanSession::ScanSession(AppSettings& settings,
                         const DataKey& key,
                         UserPrompt& prompt,
                         TraceLog& trace,
                         platform::RegistryStore& registry,
                         link::LinkState& link,
                         engine::SearchEngine& engine)
    : m_settings(settings)
    , m_key(key)
    , m_prompt(prompt)
    , m_trace(trace)
    , m_link(link)
    , m_templates(InterfaceTemplates::load(settings.paths.interfaceFile).value_or(InterfaceTemplates()))
    , m_gate(settings.serverLinked)
    , m_pendingLog(m_gate, settings.paths.pendingSendFile)
    , m_filter(m_launcher, settings.paths.programFolder)
    , m_registry(registry)
    , m_user{settings.profile.companyId,
             settings.profile.userId,
             QString(),
             QString(),
             QString(),
             settings.profile.userType}
    , m_searchEngine(engine)
    , m_engine(engine)
{
    const bool standalone = settings.EditionCode == Edition::StandAlone;
    m_patterns.loadFile(settings.paths.programFolder + files::PatternList, false);
    m_patterns.applySelection(settings.Pattern, standalone, trace);
    // Only the stand-alone edition writes the selection back, so the stored setting matches what
    // applySelection() settled on.
    if (standalone) {
        settings.main.setValue(keys::Pattern, m_patterns.selection());
    }

    // m_protection is still null here, so the pipeline starts without it; the setProtection() call
    // further down supplies it once it exists.
    makePipeline();
    for (const QString& own : {settings.paths.programFolder,
                               settings.paths.workRoot,
                               settings.paths.logRoot,
                               settings.paths.commonDataFolder,
                               settings.paths.indexStore}) {
        m_searchEngine.addOwnPath(own);
    }

    ScanServices services{settings, m_templates, registry, m_engine, prompt, trace};
    services.diskSpace = diskSpaceOf;
    services.driverOptions.appTitle = settings.AppTitle;
    m_controller = std::make_unique<ScanController>(std::move(services));
    m_controller->setPatternLines(m_patterns.selectedPatternLines());

    // May be empty when the folder could not be made; the protection and the result book both
    // receive that same value.
    m_privateFolder = makePrivateFolder(settings.paths.extractFolder);
    ProtectionConfig protection;
    protection.enDeKind = settings.EnDeKind;
    protection.encryptFilePathCheck = settings.EncryptFilePathCheck;
    protection.encryptFolder = withSlash(settings.paths.encryptFolder);
    protection.privateFolder = m_privateFolder;
    protection.caption = settings.AppTitle;
    m_protection = std::make_unique<FileProtection>(std::move(protection), link, prompt, trace);
    m_pipeline->setProtection(m_protection.get());

    // These services are mostly references to members of this session, so m_results must not be
    // used after the session is gone.
    ResultServices results{
        settings, m_resultList, link, *m_protection, m_templates, m_pendingLog, m_gate, prompt, trace};
    results.engine = &engine;
    results.privateFolder = m_privateFolder;
    results.selectedPatterns = m_patterns.selectedPatternLines();
    results.patternCategories = static_cast<int>(m_patterns.rows().size());
    m_results = std::make_unique<ResultBook>(std::move(results));
}

// Builds a new pipeline from the current m_user and makes it the engine's worker factory. The
// assignment destroys the old pipeline while the engine still points to it, until
// setWorkerFactory() runs, so this must not be called while workers are active.
void ScanSession::makePipeline()
{
    m_pipeline = std::make_unique<ScanPipelineFactory>(m_link,
                                                       m_filter,
                                                       QByteArray(m_key.constData()),
                                                       m_templates,
                                                       m_gate,
                                                       m_pendingLog,
                                                       m_trace,
                                                       m_indexLock,
                                                       m_user,
                                                       m_settings.paths.workRoot);
    m_pipeline->setRegistry(&m_registry);
    m_pipeline->setProtection(m_protection.get());
    m_searchEngine.setWorkerFactory(m_pipeline.get());
    m_userChanged = false;
}

// The new user values are stored at once, but a running scan keeps the pipeline it started with.
// In that case m_userChanged makes complete() build the new one.
void ScanSession::setUser(const UserProfile& profile)
{
    m_user = ScanUserValues{
        profile.companyId, profile.userId, profile.userName, profile.deptCode, profile.deptName, profile.userType};
    // Why: the workers of a running scan share the pipeline's values; a new pipeline only
    // between scans.
    if (m_controller->state().running) {
        m_userChanged = true;
    } else {
        makePipeline();
    }
}

// The order matters: the engine is stopped, then the controller goes, and last the engine loses
// its pointer to the factory. The engine is only referenced here and can outlive this session, so
// it must not keep a pointer to a pipeline that is about to be destroyed.
ScanSession::~ScanSession()
{
    stopForExit();
    m_controller.reset();
    m_searchEngine.setWorkerFactory(nullptr);
}

// Blocks until the engine is at rest. Whether a scan was running is noted before stop(), and only
// then is its end recorded through complete().
void ScanSession::stopForExit()
{
    const bool running = m_controller->state().running;
    m_controller->stop();
    m_controller->joinDriver();
    // Why: a launch may outlive its driver (a stalled scan the user gave up on). Stop it and let
    // its workers finish their files and write their records, so that nothing of the pipeline is
    // in use once this returns.
    m_searchEngine.hold();
    // There is no overall time limit: the wait is repeated in steps of one second for as long as
    // the engine reports Running or Delayed.
    for (;;) {
        const engine::EngineState state = m_searchEngine.waitForEnd(std::chrono::seconds(1));
        if (state != engine::EngineState::Running && state != engine::EngineState::Delayed) {
            break;
        }
    }
    if (running) {
        (void)complete();
    }
}

// Records the end of a scan once; a second call finds the controller no longer running and returns
// an empty report. The driver is joined before its state is read for the report.
CompletionReport ScanSession::complete()
{
    if (!m_controller->state().running) {
        return {};  // this scan's end was recorded already (the program is closing)
    }
    m_controller->joinDriver();
    // The result book reads this flag when it next builds the full list, to mark files that are
    // not deleted yet.
    m_results->services().deletionPendingMode =
        m_controller->state().fileProcessing == engine::ProcessingMode::DeletionPending;
    CompletionServices services{m_settings, m_templates, m_gate, m_pendingLog, m_prompt, m_trace, m_resultList, m_link};
    services.patternCategories = static_cast<int>(m_patterns.rows().size());
    services.user = m_user;
    services.logModule = m_logModule;
    services.remoteRequestWaiting = &m_remoteRequestWaiting;
    services.wyvexRequest = &m_wyvexRequest;
    services.postMessage = m_postMessage;
    CompletionReport report = ThreadDone_Search(m_controller->state(), services, true);
    // A user change made during the scan is applied only if the scan really counts as ended now;
    // otherwise m_userChanged stays set for a later call.
    if (m_userChanged && !m_controller->state().running) {
        makePipeline();
    }
    return report;
}

}  // namespace vlt::client
