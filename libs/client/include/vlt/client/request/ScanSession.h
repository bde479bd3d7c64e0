#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <QString>

#include "vlt/client/foundation/InterfaceTemplates.h"
#include "vlt/client/foundation/OnlineGate.h"
#include "vlt/client/foundation/PendingLog.h"
#include "vlt/client/protect/FileProtection.h"
#include "vlt/client/request/EngineApi.h"
#include "vlt/client/request/ScanCompletion.h"
#include "vlt/client/request/ScanController.h"
#include "vlt/client/results/ResultBook.h"
#include "vlt/client/results/ResultListDocument.h"
#include "vlt/client/scan/FilterLink.h"
#include "vlt/client/scan/ScanPipelineFactory.h"
#include "vlt/client/session/PatternList.h"
#include "vlt/client/startup/DataKey.h"
#include "vlt/platform/QtProcessLauncher.h"

namespace vlt::engine {
class SearchEngine;
}

namespace vlt::link {
class LinkState;
}

namespace vlt::platform {
class RegistryStore;
}

namespace vlt::client {

struct AppSettings;
struct UserProfile;

// Everything a scan needs after start-up, wired once: the request templates, the pattern list,
// the extraction helper, the per-file pipeline behind the engine, the scan request and its
// completion. The window and the headless command share it.
class ScanSession
{
public:
    ScanSession(AppSettings& settings,
                const DataKey& key,
                UserPrompt& prompt,
                TraceLog& trace,
                platform::RegistryStore& registry,
                link::LinkState& link,
                engine::SearchEngine& engine);
    ~ScanSession();
    ScanSession(const ScanSession&) = delete;
    ScanSession& operator=(const ScanSession&) = delete;
    ScanSession(ScanSession&&) = delete;
    ScanSession& operator=(ScanSession&&) = delete;

    [[nodiscard]] ScanController& controller() { return *m_controller; }

    [[nodiscard]] PatternList& patterns() { return m_patterns; }

    [[nodiscard]] ScanPipelineFactory& pipeline() { return *m_pipeline; }

    [[nodiscard]] ResultListDocument& resultList() { return m_resultList; }

    [[nodiscard]] const InterfaceTemplates& templates() const { return m_templates; }

    [[nodiscard]] AppSettings& settings() { return m_settings; }

    // The key of the settings files, for the settings pages' save.
    [[nodiscard]] const DataKey& dataKey() const { return m_key; }

    [[nodiscard]] const OnlineGate& gate() const { return m_gate; }

    [[nodiscard]] const PendingLog& pendingLog() const { return m_pendingLog; }

    [[nodiscard]] link::LinkState& link() { return m_link; }

    [[nodiscard]] engine::SearchEngine& engine() { return m_searchEngine; }

    [[nodiscard]] UserPrompt& prompt() { return m_prompt; }

    [[nodiscard]] TraceLog& trace() { return m_trace; }

    // Keeps, restores and checks detected files through the back-end the settings choose.
    [[nodiscard]] FileProtection& protection() { return *m_protection; }

    // The rows of the result page and the actions on them. The window fills the hooks of its
    // services() once it exists.
    [[nodiscard]] ResultBook& results() { return *m_results; }

    // The owner-only (0700) work folder for temporary copies and rendered texts, ending in "/";
    // empty when it could not be made.
    [[nodiscard]] const QString& privateFolder() const { return m_privateFolder; }

    // The logged-in user's values for the search log and the scan-period record, after each
    // login. Until the first call they are the start-up profile's ids; a change during a scan
    // applies from the next one.
    void setUser(const UserProfile& profile);

    // The log-module launcher, which completion calls to wake the log sender (notify true).
    void setLogModule(std::function<bool(bool notify)> launcher) { m_logModule = std::move(launcher); }

    // Posts a private message to the main window (completion's repeat of a waiting remote scan
    // request).
    void setMessagePoster(std::function<void(quint32 message)> post) { m_postMessage = std::move(post); }

    // A remote scan request arrived while a scan ran: completion posts it again.
    void markRemoteRequestWaiting() { m_remoteRequestWaiting = true; }

    [[nodiscard]] bool remoteRequestWaiting() const { return m_remoteRequestWaiting; }

    // The files of the partner program's request the next scan runs for; completion's export
    // uses them and clears them.
    void setWyvexRequest(WyvexRequestFiles files) { m_wyvexRequest = std::move(files); }

    // Runs the completion of the scan whose driver just ended (window thread).
    CompletionReport complete();

    // For the program's end: stops a running scan of any kind, waits until its workers have
    // drained and its helpers ended, and records its end as a cancelled scan's. Nothing when no
    // scan runs.
    void stopForExit();

private:
    // (Re)makes the per-file pipeline with the current user's values and hands it to the engine.
    void makePipeline();

    AppSettings& m_settings;
    DataKey m_key;
    UserPrompt& m_prompt;
    TraceLog& m_trace;
    link::LinkState& m_link;
    InterfaceTemplates m_templates;
    OnlineGate m_gate;
    PendingLog m_pendingLog;
    PatternList m_patterns;
    platform::QtProcessLauncher m_launcher;
    FilterLink m_filter;
    std::mutex m_indexLock;
    std::unique_ptr<ScanPipelineFactory> m_pipeline;
    platform::RegistryStore& m_registry;
    ScanUserValues m_user;
    bool m_userChanged = false;
    std::function<bool(bool)> m_logModule;
    std::function<void(quint32)> m_postMessage;
    bool m_remoteRequestWaiting = false;
    std::optional<WyvexRequestFiles> m_wyvexRequest;
    engine::SearchEngine& m_searchEngine;
    LocalEngineApi m_engine;
    std::unique_ptr<ScanController> m_controller;
    ResultListDocument m_resultList;
    QString m_privateFolder;
    std::unique_ptr<FileProtection> m_protection;
    std::unique_ptr<ResultBook> m_results;
};

}  // namespace vlt::client
