#pragma once

#include <QString>

#include "vlt/link/FileState.h"

namespace vlt::client {

// The word the result views show for a detected file's state: "미처리", "암호화", "복호화" or "삭제".
// An unknown or excluded state reads as untreated.
QString fileStateWord(const QString& stateCode);

}  // namespace vlt::client
