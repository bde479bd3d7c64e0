/*
 * Picks a reader for a document by its content and lets that reader write the text. The leading
 * bytes are probed for a format code, and the first row of the extractor table that accepts the
 * code gets both devices and the limits. The row's result, outcome or error, goes back to the
 * caller unchanged.
 */
#include "vlt/extract/DocumentText.h"

#include <array>

#include "media/PdfDocuments.h"
#include "ole/OleDocuments.h"
#include "vlt/extract/FormatCodes.h"
#include "vlt/extract/FormatProbe.h"
#include "zipxml/ZipDocuments.h"

namespace vlt::extract {
namespace {

// Content with a text mark, or with no known signature at all, is tried as plain text.
bool isPlainTextCode(int formatCode)
{
    return formatCode == code::kText || formatCode == code::kUnknown;
}

Result<DocumentOutcome> plainText(QIODevice& in, QIODevice& out, const TextLimits& limits)
{
    // Binary content with no known signature also lands here, and extractPlainText turns it away
    // as NotText before anything is written.
    const auto report = extractPlainText(in, out, limits);
    if (!report) {
        return tl::unexpected(report.error());
    }
    switch (report->outcome) {
    case TextOutcome::Written:
        return DocumentOutcome::Written;
    case TextOutcome::NotText:
        return DocumentOutcome::NotText;
    case TextOutcome::LimitReached:
        return DocumentOutcome::LimitReached;
    }
    return DocumentOutcome::NotText;
}

// A format without a reader is Unsupported, never empty text.
constexpr std::array kExtractors{
    ExtractorEntry{&isPlainTextCode, &plainText},
    ExtractorEntry{&zipxml::acceptsCode, &zipxml::extractText},
    ExtractorEntry{&ole::acceptsCode, &ole::extractText},
    ExtractorEntry{&media::acceptsCode, &media::extractText},
};

}  // namespace

std::span<const ExtractorEntry> extractorTable()
{
    return kExtractors;
}

Result<DocumentOutcome> extractDocumentText(QIODevice& in, QIODevice& out, const TextLimits& limits)
{
    // Peeking leaves the read position alone, so the chosen reader still gets the signature bytes.
    // No file name is consulted.
    const int formatCode = probeContent(in.peek(kProbeHeadBytes));
    for (const ExtractorEntry& entry : kExtractors) {
        if (entry.accepts(formatCode)) {
            return entry.extract(in, out, limits);
        }
    }
    return DocumentOutcome::Unsupported;
}

}  // namespace vlt::extract
