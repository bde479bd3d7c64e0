/*
 * Turns a FileState into the decimal text of its enum value and back; decoding compares with the
 * codes of kStates, so "01" or a state not listed there gives nullopt.
 */
#include "vlt/link/FileState.h"

#include <array>

namespace vlt::link {
namespace {

constexpr std::array<FileState, 5> kStates = {
    FileState::Untreated, FileState::Kept, FileState::Restored, FileState::Deleted, FileState::Excluded};

}  // namespace

QString fileStateCode(FileState state)
{
    return QString::number(static_cast<int>(state));
}

std::optional<FileState> fileStateFromCode(const QString& code)
{
    for (const FileState state : kStates) {
        if (code == fileStateCode(state)) {
            return state;
        }
    }
    return std::nullopt;
}

}  // namespace vlt::link
