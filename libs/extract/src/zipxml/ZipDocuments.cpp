#include "ZipDocuments.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "XmlText.h"
#include "ZipArchive.h"
#include "vlt/extract/FormatCodes.h"
#include "vlt/extract/TextSink.h"

namespace vlt::extract::zipxml {
namespace {

enum class Kind
{
    None,
    Docx,
    Xlsx,
    Pptx,
    Odt,
    Ods,
    Odp,
    Hwpx,
};

const QString kContentTypes = QStringLiteral("[Content_Types].xml");
const QString kMimetype = QStringLiteral("mimetype");
const QString kManifest = QStringLiteral("META-INF/manifest.xml");

// The mimetype member holds a few dozen bytes; more is not a mimetype.
constexpr qint64 kMimetypeBytes = 256;

Kind kindByMimetype(ZipArchive& zip)
{
    const QByteArray type = zip.read(kMimetype, kMimetypeBytes).bytes.trimmed();
    if (type == "application/vnd.oasis.opendocument.text"
        || type == "application/vnd.oasis.opendocument.text-template") {
        return Kind::Odt;
    }
    if (type == "application/vnd.oasis.opendocument.spreadsheet"
        || type == "application/vnd.oasis.opendocument.spreadsheet-template") {
        return Kind::Ods;
    }
    if (type == "application/vnd.oasis.opendocument.presentation"
        || type == "application/vnd.oasis.opendocument.presentation-template") {
        return Kind::Odp;
    }
    if (type == "application/hwp+zip") {
        return Kind::Hwpx;
    }
    return Kind::None;
}

Kind detectKind(ZipArchive& zip)
{
    if (zip.contains(kContentTypes)) {
        if (zip.contains(QStringLiteral("word/document.xml"))) {
            return Kind::Docx;
        }
        if (zip.contains(QStringLiteral("xl/workbook.xml"))) {
            return Kind::Xlsx;
        }
        if (zip.contains(QStringLiteral("ppt/presentation.xml"))) {
            return Kind::Pptx;
        }
    }
    if (zip.contains(kMimetype)) {
        const Kind byType = kindByMimetype(zip);
        if (byType != Kind::None) {
            return byType;
        }
    }
    if (zip.contains(QStringLiteral("Contents/content.hpf"))
        && !numberedMembers(zip.names(), u"Contents/section", u".xml").isEmpty()) {
        return Kind::Hwpx;
    }
    return Kind::None;
}

int codeOfKind(Kind kind, int otherwise)
{
    switch (kind) {
    case Kind::Docx:
    case Kind::Odt:
    case Kind::Hwpx:
        return code::kDocx;
    case Kind::Xlsx:
    case Kind::Ods:
        return code::kXlsx;
    case Kind::Pptx:
    case Kind::Odp:
        return code::kPptx;
    case Kind::None:
        break;
    }
    return otherwise;
}

// One document's extraction: reads parts, keeps score of what went wrong, and tells the outcome.
class Extraction
{
public:
    Extraction(ZipArchive& zip, TextSink& sink)
        : m_zip(zip)
        , m_out(sink)
    {}

    // Reads and parses a part; false when there is no tree to walk. A missing part is an error only
    // when `required`.
    bool load(const QString& name, pugi::xml_document& doc, QByteArray& bytes, bool required)
    {
        return parse(m_zip.read(name), doc, bytes, required);
    }

    bool parse(MemberData&& member, pugi::xml_document& doc, QByteArray& bytes, bool required)
    {
        switch (member.status) {
        case MemberStatus::Missing:
            m_mainMissing = m_mainMissing || required;
            return false;
        case MemberStatus::Encrypted:
            m_locked = m_locked || required;
            m_incomplete = true;
            return false;
        case MemberStatus::Damaged:
            m_incomplete = true;
            break;
        case MemberStatus::Capped:
            m_capped = true;
            break;
        case MemberStatus::Complete:
            break;
        }
        bytes = std::move(member.bytes);
        switch (loadXml(doc, bytes)) {
        case XmlStatus::Complete:
            break;
        case XmlStatus::Partial:
            // A part cut by a cap ends mid-element; that is the cap's doing, not damage.
            m_incomplete = m_incomplete || member.status != MemberStatus::Capped;
            break;
        case XmlStatus::OutOfBudget:
            m_capped = true;
            break;
        }
        return true;
    }

    void flowPart(const QString& name, Dialect dialect, bool required = false)
    {
        if (m_out.stopped()) {
            return;
        }
        pugi::xml_document doc;
        QByteArray bytes;
        if (load(name, doc, bytes, required)) {
            writeFlowText(doc, dialect, m_out);
            m_out.endLine();
        }
    }

    void flowParts(const QStringList& names, Dialect dialect)
    {
        m_zip.readInOrder(names, [&](const QString& /*name*/, MemberData&& member) {
            pugi::xml_document doc;
            QByteArray bytes;
            if (parse(std::move(member), doc, bytes, false)) {
                writeFlowText(doc, dialect, m_out);
                m_out.endLine();
            }
            return !m_out.stopped();
        });
    }

    // True when the manifest lists encryption data: the parts are ciphertext.
    bool manifestEncrypted()
    {
        pugi::xml_document doc;
        QByteArray bytes;
        return load(kManifest, doc, bytes, false) && hasElement(doc, "encryption-data");
    }

    void docx()
    {
        flowPart(QStringLiteral("word/document.xml"), Dialect::Word, true);
        const QStringList& names = m_zip.names();
        flowParts(numberedMembers(names, u"word/header", u".xml"), Dialect::Word);
        flowParts(numberedMembers(names, u"word/footer", u".xml"), Dialect::Word);
        for (const char* part : {"word/footnotes.xml", "word/endnotes.xml", "word/comments.xml"}) {
            flowPart(QString::fromLatin1(part), Dialect::Word);
        }
    }

    void pptx()
    {
        if (!m_zip.contains(QStringLiteral("ppt/presentation.xml"))) {
            m_mainMissing = true;
            return;
        }
        const QStringList& names = m_zip.names();
        flowParts(numberedMembers(names, u"ppt/slides/slide", u".xml"), Dialect::Drawing);
        flowParts(numberedMembers(names, u"ppt/notesSlides/notesSlide", u".xml"), Dialect::Drawing);
    }

    void xlsx()
    {
        std::vector<std::string> shared;
        {
            pugi::xml_document doc;
            QByteArray bytes;
            if (load(QStringLiteral("xl/sharedStrings.xml"), doc, bytes, false)) {
                shared = readSharedStrings(doc);
            }
        }
        m_zip.readInOrder(sheetsInBookOrder(), [&](const QString& /*name*/, MemberData&& member) {
            pugi::xml_document doc;
            QByteArray bytes;
            if (parse(std::move(member), doc, bytes, false)) {
                writeSheetText(doc, shared, m_out);
            }
            return !m_out.stopped();
        });
    }

    void odf(Kind kind)
    {
        if (manifestEncrypted()) {
            m_locked = true;
            return;
        }
        flowPart(QStringLiteral("content.xml"), Dialect::Odf, true);
        if (kind == Kind::Odt && !m_out.stopped()) {
            pugi::xml_document doc;
            QByteArray bytes;
            if (load(QStringLiteral("styles.xml"), doc, bytes, false)) {
                if (const pugi::xml_node pages = findElement(doc, "master-styles")) {
                    writeFlowText(pages, Dialect::Odf, m_out);
                    m_out.endLine();
                }
            }
        }
    }

    void hwpx()
    {
        if (manifestEncrypted()) {
            m_locked = true;
            return;
        }
        const QStringList sections = numberedMembers(m_zip.names(), u"Contents/section", u".xml");
        if (sections.isEmpty()) {
            m_mainMissing = true;
            return;
        }
        flowPart(sections.front(), Dialect::Hwpx, true);
        flowParts(sections.mid(1), Dialect::Hwpx);
    }

    Result<DocumentOutcome> outcome()
    {
        if (m_locked) {
            return DocumentOutcome::Locked;
        }
        if (!m_out.flush()) {
            return tl::unexpected(Error{kWriteFailed, QStringLiteral("cannot write the text")});
        }
        if (m_mainMissing || m_zip.names().isEmpty()) {
            return DocumentOutcome::Malformed;
        }
        if (m_out.capped() || m_capped) {
            return DocumentOutcome::LimitReached;
        }
        // Why: text read before the damage is still worth testing, but it is not the whole file.
        if (m_incomplete || m_zip.listingCut()) {
            return m_out.anyText() ? DocumentOutcome::LimitReached : DocumentOutcome::Malformed;
        }
        return DocumentOutcome::Written;
    }

private:
    // The worksheets in the order the workbook lists them; worksheets it does not list follow in
    // numeric order.
    QStringList sheetsInBookOrder()
    {
        QStringList sheets;
        pugi::xml_document book;
        QByteArray bookBytes;
        pugi::xml_document rels;
        QByteArray relsBytes;
        if (load(QStringLiteral("xl/workbook.xml"), book, bookBytes, true)
            && load(QStringLiteral("xl/_rels/workbook.xml.rels"), rels, relsBytes, false)) {
            const auto targets = relationTargets(rels);
            for (const std::string& id : sheetRelationIds(book)) {
                const auto found =
                    std::find_if(targets.begin(), targets.end(), [&](const auto& t) { return t.first == id; });
                if (found == targets.end()) {
                    continue;
                }
                QString target = QString::fromUtf8(found->second);
                target = target.startsWith(u'/') ? target.mid(1) : u"xl/" + target;
                if (m_zip.contains(target) && !sheets.contains(target)) {
                    sheets.append(target);
                }
            }
        }
        for (const QString& sheet : numberedMembers(m_zip.names(), u"xl/worksheets/sheet", u".xml")) {
            if (!sheets.contains(sheet)) {
                sheets.append(sheet);
            }
        }
        return sheets;
    }

    ZipArchive& m_zip;
    TextOut m_out;
    bool m_mainMissing = false;
    bool m_locked = false;
    bool m_incomplete = false;
    bool m_capped = false;
};

}  // namespace

QStringList numberedMembers(const QStringList& names, QStringView prefix, QStringView suffix)
{
    std::vector<std::pair<qulonglong, QString>> found;
    for (const QString& name : names) {
        if (!name.startsWith(prefix) || !name.endsWith(suffix) || name.size() <= prefix.size() + suffix.size()) {
            continue;
        }
        const QStringView digits = QStringView(name).sliced(prefix.size(), name.size() - prefix.size() - suffix.size());
        bool ok = false;
        const qulonglong number = digits.size() <= 18 ? digits.toULongLong(&ok) : 0;
        if (ok && std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
            found.emplace_back(number, name);
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList ordered;
    ordered.reserve(static_cast<qsizetype>(found.size()));
    for (auto& [number, name] : found) {
        ordered.append(std::move(name));
    }
    return ordered;
}

bool acceptsCode(int formatCode)
{
    return formatCode == code::kZip || formatCode == code::kDocx || formatCode == code::kXlsx
           || formatCode == code::kPptx;
}

Result<DocumentOutcome> extractText(QIODevice& in, QIODevice& out, const TextLimits& limits)
{
    ZipArchive zip(in);
    if (!zip.open()) {
        return DocumentOutcome::Malformed;
    }
    const Kind kind = detectKind(zip);
    if (kind == Kind::None) {
        // A plain ZIP is an archive: its members are someone else's business. A cut one may have
        // lost the members that would have made it a document.
        return zip.listingCut() ? DocumentOutcome::Malformed : DocumentOutcome::Unsupported;
    }
    TextSink sink(out, limits.maxOutputBytes);
    Extraction extraction(zip, sink);
    switch (kind) {
    case Kind::Docx:
        extraction.docx();
        break;
    case Kind::Xlsx:
        extraction.xlsx();
        break;
    case Kind::Pptx:
        extraction.pptx();
        break;
    case Kind::Odt:
    case Kind::Ods:
    case Kind::Odp:
        extraction.odf(kind);
        break;
    case Kind::Hwpx:
        extraction.hwpx();
        break;
    case Kind::None:
        break;
    }
    return extraction.outcome();
}

int refineCode(QIODevice& in, int formatCode)
{
    if (formatCode != code::kZip) {
        return formatCode;
    }
    const qint64 start = in.pos();
    int refined = formatCode;
    {
        ZipArchive zip(in);
        if (zip.open()) {
            refined = codeOfKind(detectKind(zip), formatCode);
        }
    }
    in.seek(start);
    return refined;
}

}  // namespace vlt::extract::zipxml
