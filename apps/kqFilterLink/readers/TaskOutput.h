#pragma once

#include <string>

#include <QFile>

#include <vlt/extract/DocumentText.h>

namespace vlt::filterlink {

// Ends a text task: publishes the partial output as `output` when the outcome produced text,
// removes it otherwise, and returns the task's exit code (vlt::extract::FilterExit).
[[nodiscard]] int
finishText(const extract::Result<extract::DocumentOutcome>& result, QFile& out, const std::string& output);

}  // namespace vlt::filterlink
