#pragma once

#include <optional>

#include <QString>

namespace vlt::link {

// What has become of a detected file; the result store and the result list keep it as one digit.
enum class FileState : int
{
    Untreated = 0,
    Kept = 1,      // encrypted away
    Restored = 2,  // decrypted back
    Deleted = 3,
    Excluded = 5,  // left out of every view and count
};

// The state's digit as the store and the result list write it.
QString fileStateCode(FileState state);

// The state a stored digit names; nothing for any other text.
std::optional<FileState> fileStateFromCode(const QString& code);

}  // namespace vlt::link
