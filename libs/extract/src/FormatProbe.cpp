/*
 * Finds a file's format code in up to three steps: signature bytes, then the extension, then a
 * look inside container files. Each step runs only where the one before leaves the answer open or
 * too coarse, so a recognised signature is never overruled by the name.
 */
#include "vlt/extract/FormatProbe.h"

#include "ole/OleDocuments.h"
#include "vlt/extract/FormatCodes.h"
#include "vlt/extract/TextEncoding.h"
#include "zipxml/ZipDocuments.h"

namespace vlt::extract {
namespace {

std::string_view bytesOf(QByteArrayView head)
{
    return {head.data(), static_cast<std::size_t>(head.size())};
}

}  // namespace

int probeContent(QByteArrayView head)
{
    return probeHead(bytesOf(head));
}

int probeFormat(QByteArrayView head, QStringView fileName)
{
    const int byContent = probeContent(head);
    if (byContent != code::kUnknown) {
        return byContent;
    }
    const QString ext = upperExtension(fileName);
    // Tested before the document extensions, which include these two and would answer
    // code::kOleDocument without looking at the bytes.
    if (ext == u".TXT" || ext == u".CSV") {
        return looksLikeText(bytesOf(head)) ? code::kText : code::kUnknown;
    }
    if (isDocumentExtension(ext)) {
        return code::kOleDocument;
    }
    if (isImageExtension(ext)) {
        return code::kTiff;
    }
    return code::kUnknown;
}

int probeFile(QIODevice& in, QStringView fileName)
{
    const qint64 start = in.pos();
    const int formatCode = probeFormat(in.peek(kProbeHeadBytes), fileName);
    int refined = formatCode;
    if (formatCode == code::kZip) {
        refined = zipxml::refineCode(in, formatCode);
    } else if (formatCode == code::kOleDocument) {
        // The code may rest on the extension alone, so ole::refineCode can be handed content
        // without the OLE signature.
        refined = ole::refineCode(in, formatCode);
    }
    in.seek(start);
    return refined;
}

}  // namespace vlt::extract
