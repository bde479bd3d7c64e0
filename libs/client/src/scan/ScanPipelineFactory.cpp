/*
 * Gathers what the workers of a scan share and builds a worker for the kind asked for. The
 * constructor puts links, templates, logs, lock and user values into m_shared, which create hands
 * to each ThreadWorker. The workers add their results to the m_summary held here, so the factory
 * must outlive them.
 */
#include "vlt/client/scan/ScanPipelineFactory.h"

#include <vlt/client/scan/FilterLink.h>
#include <vlt/client/scan/ThreadWorker.h>

namespace vlt::client {
namespace {

// A key text that yields no cipher gives an empty optional, so the factory is still built and each
// step that takes the cipher has to allow for its absence.
std::optional<link::DataCipher> cipherOf(const QByteArray& dataKey)
{
    auto cipher = link::DataCipher::fromKeyText(dataKey);
    return cipher ? std::optional(std::move(*cipher)) : std::nullopt;
}

}  // namespace

ScanPipelineFactory::ScanPipelineFactory(link::LinkState& link,
                                         FilterLink& filter,
                                         const QByteArray& dataKey,
                                         const InterfaceTemplates& templates,
                                         const OnlineGate& gate,
                                         const PendingLog& pendingLog,
                                         TraceLog& trace,
                                         std::mutex& indexLock,
                                         ScanUserValues user,
                                         QString workRoot)
    : m_shared{filter,
               link,
               cipherOf(dataKey),
               templates,
               gate,
               pendingLog,
               trace,
               indexLock,
               std::move(user),
               std::move(workRoot),
               m_summary}
{}

std::unique_ptr<engine::FileWorker> ScanPipelineFactory::create(engine::WorkerKind kind)
{
    return std::make_unique<ThreadWorker>(kind, m_shared);
}

// True only when the run reports Written and its output was written too.
bool ScanPipelineFactory::extractText(const QString& path, const QString& output)
{
    const FilterRun run = m_shared.filter.run(FilterTask::DocumentText, path, output, 0);
    return run.outcome == FilterOutcome::Written && run.outputWritten;
}

}  // namespace vlt::client
