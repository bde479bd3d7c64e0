#pragma once

#include <QtGlobal>

#include <vlt/extract/FilterCommand.h>

// The two image passes. Pass 1 (GPC, which the caller waits up to a minute for) reads the image's
// text by OCR and keeps it beside the output; pass 2 (SOF, a short wait) publishes that text as
// the output, or reads the image itself when pass 1 left nothing.
namespace vlt::filterlink {

// Runs pass 1 and returns its exit code; a TIFF's page count goes to the TIFF page counter.
[[nodiscard]] int imagePass1(const extract::FilterCommand& command, qint64 maxOutputBytes);

// Runs pass 2 and returns its exit code.
[[nodiscard]] int imagePass2(const extract::FilterCommand& command, qint64 maxOutputBytes);

// Where pass 1 keeps complete and capped text for pass 2.
[[nodiscard]] std::string pass1Name(const std::string& output, bool capped);

}  // namespace vlt::filterlink
