#pragma once

#include <array>

#include <QString>

namespace vlt::engine {

// The content kind of a candidate file. Its number is also the worker's progress row, its trace
// channel and the FILE_TYPE digit of the result list.
enum class WorkerKind : int
{
    Documents = 0,
    Images = 1,
    Archives = 2,
};

inline constexpr std::array<WorkerKind, 3> kWorkerKinds = {
    WorkerKind::Documents, WorkerKind::Images, WorkerKind::Archives};

// The kind's number: progress row, trace channel.
constexpr int kindNumber(WorkerKind kind)
{
    return static_cast<int>(kind);
}

// The kind as the result list and the store write it: "0", "1" or "2".
QString kindDigit(WorkerKind kind);

// The word the progress rows show for a kind: "문서", "이미지" or "압축".
QString kindWord(WorkerKind kind);

}  // namespace vlt::engine
