#pragma once

#include <memory>
#include <optional>

#include <QString>

#include <vlt/engine/ScanTypes.h>

#include "vlt/client/scan/PipelineShared.h"

namespace vlt::client {

class FilterServer;
struct FilterStep;

namespace pipeline {
struct FileJob;
struct PatternTest;
}  // namespace pipeline

// The per-file pipeline of one worker kind: index check, text extraction, pattern test,
// protection of a detected file, index update and the records. One object per worker thread.
class ThreadWorker final : public engine::FileWorker
{
public:
    // `shared` outlives the worker.
    ThreadWorker(engine::WorkerKind kind, const PipelineShared& shared);

    // Ends the worker's own extraction helper.
    ~ThreadWorker() override;

    // Runs the whole pipeline on one file; never throws, never leaves a plain working text.
    engine::FileResult process(const engine::WorkItem& item, engine::WorkerContext& context) override;

    // The file-processing mode in force: the request's, except that 3 becomes 0 for good at the
    // first detected file.
    [[nodiscard]] engine::ProcessingMode fileProcessing(const engine::LaunchRequest& request) const;

private:
    // Documents and images: the helper's text, then the pattern test.
    engine::FileResult processText(const engine::WorkItem& item, engine::WorkerContext& context);
    FilterStep filterText(const QString& file, const pipeline::FileJob& job, engine::WorkerContext& context);
    // Archives: every member's text tested against the archive's index files (ThreadWorkerArchives.cpp).
    engine::FileResult processArchive(const engine::WorkItem& item, engine::WorkerContext& context);
    // Why a file of `size` bytes is not read at all because of its size, or nothing.
    [[nodiscard]] std::optional<QString> sizeRefused(qint64 size, const engine::WorkerContext& context) const;
    engine::FileResult finishTested(pipeline::FileJob& job,
                                    engine::WorkerContext& context,
                                    int remembered,
                                    const pipeline::PatternTest& test,
                                    const QString& shortfall);
    // A file that vanished after its test found something: reported, not indexed, recorded.
    engine::FileResult finishVanished(pipeline::FileJob& job,
                                      engine::WorkerContext& context,
                                      int remembered,
                                      const pipeline::PatternTest& test);
    // Protects the detected file when the mode asks for it; the encrypted copy's name or empty.
    QString protectDetected(const engine::WorkerContext& context, pipeline::FileJob& job);

    engine::WorkerKind m_kind;
    const PipelineShared& m_shared;
    bool m_modeThreeCleared = false;
    // The worker's own long-lived extraction helper, used by this worker's thread only.
    std::unique_ptr<FilterServer> m_filterServer;
};

}  // namespace vlt::client
