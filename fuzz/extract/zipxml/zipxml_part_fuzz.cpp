// Feeds arbitrary bytes to the XML part walkers: the first byte picks the vocabulary (word
// processing, slides, HWPX, ODF, worksheet with shared strings), the rest is the part. The walk
// must end within the text cap whatever the nesting, repeats or damage.

#include <cstdint>
#include <cstdlib>

#include <QBuffer>
#include <QByteArray>

#include "zipxml/XmlText.h"

using namespace vlt::extract;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    QByteArray part(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    constexpr qint64 kCap = 4096;
    TextSink sink(out, kCap);
    zipxml::TextOut text(sink);
    pugi::xml_document doc;
    (void)zipxml::loadXml(doc, part);
    switch (data[0] % 5) {
    case 0:
        zipxml::writeFlowText(doc, zipxml::Dialect::Word, text);
        break;
    case 1:
        zipxml::writeFlowText(doc, zipxml::Dialect::Drawing, text);
        break;
    case 2:
        zipxml::writeFlowText(doc, zipxml::Dialect::Hwpx, text);
        break;
    case 3:
        zipxml::writeFlowText(doc, zipxml::Dialect::Odf, text);
        break;
    default: {
        // The same tree serves as its own shared-string table.
        const auto shared = zipxml::readSharedStrings(doc);
        zipxml::writeSheetText(doc, shared, text);
        (void)zipxml::sheetRelationIds(doc);
        (void)zipxml::relationTargets(doc);
        break;
    }
    }
    if (!text.flush() || out.data().size() > kCap) {
        std::abort();
    }
    return 0;
}
