// Feeds arbitrary bytes to the XML part walkers: the first byte picks the vocabulary (word
// processing, slides, HWPX, ODF, worksheet with shared strings, chart, cell comments, relationships),
// the rest is the part. The walk must end within the text cap whatever the nesting, repeats or damage.

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include <QBuffer>
#include <QByteArray>

#include "zipxml/XmlText.h"
#include "zipxml/ZipDocuments.h"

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
    pugi::xml_document document;
    (void)zipxml::loadXml(document, part);
    // The walkers take a node handle: the document's own node, not a copy cut from the document.
    const pugi::xml_node root = document.root();
    switch (data[0] % 8) {
    case 0:
        zipxml::writeFlowText(root, zipxml::Dialect::Word, text);
        break;
    case 1:
        zipxml::writeFlowText(root, zipxml::Dialect::Drawing, text);
        break;
    case 2:
        zipxml::writeFlowText(root, zipxml::Dialect::Hwpx, text);
        break;
    case 3:
        zipxml::writeFlowText(root, zipxml::Dialect::Odf, text);
        break;
    case 4: {
        // The same tree serves as its own shared-string table.
        const auto shared = zipxml::readSharedStrings(root);
        zipxml::writeSheetText(root, shared, text);
        (void)zipxml::sheetRelationIds(root);
        (void)zipxml::relationTargets(root);
        break;
    }
    case 5:
        zipxml::writeFlowText(root, zipxml::Dialect::Chart, text);
        break;
    case 6: {
        // Threaded comments first, as for a sheet; their cells then filter the legacy ones.
        std::set<std::string> cells;
        zipxml::writeThreadedComments(
            root, [&](const char* /*id*/, const char* ref) { cells.insert(ref); }, text);
        zipxml::writeCellComments(
            root, [&](const char* /*uid*/, const char* ref) { return cells.count(ref) > 0; }, text);
        break;
    }
    default:
        for (const zipxml::Relation& relation : zipxml::relations(root)) {
            (void)zipxml::resolvePart(u"xl/worksheets/sheet1.xml", QString::fromUtf8(relation.target));
        }
        break;
    }
    if (!text.flush() || out.data().size() > kCap) {
        std::abort();
    }
    return 0;
}
