#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

namespace vlt {

// The whole content of the file at `path`, read with plain system calls (open, fstat, read until
// the end, close); nullopt when it cannot be opened or read. What was read before a failure is
// wiped, and no copy of the content is left behind in freed memory: the files read this way may
// hold plain text that must not linger.
[[nodiscard]] std::optional<QByteArray> readAll(const QString& path);

}  // namespace vlt
