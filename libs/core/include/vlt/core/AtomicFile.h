#pragma once

#include <functional>

#include <QByteArray>
#include <QString>

namespace vlt {

// Steps of an atomic replacement, reported to an observer (tests use it to stop the process at
// each step and check that a later reader finds the old or the new content, never neither).
enum class AtomicWriteStep
{
    TempWritten,  // the new content is in the temporary file, not yet synced
    TempSynced,   // the temporary file is on disk
    Renamed,      // the temporary file has replaced the target; the folder entry is not yet synced
};

using AtomicWriteObserver = std::function<void(AtomicWriteStep)>;

// Replaces `path` with `content`: writes a temporary file beside it, syncs it, renames it over
// the target and syncs the folder. The target keeps its permission bits; a new file gets 0600.
// False when any step fails; the target is then unchanged.
[[nodiscard]] bool
writeFileAtomically(const QString& path, const QByteArray& content, const AtomicWriteObserver& observer = {});

}  // namespace vlt
