#pragma once

#include <optional>

#include <QString>
#include <QStringView>

#include <vlt/engine/ScanTypes.h>

#include "PipelineSteps.h"

// What the per-kind parts of ThreadWorker share.
namespace vlt::client::worker {

// Step names shown in the worker's progress row.
namespace step {
inline constexpr QStringView kIndexCheck = u"인덱스확인";
inline constexpr QStringView kExtracting = u"압축풀기";
inline constexpr QStringView kImgFiltering = u"이미지필터링";
inline constexpr QStringView kDocFiltering = u"문서필터링";
inline constexpr QStringView kPatternTest = u"패턴확인";
inline constexpr QStringView kFileEncoding = u"파일인코딩";
inline constexpr QStringView kRecords = u"결과생성";
inline constexpr QStringView kIndexUpdate = u"인덱스업데이트";
inline constexpr QStringView kDone = u"검사완료";
}  // namespace step

void showStep(const engine::WorkerContext& context, QStringView name);

// The file's date, size, hash and output folders, working text and seed.
[[nodiscard]] pipeline::FileJob
makeJob(const PipelineShared& shared, const engine::WorkItem& item, const engine::WorkerContext& context);

[[nodiscard]] engine::FileResult outcome(engine::FileOutcome kind, int hits = 0, QString reason = {});

// Ends a file whose work stopped before the pattern test: its record, its folders, its outcome.
[[nodiscard]] engine::FileResult endUntested(const PipelineShared& shared,
                                             const pipeline::FileJob& job,
                                             const engine::WorkerContext& context,
                                             int remembered,
                                             const QString& reason);

// Ends a file that vanished before its text was tested: no report, its record, its outcome.
[[nodiscard]] engine::FileResult endVanished(const PipelineShared& shared,
                                             const pipeline::FileJob& job,
                                             const engine::WorkerContext& context,
                                             int remembered);

// The index check that starts the work on every file, with its trace lines and progress step.
// When the index leaves nothing to test, the file gets its result-list record and the outcome
// is returned; otherwise `check` says what to test.
[[nodiscard]] std::optional<engine::FileResult> checkUnchanged(const PipelineShared& shared,
                                                               const pipeline::FileJob& job,
                                                               const engine::WorkerContext& context,
                                                               bool archivesWorker,
                                                               pipeline::IndexCheck& check);

// Sets the TIFF page counter back to "0"; false when it cannot be written.
[[nodiscard]] bool resetTiffCounter(const PipelineShared& shared);

}  // namespace vlt::client::worker
