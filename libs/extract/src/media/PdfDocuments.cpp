#include "PdfDocuments.h"

namespace vlt::extract::media {

bool acceptsCode(int /*formatCode*/)
{
    return false;
}

Result<DocumentOutcome> extractText(QIODevice& /*in*/, QIODevice& /*out*/, const TextLimits& /*limits*/)
{
    return DocumentOutcome::Unsupported;
}

}  // namespace vlt::extract::media
