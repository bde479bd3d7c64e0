#pragma once

#include <QIODevice>
#include <QStringList>

#include <vlt/core/Result.h>
#include <vlt/extract/DocumentText.h>
#include <vlt/extract/TextExtractor.h>

// ZIP-and-XML documents: OOXML (DOCX, XLSX, PPTX), ODF (ODT, ODS, ODP) and HWPX.
namespace vlt::extract::zipxml {

// True for the probe codes whose content this reader takes.
[[nodiscard]] bool acceptsCode(int formatCode);

// Writes the document's text to `out` (CP949, see TextSink).
[[nodiscard]] Result<DocumentOutcome> extractText(QIODevice& in, QIODevice& out, const TextLimits& limits);

// The refined format code of content the magic table called `formatCode`, read from its member
// or stream names; `formatCode` itself when nothing more specific is found. Leaves `in` at the
// start.
[[nodiscard]] int refineCode(QIODevice& in, int formatCode);

// Members named `prefix` + decimal number + `suffix`, in numeric order (slide2 before slide10).
[[nodiscard]] QStringList numberedMembers(const QStringList& names, QStringView prefix, QStringView suffix);

}  // namespace vlt::extract::zipxml
