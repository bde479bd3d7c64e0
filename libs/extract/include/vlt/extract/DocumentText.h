#pragma once

#include <span>

#include <QIODevice>

#include <vlt/extract/ExtractError.h>
#include <vlt/extract/TextExtractor.h>

namespace vlt::extract {

// How a document-text task ended.
enum class DocumentOutcome
{
    Written,
    NotText,
    Unsupported,  // a format this build has no extractor for; nothing was written
    LimitReached,
    Locked,     // password-protected or encrypted: reported, never opened past its lock
    Malformed,  // damaged, truncated or not the format its signature announces
};

// An extractor for the formats whose probe code it accepts. New formats add a row here.
struct ExtractorEntry
{
    bool (*accepts)(int formatCode) = nullptr;
    Result<DocumentOutcome> (*extract)(QIODevice& in, QIODevice& out, const TextLimits& limits) = nullptr;
};

// The extractors, first match wins.
[[nodiscard]] std::span<const ExtractorEntry> extractorTable();

// Writes the text of `in` to `out` with the extractor for the content's format; content without
// a known signature goes to the plain-text extractor. Fails only when reading or writing fails.
[[nodiscard]] Result<DocumentOutcome> extractDocumentText(QIODevice& in, QIODevice& out, const TextLimits& limits = {});

}  // namespace vlt::extract
