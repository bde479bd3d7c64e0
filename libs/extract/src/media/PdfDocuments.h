#pragma once

#include <QIODevice>

#include <vlt/extract/DocumentText.h>
#include <vlt/extract/ExtractError.h>
#include <vlt/extract/TextExtractor.h>

// PDF documents.
namespace vlt::extract::media {

// True for the probe codes whose content this reader takes.
[[nodiscard]] bool acceptsCode(int formatCode);

// Writes the document's text to `out` (CP949, see TextSink).
[[nodiscard]] Result<DocumentOutcome> extractText(QIODevice& in, QIODevice& out, const TextLimits& limits);

}  // namespace vlt::extract::media
