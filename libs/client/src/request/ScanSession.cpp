#include "vlt/client/request/ScanSession.h"

#include <QStorageInfo>

#include "vlt/client/startup/AppSettings.h"
#include "vlt/client/startup/DataKey.h"
#include "vlt/client/startup/SettingsKeys.h"
#include "vlt/core/TraceLog.h"
#include "vlt/engine/VltKaravelle.h"

namespace vlt::client {
namespace {

const char16_t* text(const QString& value)
{
    return reinterpret_cast<const char16_t*>(value.utf16());
}

std::pair<qint64, qint64> diskSpaceOf(const QString& folder)
{
    const QStorageInfo storage(folder);
    return {storage.bytesAvailable(), storage.bytesTotal()};
}

}  // namespace

ScanSession::ScanSession(
    AppSettings& settings, const DataKey& key, UserPrompt& prompt, TraceLog& trace, platform::RegistryStore& registry)
    : m_settings(settings)
    , m_prompt(prompt)
    , m_trace(trace)
    , m_templates(InterfaceTemplates::load(settings.paths.interfaceFile).value_or(InterfaceTemplates()))
    , m_gate(settings.serverLinked)
    , m_pendingLog(m_gate, settings.paths.pendingSendFile)
    , m_filter(m_launcher, settings.paths.programFolder)
{
    const bool standalone = settings.EditionCode == u"9";
    m_patterns.loadFile(settings.paths.programFolder + files::PatternList, false);
    m_patterns.applySelection(settings.Pattern, standalone, trace);
    if (standalone) {
        settings.main.setValue(keys::Pattern, m_patterns.selection());
    }

    const StartupProfile& profile = settings.profile;
    m_pipeline = std::make_unique<ScanPipelineFactory>(
        m_filter,
        QByteArray(key.constData()),
        m_templates,
        m_gate,
        m_pendingLog,
        trace,
        m_indexLock,
        ScanUserValues{profile.companyId, profile.userId, QString(), QString(), QString(), profile.userType},
        settings.paths.workRoot);
    m_pipeline->setRegistry(&registry);
    VLTKar_SetWorkerFactory(m_pipeline.get());
    for (const QString& own : {settings.paths.programFolder,
                               settings.paths.workRoot,
                               settings.paths.logRoot,
                               settings.paths.commonDataFolder,
                               settings.paths.indexStore}) {
        VLTKar_AddOwnPath(text(own));
    }

    ScanServices services{settings, m_templates, registry, m_engine, prompt, trace};
    services.diskSpace = diskSpaceOf;
    services.driverOptions.appTitle = settings.AppTitle;
    m_controller = std::make_unique<ScanController>(std::move(services));
    m_controller->setPatternLines(m_patterns.selectedPatternLines());
}

ScanSession::~ScanSession()
{
    m_controller.reset();
    VLTKar_SetWorkerFactory(nullptr);
}

CompletionReport ScanSession::complete()
{
    m_controller->joinDriver();
    CompletionServices services{m_settings, m_templates, m_gate, m_pendingLog, m_prompt, m_trace, m_resultList};
    services.patternCategories = static_cast<int>(m_patterns.rows().size());
    return ThreadDone_Search(m_controller->state(), services, true);
}

}  // namespace vlt::client
