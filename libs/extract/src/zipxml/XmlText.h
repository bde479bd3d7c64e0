#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>

#include <pugixml.hpp>

#include "vlt/extract/TextSink.h"

// Text out of the XML parts of ZIP-and-XML documents. Every walker here is iterative, so the
// depth of a hostile document costs memory for its nodes only, never stack.
namespace vlt::extract::zipxml {

// Collects text for a TextSink: buffers it, puts the separators between paragraphs and cells,
// and can repeat a stretch of text (spreadsheet cells that stand for several).
class TextOut
{
public:
    explicit TextOut(TextSink& sink)
        : m_sink(sink)
    {}

    void text(const char* utf8);
    void text(QStringView text);
    void tab();
    void lineBreak();
    // Ends a line unless the text is already at the start of one.
    void endLine();

    // A space before the next text on the same line (paragraphs inside one table cell).
    void softSpace() { m_pendingSpace = true; }

    // While held, the buffer is not flushed, so mark(), textSince() and truncate() stay valid.
    void hold() { ++m_holds; }

    void release();

    [[nodiscard]] qsizetype mark() const { return m_buffer.size(); }

    [[nodiscard]] QStringView textSince(qsizetype mark) const { return QStringView(m_buffer).sliced(mark); }

    void truncate(qsizetype mark);

    // Writes the buffer out; false on a write error.
    bool flush();

    // True once nothing more can be written: the cap was reached or writing failed.
    [[nodiscard]] bool stopped() const { return m_failed || m_sink.capped() || m_heldOverflow; }

    [[nodiscard]] bool failed() const { return m_failed; }

    [[nodiscard]] bool capped() const { return m_sink.capped() || m_heldOverflow; }

    // True once any non-blank text was produced.
    [[nodiscard]] bool anyText() const { return m_anyText; }

private:
    void appended();

    TextSink& m_sink;
    QString m_buffer;
    int m_holds = 0;
    bool m_pendingSpace = false;
    bool m_failed = false;
    bool m_heldOverflow = false;
    bool m_anyText = false;
    QChar m_flushedLast = u'\0';  // last character written out; NUL at the very start
};

// How a parse ended.
enum class XmlStatus
{
    Complete,
    Partial,      // not well-formed: the tree holds what came before the error
    OutOfBudget,  // the tree grew past the memory budget and was cut there
};

// Parses `bytes` in place (they must outlive `doc`). Nothing external is ever fetched or expanded:
// no DTD processing, entity references other than the predefined and numeric ones stay as text.
XmlStatus loadXml(pugi::xml_document& doc, QByteArray& bytes);

// Bytes all parsed trees together may take; a tree that would grow past it is cut.
void setXmlMemoryBudget(qint64 bytes);

// The XML vocabularies whose text we read.
enum class Dialect
{
    Word,     // word processing body, headers, footers, notes, comments
    Drawing,  // slides and notes slides
    Hwpx,     // HWPX sections
    Odf,      // ODF content, and the master pages of styles
    Chart,    // chart parts: titles, labels, and the cached category and series values
    // A workbook's chart parts: as Chart without the caches, which copy cells of the sheets.
    SheetChart,
};

// Writes the text of the tree below `root` in reading order.
void writeFlowText(pugi::xml_node root, Dialect dialect, TextOut& out);

// The element with this local name nearest the top of the tree under `root` (breadth first).
pugi::xml_node findElement(pugi::xml_node root, const char* localName);

// The local part of an element name ("w:p" -> "p").
const char* localName(pugi::xml_node node);

// True when the tree under `root` holds an element with this local name.
bool hasElement(pugi::xml_node root, const char* localName);

// The shared strings of a workbook, in index order, as UTF-8.
std::vector<std::string> readSharedStrings(pugi::xml_node root);

// Writes a worksheet: cell values tab-separated, rows on lines.
void writeSheetText(pugi::xml_node root, const std::vector<std::string>& shared, TextOut& out);

// Workbook sheets in book order as relationship ids.
std::vector<std::string> sheetRelationIds(pugi::xml_node workbook);

// Relationship id -> target of a relationships part.
std::vector<std::pair<std::string, std::string>> relationTargets(pugi::xml_node relationships);

// One relationship of a relationships part.
struct Relation
{
    std::string id;
    std::string type;
    std::string target;
    bool external = false;  // the target lies outside the package
};

// The relationships of a relationships part, in the order they are listed.
std::vector<Relation> relations(pugi::xml_node relationships);

// Answers, for a legacy cell comment (its unique id, empty when it has none, and its cell), whether
// its text was written already as a threaded comment.
using CommentFilter = std::function<bool(const char* uid, const char* ref)>;
// Told each threaded comment written (its id and its cell); one without text is not written.
using CommentSeen = std::function<void(const char* id, const char* ref)>;

// Writes the cell comments of a legacy comments part, one a line, skipping those `written` names.
void writeCellComments(pugi::xml_node root, const CommentFilter& written, TextOut& out);

// Writes the threaded comments and replies of a threaded comments part, one a line.
void writeThreadedComments(pugi::xml_node root, const CommentSeen& seen, TextOut& out);

}  // namespace vlt::extract::zipxml
