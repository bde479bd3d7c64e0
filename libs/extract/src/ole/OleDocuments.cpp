#include "OleDocuments.h"

namespace vlt::extract::ole {

bool acceptsCode(int /*formatCode*/)
{
    return false;
}

Result<DocumentOutcome> extractText(QIODevice& /*in*/, QIODevice& /*out*/, const TextLimits& /*limits*/)
{
    return DocumentOutcome::Unsupported;
}

int refineCode(QIODevice& /*in*/, int formatCode)
{
    return formatCode;
}

}  // namespace vlt::extract::ole
