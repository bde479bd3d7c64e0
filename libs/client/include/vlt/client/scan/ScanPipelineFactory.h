#pragma once

#include <memory>
#include <mutex>

#include <vlt/engine/ScanTypes.h>

#include "vlt/client/scan/PipelineShared.h"
#include "vlt/client/scan/ScanSummary.h"

namespace vlt::client {

// Makes the pipeline workers of a launch and keeps the scan's summary.
class ScanPipelineFactory final : public engine::FileWorkerFactory
{
public:
    // Every reference outlives the factory and its workers. `link` holds the open index store and
    // the data key of the file encryption; `dataKey` is the deployment's data key (CP949) for the
    // working texts; `workRoot` holds the index and output folders when the environment names none.
    ScanPipelineFactory(link::LinkState& link,
                        FilterLink& filter,
                        const QByteArray& dataKey,
                        const InterfaceTemplates& templates,
                        const OnlineGate& gate,
                        const PendingLog& pendingLog,
                        TraceLog& trace,
                        std::mutex& indexLock,
                        ScanUserValues user,
                        QString workRoot);

    // A new worker of `kind` sharing this factory's pieces and summary.
    std::unique_ptr<engine::FileWorker> create(engine::WorkerKind kind) override;

    // Writes the text of `path` to `output` through the helper's document task; true when a
    // complete text was written.
    bool extractText(const QString& path, const QString& output) override;

    // The store of the TIFF page counter (outlives the factory).
    void setRegistry(platform::RegistryStore* registry) { m_shared.registry = registry; }

    // The file protection that keeps detected files during a scan (outlives the factory).
    void setProtection(FileProtection* protection) { m_shared.protection = protection; }

    // The counts of the scan so far.
    [[nodiscard]] ScanSummary& summary() { return m_summary; }

    [[nodiscard]] const ScanSummary& summary() const { return m_summary; }

private:
    ScanSummary m_summary;
    PipelineShared m_shared;
};

}  // namespace vlt::client
