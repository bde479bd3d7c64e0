/*
 * Turns a ZIP package into plain text in three stages: the member names, or the mimetype member,
 * decide the kind of document, one walker of Extraction reads the parts of that kind, and
 * outcome() folds what went wrong into a single verdict. The walkers share one text output and a
 * few flags that are set but not cleared, so trouble in a late part still counts. outcome() has to
 * be called last, because it flushes the output and reads those flags. Part names come from the
 * archive's listing, filtered and sorted by membersLike and numberedMembers, or from relationships
 * through resolvePart. refineCode runs the detection alone and writes no text.
 */
#include "ZipDocuments.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <QSet>

#include "XmlText.h"
#include "ZipArchive.h"
#include "vlt/extract/FormatCodes.h"
#include "vlt/extract/TextSink.h"

namespace vlt::extract::zipxml {
namespace {

// Chooses the walker in extractText and the format code in codeOfKind. None stands both for a
// plain archive and for a package that could not be recognised.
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

// The mimetype member holds a few dozen bytes; more is not a mimetype.
constexpr qint64 kMimetypeBytes = 256;
// Threaded comments remembered per workbook (ids) and per sheet (cells) to leave out their copies.
constexpr qsizetype kMaxRememberedComments = qsizetype{64} * 1024;

// Compares the whole member with the known types, so a longer string that merely starts like one
// gives None. Templates are laid out like documents and map to the same kind. An empty read
// matches nothing and also gives None.
Kind kindByMimetype(ZipArchive& zip)
{
    const QByteArray type = zip.read(QStringLiteral("mimetype"), kMimetypeBytes).bytes.trimmed();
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

// Goes from the strongest evidence to the weakest. A package with [Content_Types].xml but none of
// the three main parts is not rejected there; it still gets the mimetype and HWPX tests.
Kind detectKind(ZipArchive& zip)
{
    if (zip.contains(QStringLiteral("[Content_Types].xml"))) {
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
    if (zip.contains(QStringLiteral("mimetype"))) {
        // An unknown mimetype decides nothing: the HWPX names below are still tried.
        const Kind byType = kindByMimetype(zip);
        if (byType != Kind::None) {
            return byType;
        }
    }
    // Both names are asked for, because either alone is weak evidence. Contents/content.hpf
    // together with Contents/section0.xml is enough.
    if (zip.contains(QStringLiteral("Contents/content.hpf"))
        && !numberedMembers(zip.names(), u"Contents/section", u".xml").isEmpty()) {
        return Kind::Hwpx;
    }
    return Kind::None;
}

// Several kinds share a code: text documents, ODT and HWPX included, report the DOCX code.
// `otherwise` comes back for None, which lets refineCode keep the code it was given.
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
    // The archive is held by reference and has to outlive this object.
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

    // Joins two verdicts, the archive's on the member and the parser's on its XML. A missing or
    // encrypted member has nothing to walk and gives false; a damaged or capped one is still
    // parsed, so the text before the break is kept. The tree is built from the caller's `bytes`,
    // which callers declare next to `doc` and keep until the walk is done.
    bool parse(MemberData&& member, pugi::xml_document& doc, QByteArray& bytes, bool required)
    {
        switch (member.status) {
        case MemberStatus::Missing:
            // The old value is kept with ||, so a later optional part cannot clear the flag. A
            // missing optional part leaves no trace.
            m_mainMissing = m_mainMissing || required;
            return false;
        case MemberStatus::Encrypted:
            // An encrypted main part locks the whole document, while an encrypted optional part
            // merely makes the result incomplete.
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
        // Just the bytes are moved out; member.status stays valid and is read again in the Partial
        // case.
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
        // True also for a partial tree or one that ran out of budget: the walkers write what was
        // parsed, and the flags carry the rest.
        return true;
    }

    // Reads one part by its exact name. The check for a stopped output comes before the read, so
    // nothing more is unpacked once the output takes no more text. endLine keeps the part's last
    // words from running into the next part.
    void flowPart(const QString& name, Dialect dialect, bool required = false)
    {
        if (m_out.stopped()) {
            return;
        }
        pugi::xml_document doc;
        QByteArray bytes;
        if (load(name, doc, bytes, required)) {
            writeFlowText(doc.root(), dialect, m_out);
            m_out.endLine();
        }
    }

    // Like flowPart for a list of parts, all optional: trouble in one sets flags and the next is
    // still read.
    void flowParts(const QStringList& names, Dialect dialect)
    {
        if (m_out.stopped()) {
            return;
        }
        // The tree and its buffer live inside the callback, so one part's memory is released
        // before the next part is parsed.
        m_zip.readInOrder(names, [&](const QString& /*name*/, MemberData&& member) {
            pugi::xml_document doc;
            QByteArray bytes;
            if (parse(std::move(member), doc, bytes, false)) {
                writeFlowText(doc.root(), dialect, m_out);
                m_out.endLine();
            }
            // The return value tells the reader whether to go on.
            return !m_out.stopped();
        });
    }

    // True when the manifest lists encryption data: the parts are ciphertext.
    bool manifestEncrypted()
    {
        // A missing manifest counts as not encrypted. A damaged one still sets m_incomplete
        // through parse, whatever is found in it.
        pugi::xml_document doc;
        QByteArray bytes;
        return load(QStringLiteral("META-INF/manifest.xml"), doc, bytes, false)
               && hasElement(doc.root(), "encryption-data");
    }

    // The body comes first and is the one required part, so its absence makes the document
    // malformed while headers, footers, notes and comments may be missing. The order here is the
    // order of the text in the output.
    void docx()
    {
        flowPart(QStringLiteral("word/document.xml"), Dialect::Word, true);
        const QStringList& names = m_zip.names();
        flowParts(numberedMembers(names, u"word/header", u".xml"), Dialect::Word);
        flowParts(numberedMembers(names, u"word/footer", u".xml"), Dialect::Word);
        for (const char* part : {"word/footnotes.xml", "word/endnotes.xml", "word/comments.xml"}) {
            flowPart(QString::fromLatin1(part), Dialect::Word);
        }
        drawings(u"word/");
    }

    // Charts and SmartArt of the package's main folder ("word/", "xl/", "ppt/"). Why only the
    // diagrams' data parts: their drawing parts hold a cached copy of the same text. Why no
    // chart caches in a workbook: they copy the cells the chart is drawn from, which would count
    // every charted number twice (in a document or a presentation they are the only copy read).
    void drawings(QStringView folder)
    {
        const QStringList& names = m_zip.names();
        const Dialect charts = folder == u"xl/" ? Dialect::SheetChart : Dialect::Chart;
        flowParts(membersLike(names, QString(folder + u"charts/chart"), u".xml"), charts);
        flowParts(membersLike(names, QString(folder + u"diagrams/data"), u".xml"), Dialect::Drawing);
    }

    // The presentation part is checked for but not read: slides come out in the numeric order of
    // their member names. Their notes follow after the last slide, not slide by slide.
    void pptx()
    {
        if (!m_zip.contains(QStringLiteral("ppt/presentation.xml"))) {
            m_mainMissing = true;
            return;
        }
        const QStringList& names = m_zip.names();
        flowParts(numberedMembers(names, u"ppt/slides/slide", u".xml"), Dialect::Drawing);
        flowParts(numberedMembers(names, u"ppt/notesSlides/notesSlide", u".xml"), Dialect::Drawing);
        // Legacy comments (commentN.xml) and modern ones (modernComment_*.xml) share the folder.
        flowParts(membersLike(names, u"ppt/comments/", u".xml"), Dialect::Drawing);
        drawings(u"ppt/");
    }

    // The shared strings have to be read before the sheets, because cells refer to them by index.
    // Without that part `shared` stays empty and the sheets are still walked.
    void xlsx()
    {
        // The inner block frees the tree and the raw bytes of the shared strings before the first
        // sheet is loaded.
        std::vector<std::string> shared;
        {
            pugi::xml_document doc;
            QByteArray bytes;
            if (load(QStringLiteral("xl/sharedStrings.xml"), doc, bytes, false)) {
                shared = readSharedStrings(doc.root());
            }
        }
        // The position of a sheet in this list is also its index in cellComments, so both steps
        // have to get the same list.
        const QStringList sheets = sheetsInBookOrder();
        m_zip.readInOrder(sheets, [&](const QString& /*name*/, MemberData&& member) {
            pugi::xml_document doc;
            QByteArray bytes;
            if (parse(std::move(member), doc, bytes, false)) {
                writeSheetText(doc.root(), shared, m_out);
            }
            return !m_out.stopped();
        });
        // The cells are written, so the strings are let go before the comments and drawings are
        // loaded.
        shared = {};
        cellComments(sheets);
        drawings(u"xl/");
        // Text boxes and shapes drawn over the sheets.
        flowParts(membersLike(m_zip.names(), u"xl/drawings/drawing", u".xml"), Dialect::Drawing);
    }

    // The comments of the cells: for each sheet its threaded comments, then its legacy comments
    // (both found through the sheet's relationships), then comment parts no sheet names.
    void cellComments(const QStringList& sheets)
    {
        if (m_out.stopped()) {
            return;
        }
        // Parts found through a sheet come first because they know their sheet; the name scan
        // below adds the rest with sheet -1. `listed` keeps a part from being read twice.
        std::vector<CommentPart> parts = commentPartsOfSheets(sheets);
        QSet<QString> listed;
        for (const CommentPart& part : parts) {
            listed.insert(part.name);
        }
        const QStringList& names = m_zip.names();
        // Legacy comments occur as xl/comments1.xml and inside the folder xl/comments/.
        // membersLike refuses a slash in the middle of a name, so the two searches do not overlap.
        QStringList legacy = membersLike(names, u"xl/comments", u".xml");
        legacy += membersLike(names, u"xl/comments/", u".xml");
        // Left-over threaded parts are added before left-over legacy ones, so that their ids are
        // known when the legacy copies are checked.
        for (const QString& name : membersLike(names, u"xl/threadedComments/", u".xml")) {
            if (!listed.contains(name)) {
                parts.push_back(CommentPart{name, true, -1});
            }
        }
        for (const QString& name : legacy) {
            if (!listed.contains(name)) {
                parts.push_back(CommentPart{name, false, -1});
            }
        }
        // `order` and `parts` run in parallel: entry n of one is entry n of the other, which the
        // counter `at` relies on.
        QStringList order;
        for (const CommentPart& part : parts) {
            order.append(part.name);
        }

        // Why: Excel keeps a legacy copy of every threaded comment for older readers (same id, same
        // cell, wrapped in an explanation); a cell holds one or the other, never both.
        QSet<QByteArray> threadedIds;
        // One set for each sheet, since a cell such as B2 exists on every sheet and a reference
        // means nothing without its sheet.
        std::vector<QSet<QByteArray>> threadedCells(static_cast<std::size_t>(sheets.size()));
        std::size_t at = 0;
        m_zip.readInOrder(order, [&](const QString& /*name*/, MemberData&& member) {
            // The counter moves before anything can return, so a part that fails to parse does not
            // shift the pairing for those after it.
            const CommentPart& part = parts[at++];
            // A part tied to no sheet has no cell set; its copies can be recognised by id alone.
            QSet<QByteArray>* cells = part.sheet >= 0 ? &threadedCells[static_cast<std::size_t>(part.sheet)] : nullptr;
            pugi::xml_document doc;
            QByteArray bytes;
            if (!parse(std::move(member), doc, bytes, false)) {
                return !m_out.stopped();
            }
            if (part.threaded) {
                writeThreadedComments(
                    doc.root(),
                    [&](const char* id, const char* ref) {
                        // Past this many a copy may come out twice, which costs less than memory.
                        if (threadedIds.size() < kMaxRememberedComments) {
                            threadedIds.insert(QByteArray(id));
                        }
                        if (cells != nullptr && cells->size() < kMaxRememberedComments) {
                            cells->insert(QByteArray(ref));
                        }
                    },
                    m_out);
            } else {
                // True from the callback marks a copy to leave out. With a threaded comment in B2
                // of sheet 0, a legacy comment in B2 of sheet 0 is dropped even when its id
                // differs; one in B2 of sheet 1 is dropped only if its id was seen.
                writeCellComments(
                    doc.root(),
                    [&](const char* uid, const char* ref) {
                        // The test for an empty uid matters: one threaded comment without an id
                        // would otherwise match every legacy comment without one.
                        return (*uid != '\0' && threadedIds.contains(QByteArray(uid)))
                               || (cells != nullptr && cells->contains(QByteArray(ref)));
                    },
                    m_out);
            }
            return !m_out.stopped();
        });
    }

    // The manifest is asked first, because encrypted parts would otherwise be parsed as if they
    // were XML. The three ODF kinds keep their body in content.xml.
    void odf(Kind kind)
    {
        if (manifestEncrypted()) {
            m_locked = true;
            return;
        }
        flowPart(QStringLiteral("content.xml"), Dialect::Odf, true);
        // Headers and footers of a text document sit in the master pages of styles.xml. The walk
        // starts at that element, so the other style definitions are not taken for text.
        if (kind == Kind::Odt && !m_out.stopped()) {
            pugi::xml_document doc;
            QByteArray bytes;
            if (load(QStringLiteral("styles.xml"), doc, bytes, false)) {
                if (const pugi::xml_node pages = findElement(doc.root(), "master-styles")) {
                    writeFlowText(pages, Dialect::Odf, m_out);
                    m_out.endLine();
                }
            }
        }
    }

    // The sections are the body, in numeric order. The list can be empty when the kind was told by
    // the mimetype alone, hence the test before front().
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
        // The first section stands for the main part: if it is encrypted the document is locked,
        // while an encrypted later section makes it incomplete.
        flowPart(sections.front(), Dialect::Hwpx, true);
        flowParts(sections.mid(1), Dialect::Hwpx);
    }

    // The order of the tests is their rank. Locked wins over everything and returns without
    // flushing; a failed write comes next, then a missing main part, then limits, then damage. The
    // flush runs before capped() and anyText() are asked. A workbook with one damaged sheet gives
    // LimitReached if some text came out and Malformed if none did.
    Result<DocumentOutcome> outcome()
    {
        if (m_locked) {
            return DocumentOutcome::Locked;
        }
        if (!m_out.flush()) {
            return fail(ExtractErrc::WriteFailed, QStringLiteral("cannot write the text"));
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
    struct CommentPart
    {
        QString name;
        // Chooses the writer, and whether the part supplies ids and cells or is checked against
        // them.
        bool threaded = false;
        int sheet = -1;  // position in the sheet list; -1 when found by name only
    };

    // The comment parts each sheet's relationships name, threaded ones first within a sheet.
    std::vector<CommentPart> commentPartsOfSheets(const QStringList& sheets)
    {
        // Holds one name for each sheet, at the sheet's own index, even if the archive has no such
        // part.
        QStringList relationParts;
        for (const QString& sheet : sheets) {
            const qsizetype slash = sheet.lastIndexOf(u'/');
            // "xl/worksheets/sheet1.xml" becomes "xl/worksheets/_rels/sheet1.xml.rels". Without a
            // slash lastIndexOf gives -1, so the folder is empty and the whole name is kept.
            relationParts.append(sheet.left(slash + 1) + u"_rels/" + sheet.mid(slash + 1) + u".rels");
        }
        std::vector<CommentPart> parts;
        QSet<QString> listed;
        int sheet = 0;
        m_zip.readInOrder(relationParts, [&](const QString& /*name*/, MemberData&& member) {
            // Counted before the early return, so a sheet without relationships still takes up its
            // index.
            const int current = sheet++;
            pugi::xml_document doc;
            QByteArray bytes;
            if (!parse(std::move(member), doc, bytes, false)) {
                return true;
            }
            const auto found = relations(doc.root());
            // Two passes over the same relations put threaded parts first, which cellComments
            // needs to recognise the legacy copies.
            for (const bool threaded : {true, false}) {
                for (const Relation& relation : found) {
                    const QString type = QString::fromUtf8(relation.type);
                    // An external target lies outside the package. The type is compared by its
                    // ending, so the namespace in front of it may vary.
                    if (relation.external
                        || !(threaded ? type.endsWith(u"/threadedComment") : type.endsWith(u"/comments"))) {
                        continue;
                    }
                    // Targets are relative to the sheet, not to the relationship part that lists
                    // them.
                    const QString part = resolvePart(sheets[current], QString::fromUtf8(relation.target));
                    // A part named by two sheets stays with the first one; a target that is not in
                    // the archive is dropped.
                    if (m_zip.contains(part) && !listed.contains(part)) {
                        listed.insert(part);
                        parts.push_back(CommentPart{part, threaded, current});
                    }
                }
            }
            return true;
        });
        return parts;
    }

    // The worksheets in the order the workbook lists them; worksheets it does not list follow in
    // numeric order.
    QStringList sheetsInBookOrder()
    {
        // Follows two steps: the workbook gives relationship ids in sheet order, and its
        // relationship part turns an id into a target. "rId3" with the target
        // "worksheets/sheet2.xml" adds "xl/worksheets/sheet2.xml".
        QStringList sheets;
        pugi::xml_document book;
        QByteArray bookBytes;
        pugi::xml_document rels;
        QByteArray relsBytes;
        // The workbook is required, so its absence makes the outcome Malformed. Without its
        // relationships the numeric order below takes over.
        if (load(QStringLiteral("xl/workbook.xml"), book, bookBytes, true)
            && load(QStringLiteral("xl/_rels/workbook.xml.rels"), rels, relsBytes, false)) {
            const auto targets = relationTargets(rels.root());
            for (const std::string& id : sheetRelationIds(book.root())) {
                const auto found =
                    std::find_if(targets.begin(), targets.end(), [&](const auto& t) { return t.first == id; });
                if (found == targets.end()) {
                    continue;
                }
                const QString target = resolvePart(u"xl/workbook.xml", QString::fromUtf8(found->second));
                // A sheet listed twice would have its text written twice.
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
    // Set when a part the format cannot do without is absent.
    bool m_mainMissing = false;
    // Set when the manifest or a required part shows encryption.
    bool m_locked = false;
    // Set when something was damaged, encrypted or broken off for a reason other than a cap.
    bool m_incomplete = false;
    // Set when a size cap or the parser's budget cut a part; m_out keeps its own cap for the
    // output.
    bool m_capped = false;
};

}  // namespace

// Cuts each matching name into prefix, stem, number and suffix and sorts by stem, then number.
// With the prefix "xl/charts/chart", chart10, chartEx1 and chart2 give the pairs ("", 10), ("Ex",
// 1) and ("", 2), so the order is chart2, chart10, chartEx1.
QStringList membersLike(const QStringList& names, QStringView prefix, QStringView suffix)
{
    // Views and pointers into `names`, which has to stay unchanged while these exist; the result
    // gets copies.
    struct Found
    {
        QStringView stem;
        qulonglong number = 0;
        const QString* name = nullptr;
    };

    std::vector<Found> found;
    for (const QString& name : names) {
        // The length test demands at least one character in the middle and keeps prefix and suffix
        // from overlapping, so the lengths passed to sliced below stay positive.
        if (!name.startsWith(prefix) || !name.endsWith(suffix) || name.size() <= prefix.size() + suffix.size()) {
            continue;
        }
        const QStringView middle = QStringView(name).sliced(prefix.size(), name.size() - prefix.size() - suffix.size());
        if (middle.contains(u'/')) {
            continue;
        }
        // Walks back over the trailing digits: "Ex1" stops at 2, which leaves the stem "Ex" and
        // the digits "1".
        qsizetype digitsAt = middle.size();
        while (digitsAt > 0 && middle[digitsAt - 1] >= u'0' && middle[digitsAt - 1] <= u'9') {
            --digitsAt;
        }
        // Up to 18 digits fit; longer runs keep their place in the archive order.
        const QStringView digits = middle.sliced(digitsAt);
        // A name without digits gets 0 as well and so comes before the numbered names of its stem.
        const qulonglong number = digits.size() <= 18 ? digits.toULongLong() : 0;
        found.push_back(Found{middle.first(digitsAt), number, &name});
    }
    // Stable, so names with equal keys, such as 1 and 01, keep their archive order.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        const int stems = a.stem.compare(b.stem);
        return stems != 0 ? stems < 0 : a.number < b.number;
    });
    QStringList ordered;
    ordered.reserve(static_cast<qsizetype>(found.size()));
    for (const Found& f : found) {
        ordered.append(*f.name);
    }
    return ordered;
}

// Builds the path as a list of segments, starting from the folder of `source` unless the target
// begins with a slash. For "worksheets/sheet1.xml" seen from "xl/workbook.xml" the list starts as
// [xl] and ends as "xl/worksheets/sheet1.xml".
QString resolvePart(QStringView source, QStringView target)
{
    QStringList segments;
    if (!target.startsWith(u'/')) {
        segments = source.toString().split(u'/');
        segments.removeLast();
    }
    for (const QStringView segment : target.split(u'/')) {
        // Empty segments come from a leading or doubled slash.
        if (segment.isEmpty() || segment == u".") {
            continue;
        }
        if (segment == u"..") {
            // A ".." at the top is ignored, so the result stays inside the package.
            if (!segments.isEmpty()) {
                segments.removeLast();
            }
            continue;
        }
        segments.append(segment.toString());
    }
    return segments.join(u'/');
}

QStringList numberedMembers(const QStringList& names, QStringView prefix, QStringView suffix)
{
    // membersLike's order, keeping only the names whose middle is a number of up to 18 digits.
    QStringList ordered = membersLike(names, prefix, suffix);
    // membersLike has checked the lengths, so the same cut is valid here and the middle is not
    // empty. With digits alone in the middle the stems are empty, which makes the order purely
    // numeric.
    ordered.removeIf([&](const QString& name) {
        const QStringView middle = QStringView(name).sliced(prefix.size(), name.size() - prefix.size() - suffix.size());
        return middle.size() > 18
               || !std::all_of(middle.begin(), middle.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    });
    return ordered;
}

// The plain ZIP code is taken too, because content known just as a ZIP may still be a document;
// extractText finds out for itself.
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
    // The sink and the archive are declared before the extraction that uses them, so they are
    // destroyed after it.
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
    // Already returned above; listed so that the switch names each kind.
    case Kind::None:
        break;
    }
    return extraction.outcome();
}

// Codes other than the plain ZIP one come back unchanged without touching the device. An archive
// that cannot be opened, or is no known document, keeps the ZIP code.
int refineCode(QIODevice& in, int formatCode)
{
    if (formatCode != code::kZip) {
        return formatCode;
    }
    const qint64 start = in.pos();
    int refined = formatCode;
    {
        // The inner block ends the archive reader before the position is put back, so nothing it
        // does can move the device afterwards.
        ZipArchive zip(in);
        if (zip.open()) {
            refined = codeOfKind(detectKind(zip), formatCode);
        }
    }
    // Goes back to where the device stood on entry, which need not be 0.
    in.seek(start);
    return refined;
}

}  // namespace vlt::extract::zipxml
