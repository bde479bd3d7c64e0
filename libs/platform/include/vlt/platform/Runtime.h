#pragma once

#include <QString>

#include <vlt/core/Result.h>

namespace vlt::platform {

// Why a folder was refused as private storage.
enum class FolderError
{
    CannotCreate = 1,  // missing and could not be created
    NotAFolder,        // exists but is a file or a symbolic link
    NotPrivate,        // belongs to another user or is open to group or others
};

// Results of the platform library, whose only failures are those of its private folders.
template <class T> using Result = Expected<T, FolderError>;

// Where the per-user runtime folder lives: `VLT_RUNTIME_DIR` when set, else
// "$XDG_RUNTIME_DIR/veltrana", else "/tmp/veltrana-<uid>". Nothing is checked or created.
[[nodiscard]] QString runtimeFolderPath();

// Makes sure `path` is a folder only this user can enter: a missing folder is created with mode
// 0700 (missing parents too); an existing one must be a real folder of this user with no group or
// other permissions, and is refused (never repaired) otherwise. Returns the path.
[[nodiscard]] Result<QString> ensurePrivateFolder(const QString& path);

// The per-user runtime folder of runtimeFolderPath(), checked and created as ensurePrivateFolder()
// does.
[[nodiscard]] Result<QString> runtimeFolder();

}  // namespace vlt::platform
