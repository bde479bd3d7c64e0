#pragma once

#include <QByteArrayView>

namespace vlt {

// Writes all of `bytes` to the file descriptor `fd`, going on after interruptions and short
// writes; false on any error.
[[nodiscard]] bool writeAll(int fd, QByteArrayView bytes);

}  // namespace vlt
