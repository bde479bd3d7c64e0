/*
 * Extracts a PDF's text by reading the whole input into memory and passing it to the PDF module.
 * One ModuleTextWriter is the context of both callbacks, so text from OCR and text from the
 * document share one output and one cap.
 */
#include "PdfDocuments.h"

#include "ModuleLoader.h"
#include "ModuleText.h"
#include "vlt/extract/FormatCodes.h"

namespace vlt::extract::media {

bool acceptsCode(int formatCode)
{
    return formatCode == code::kPdf;
}

Result<DocumentOutcome> extractText(QIODevice& in, QIODevice& out, const TextLimits& limits)
{
    const VltPdfModule* pdf = pdfModule();
    // Checked before reading, so a missing module leaves the input unread.
    if (pdf == nullptr) {
        return DocumentOutcome::Unsupported;
    }
    const auto bytes = readWhole(in);
    if (!bytes) {
        return tl::unexpected(bytes.error());
    }
    ModuleTextWriter writer(out, limits.maxOutputBytes);
    const int status = pdf->documentText(reinterpret_cast<const unsigned char*>(bytes->constData()),
                                         static_cast<size_t>(bytes->size()),
                                         &kImageLimits,
                                         &ModuleTextWriter::onText,
                                         &ModuleTextWriter::onGrey,
                                         &writer);
    return writer.outcome(status);
}

}  // namespace vlt::extract::media
