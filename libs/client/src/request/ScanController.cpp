/*
 * Starts and stops scans and owns the driver thread that runs them. ActionTestStart checks the
 * conditions, fills the ScanState, passes environment, patterns and exclusion rules to the engine,
 * and only then creates and starts the driver. The running flag guards the cycle: it is set just
 * before the driver starts and must be cleared on completion before another scan is accepted.
 * Stopping only raises flags and tells the engine to hold; waiting for the thread is left to
 * joinDriver.
 */
#include "vlt/client/request/ScanController.h"

#include <QDir>
#include <QFileInfo>

#include "vlt/client/foundation/InterfaceTemplates.h"
#include "vlt/client/foundation/RegistryHelpers.h"
#include "vlt/client/foundation/RequestHeaders.h"
#include "vlt/client/foundation/TemplateMessages.h"
#include "vlt/client/foundation/UserPrompt.h"
#include "vlt/client/startup/AppSettings.h"
#include "vlt/client/startup/SettingsKeys.h"
#include "vlt/core/TraceLog.h"

namespace vlt::client {

using namespace Qt::StringLiterals;

namespace {

const QString kCrlf = u"\r\n"_s;
const QString kTiffCounterKey = u"Software\\Korvanta\\Common\\mtiff"_s;

// Ends every item with a line break, the last one included: "a" and "b" give "a\r\nb\r\n".
// prepareLaunch relies on that when it drops the final empty part.
QString lines(const QStringList& items)
{
    QString text;
    for (const QString& item : items) {
        text += item + kCrlf;
    }
    return text;
}

}  // namespace

ScanController::ScanController(ScanServices services)
    : m_services(std::move(services))
{
    // Until a first scan has started, real-time targets are compared with the user's own
    // exclusions alone.
    m_previousExclusions = m_services.settings.ExcludeTarget;
}

ScanController::~ScanController()
{
    // The stop must come before the join: it releases a driver that waits for an answer to a
    // message box, which the join would otherwise wait for without end.
    stop();
    joinDriver();
}

void ScanController::joinDriver()
{
    if (m_driver) {
        m_driver->join();
    }
}

QString ScanController::buildExclusionList() const
{
    const AppSettings& s = m_services.settings;
    const AppPaths& p = s.paths;
    // The program's own folders are excluded whatever the settings say. The user's rules follow,
    // then the groups that are switched on.
    QStringList rules = {
        p.programFolder, p.resultLogFolder, p.extractFolder, p.exportFolder, p.commonDataFolder, p.workRoot};
    const QStringList user = s.ExcludeTarget.split(kCrlf, Qt::SkipEmptyParts);
    rules += user;
    if (s.ExlucdeCheckProgram) {
        rules += p.programDataExclusion;
        rules += p.programFilesExclusion.split(kCrlf, Qt::SkipEmptyParts);
    }
    if (s.ExlucdeCheckSystem) {
        rules += p.windowsFolder;
    }
    if (s.ExlucdeCheckInternet) {
        rules += p.internetCacheExclusion;
    }
    if (s.ExlucdeCheckRecycle) {
        rules += p.recycleExclusion.split(kCrlf, Qt::SkipEmptyParts);
    }
    return lines(rules);
}

// The kind and the order id must be set beforehand, since the scan id is made from them. Id and
// date use the same start time and so agree with each other.
void ScanController::CreateTestInfo(const QDateTime& start)
{
    m_state.cancelled = false;
    m_state.start = start;
    m_state.SearchID = searchId(m_state.SearchKind, start, m_state.forcedOrderId);
    m_state.SearchDate = searchDate(start);
    m_state.exclusionList = buildExclusionList();
}

bool ScanController::checkCanStart()
{
    const AppSettings& s = m_services.settings;
    const QString& kind = m_state.SearchKind;
    const auto refuse = [&](const QString& text) {
        m_services.prompt.warning(s.AppTitle, text);
        return false;
    };
    // Kinds "0" and "1" start whatever the free space is, and without a diskSpace callback the
    // test is skipped for the other kinds too.
    if (kind != u"0" && kind != u"1" && m_services.diskSpace) {
        const auto [freeBytes, totalBytes] = m_services.diskSpace(s.paths.logRoot);
        if (const auto refusal = diskSpaceRefusal(freeBytes, totalBytes, s.CheckDiskRatio)) {
            return refuse(*refusal);
        }
    }
    if (!m_state.checked.any()) {
        return refuse(QStringLiteral("검사 대상을 선택해 주십시오.(문서 검사, 이미지 검사, 압축파일 검사)"));
    }
    if (m_services.templates.section(request_header::kSendSearchLog).isEmpty()) {
        return refuse(EmptyTemplateMessage(EmptyTemplatePlace::SendSearchLogAtScanStart));
    }
    // Completion needs this template to record the scan period, so a missing one is caught here,
    // before any scanning is done.
    if (m_services.templates.section(request_header::kSendSearchDate).isEmpty()) {
        return refuse(EmptyTemplateMessage(EmptyTemplatePlace::SendSearchDate));
    }
    // The counter is reset last, after all the checks, so a start refused by one of them leaves
    // the registry value as it was.
    if (!RegWriteValue(m_services.registry,
                       platform::RootKey::CurrentUser,
                       kTiffCounterKey,
                       QStringLiteral("count"),
                       false,
                       true,
                       QStringLiteral("0"))) {
        return refuse(QStringLiteral("검사에 필요한 값을 설정하지 못했습니다(2)."));
    }
    return true;
}

StartOutcome ScanController::ActionTestStart(const QStringList& targets)
{
    if (m_state.running) {
        return StartOutcome::Refused;
    }
    if (m_state.SearchKind == u"1") {
        // The rules are those of the last scan that was started, because the list for this one is
        // built only further down. A dropped list ends here, before any check could show a
        // warning.
        const QStringList rules = m_previousExclusions.split(kCrlf);
        if (dropsFileList(targets, rules)) {
            return StartOutcome::Dropped;
        }
    }
    if (!checkCanStart()) {
        return StartOutcome::Refused;
    }
    CreateTestInfo(m_services.clock());
    m_previousExclusions = m_state.exclusionList;
    m_state.targetList = targets;
    m_state.paused = false;
    m_state.found = false;
    m_state.countingStop = false;
    // The engine gets its settings before the driver exists, so the new thread cannot launch with
    // those of the previous scan.
    prepareLaunch();

    // The previous driver has ended (the running flag was clear); its objects go before new ones.
    joinDriver();
    // The old driver was given *m_driverPrompt, so it has to go before that prompt is replaced. A
    // new prompt is needed for each scan because an abandoned one stays abandoned.
    m_driver.reset();
    m_driverPrompt = std::make_unique<CrossThreadPrompt>(m_services.prompt);
    m_driver = std::make_unique<ThreadMultiTest>(
        m_services.engine, m_state, *m_driverPrompt, m_services.trace, m_progress, m_services.driverOptions);
    // Set before start(): a very short scan could end first, and setting the flag afterwards would
    // undo the reset made on completion.
    m_state.running = true;
    m_driver->start(m_onDriverEnd);
    return StartOutcome::Started;
}

void ScanController::prepareLaunch()
{
    const AppSettings& s = m_services.settings;
    m_state.patternList = m_patternLines;
    QString exclusions = m_state.exclusionList;
    if (!m_state.serverExclusions.isEmpty()) {
        exclusions += kCrlf + m_state.serverExclusions;
    }
    m_state.priority = s.ThreadPriority;
    m_state.EnDeKind = s.EnDeKind;
    m_state.rules = kindRules(m_state.SearchKind, m_state.SearchKindSub, m_state.checked);
    m_state.kindLabel = m_state.rules.label;
    // A priority without a label, such as 2, leaves the previous text in place.
    if (const auto label = priorityLabel(m_state.priority)) {
        m_state.priorityLabelText = *label;
    }
    if (const auto label = processingLabel(m_state.fileProcessing)) {
        m_state.processingLabelText = *label;
    }

    engine::ScanEnvironment environment;
    environment.logFolder = s.paths.resultLogFolder;
    environment.encryptFolder = s.paths.encryptFolder;
    environment.companyId = s.profile.companyId;
    environment.userId = s.profile.userId;
    environment.macAddress = s.macAddress;
    environment.ipAddress = s.localIPAddress;
    environment.encryptCopyFlag = s.EncryptFilePathCheck;
    m_services.engine.setEnvironment(environment);

    const QStringList patterns = m_state.patternList.split(kCrlf, Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < patterns.size(); ++i) {
        // The first line goes out with mode 0 and the later ones with mode 1, so three patterns
        // are sent as 0, 1, 1. The exclusion rules below follow the same scheme.
        m_services.engine.setPatterns(patterns[i], i == 0 ? 0 : 1);
    }
    QStringList rules = exclusions.split(kCrlf);
    if (rules.size() > 1 && rules.last().isEmpty()) {
        rules.removeLast();  // the terminator of the last rule, not an empty rule
    }
    for (qsizetype i = 0; i < rules.size(); ++i) {
        m_services.engine.setExcludeRules(rules[i], i == 0 ? 0 : 1);
    }
}

// The user's way to end a scan. A forced scan (kind "0") cannot be ended here; stop() has no such
// limit.
void ScanController::cancel()
{
    if (!m_state.running) {
        return;
    }
    if (m_state.SearchKind == u"0") {
        m_services.prompt.warning(m_services.settings.AppTitle,
                                  QStringLiteral("강제검사를 수행중입니다. 검사가 완료될때까지 취소할 수 없습니다."));
        return;
    }
    requestStop();
}

void ScanController::stop()
{
    if (!m_state.running) {
        return;
    }
    if (m_driverPrompt) {
        // Wakes a driver that is blocked in a prompt, so it can go on and notice the stop.
        m_driverPrompt->abandon();
    }
    requestStop();
}

void ScanController::requestStop()
{
    // Both flags are raised before the engine is told to hold, so a scan that ends because of the
    // hold is already marked as cancelled.
    m_state.cancelled = true;
    m_state.countingStop = true;
    m_services.engine.holdFire();
}

}  // namespace vlt::client
