#pragma once

#include <QIODevice>
#include <QStringList>

#include <vlt/extract/DocumentText.h>
#include <vlt/extract/ExtractError.h>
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

// Members named `prefix` + a name without a folder + `suffix`, sorted by the text before their last
// number and then by that number (chart2 before chart10, chartEx1 after both).
[[nodiscard]] QStringList membersLike(const QStringList& names, QStringView prefix, QStringView suffix);

// The member a relationship target names, seen from the part `source` ("../comments1.xml" from
// "xl/worksheets/sheet1.xml" is "xl/comments1.xml"; "/xl/x.xml" is "xl/x.xml").
[[nodiscard]] QString resolvePart(QStringView source, QStringView target);

}  // namespace vlt::extract::zipxml
