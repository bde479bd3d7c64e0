#pragma once

#include <QIODevice>

#include <vlt/extract/DocumentText.h>
#include <vlt/extract/ExtractError.h>
#include <vlt/extract/TextExtractor.h>

// OLE compound documents: HWP 5 / HWT, DOC / DOT, XLS / XLT, PPT / POT.
namespace vlt::extract::ole {

// True for the probe codes whose content this reader takes.
[[nodiscard]] bool acceptsCode(int formatCode);

// Writes the document's text to `out` (CP949, see TextSink).
[[nodiscard]] Result<DocumentOutcome> extractText(QIODevice& in, QIODevice& out, const TextLimits& limits);

// The refined format code of content the magic table called `formatCode`, read from its member
// or stream names; `formatCode` itself when nothing more specific is found. Leaves `in` at the
// start.
[[nodiscard]] int refineCode(QIODevice& in, int formatCode);

}  // namespace vlt::extract::ole
