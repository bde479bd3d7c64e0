#pragma once

#include <string>

#include <QFile>

#include <vlt/extract/HelperFiles.h>

// Opening the input and writing the output the way every task does.
namespace vlt::filterlink {

using extract::partialName;

// Opens a regular file for reading into `in`; false for anything else (a FIFO never blocks us).
[[nodiscard]] bool openInput(QFile& in, const std::string& path);

// Creates the partial output file (owner only: it holds a document's text) and opens `out` on it.
[[nodiscard]] bool createPartial(QFile& out, const std::string& output);

// Flushes and closes `out` and renames the partial file to `output`.
[[nodiscard]] bool publish(QFile& out, const std::string& output);

// Closes `out` and removes the partial file.
void discard(QFile& out, const std::string& output);

}  // namespace vlt::filterlink
