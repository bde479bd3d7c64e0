/*
 * Turns the XML parts of zipped office documents into plain text. `loadXml` parses a part in place
 * under a memory budget; the readers then find elements by local name, whatever prefix the file
 * uses. For flowing text a `FlowWalker` gives each element a `Role` for the dialect and drives
 * `TextOut`, while sheets, shared strings, comments and relationships have loops of their own.
 * `TextOut` collects characters, settles separators and flushes to the sink, but keeps its buffer
 * while a hold is open, since marks are offsets into it.
 */
#include "XmlText.h"

#include <algorithm>
#include <cstring>

namespace vlt::extract::zipxml {
namespace {

constexpr qsizetype kFlushChars = qsizetype{32} * 1024;
// Held text (one spreadsheet row with its repeats) larger than this stops the walk.
constexpr qsizetype kMaxHeldChars = qsizetype{8} * 1024 * 1024;
// A cell or row that stands for several is written at most this many times; empty ones once.
constexpr int kMaxRepeats = 32;
// "text:s" asks for this many spaces at most.
constexpr int kMaxSpaces = 64;

// What the parsed tree costs, per node and per attribute, as an upper bound: every '<' opens at
// most one element and one text node, every '=' at most one attribute.
constexpr qint64 kNodeCost = qint64{2} * 64;
constexpr qint64 kAttributeCost = 48;

// Shared by all calls of `loadXml` and read without a lock, so change it only while no part is
// being parsed. 384 MiB allows 3,145,728 '<' characters at 128 bytes each.
qint64 g_xmlBudget = 384LL * 1024 * 1024;

bool isBlank(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

bool isName(const char* name, const char* wanted)
{
    return std::strcmp(name, wanted) == 0;
}

// Moves to the next node in document order below `root`, calling `leave` for each element closed
// on the way; a null node once the walk is done.
template <class Leave> pugi::xml_node nextNode(pugi::xml_node node, pugi::xml_node root, bool descend, Leave&& leave)
{
    // A caller that passes `descend` as false skips the subtree, yet the element is still left, so
    // enter and leave stay paired.
    if (descend && node.first_child()) {
        return node.first_child();
    }
    if (node.type() == pugi::node_element) {
        leave(node);
    }
    // Climbs until an ancestor has a next sibling. `root` itself is not left, and reaching it ends
    // the walk without touching its siblings.
    while (node != root && !node.next_sibling()) {
        node = node.parent();
        if (node == root || !node) {
            return {};
        }
        leave(node);
    }
    return node == root ? pugi::xml_node() : node.next_sibling();
}

void appendText(pugi::xml_node element, std::string& into)
{
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            into += child.value();
        }
    }
}

// Looks at direct children only and gives a null node when none matches or `parent` is null, so
// calls can be chained without checks.
pugi::xml_node childElement(pugi::xml_node parent, const char* name)
{
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && isName(localName(child), name)) {
            return child;
        }
    }
    return {};
}

// The text of a spreadsheet string item: plain "t" or runs of "r/t". Phonetic runs ("rPh") repeat
// the reading of the text, not the text.
void appendRichText(pugi::xml_node item, std::string& into)
{
    for (pugi::xml_node part = item.first_child(); part; part = part.next_sibling()) {
        if (isName(localName(part), "t")) {
            appendText(part, into);
        } else if (isName(localName(part), "r")) {
            // Runs are joined without a separator: "12" and "34" in two runs are the single text
            // "1234".
            appendText(childElement(part, "t"), into);
        }
    }
}

// Compares the name after the prefix, so "office:value" answers to "value" but "office:value-type"
// does not. The first match wins; null means absent, which differs from an empty value.
const char* attributeByLocalName(pugi::xml_node node, const char* name)
{
    for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute()) {
        const char* full = attribute.name();
        const char* colon = std::strchr(full, ':');
        if (isName(colon != nullptr ? colon + 1 : full, name)) {
            return attribute.value();
        }
    }
    return nullptr;
}

// A missing or unreadable count gives 1, since `strtoll` returns 0 for the latter and the clamp
// lifts it; "3" gives 3 and "1048576" gives 32.
int repeatCount(pugi::xml_node node, const char* name)
{
    const char* value = attributeByLocalName(node, name);
    if (value == nullptr) {
        return 1;
    }
    const long long count = std::strtoll(value, nullptr, 10);
    return static_cast<int>(std::clamp<long long>(count, 1, kMaxRepeats));
}

// True for markup-compatibility alternatives that repeat content already read: the fallback, and
// every choice after the first (a reader takes one of them; all hold the same text).
bool isAlternative(pugi::xml_node node, const char* name)
{
    if (isName(name, "Fallback")) {
        return true;
    }
    if (!isName(name, "Choice")) {
        return false;
    }
    // Steps over the whitespace nodes that `loadXml` keeps, to reach the element before this one.
    pugi::xml_node before = node.previous_sibling();
    while (before && before.type() != pugi::node_element) {
        before = before.previous_sibling();
    }
    return before && isName(localName(before), "Choice");
}

// What an element means to the walk, whatever its dialect calls it. `Skip` leaves out the whole
// subtree, while `Other` writes nothing itself but its children are still visited. The role is
// worked out again when the element is left, so it must come out the same for the roles that keep
// counters or frames.
enum class Role
{
    Other,
    Para,
    Cell,
    Row,
    Text,
    Tab,
    Break,
    Spaces,
    Skip,
};

Role wordRole(const char* name, const char* parent)
{
    if (isName(name, "p")) {
        return Role::Para;
    }
    if (isName(name, "t") || isName(name, "delText")) {
        return Role::Text;
    }
    if (isName(name, "tc")) {
        return Role::Cell;
    }
    if (isName(name, "tr")) {
        return Role::Row;
    }
    // Tab stops and section breaks share these names outside a run.
    if (isName(parent, "r") && isName(name, "tab")) {
        return Role::Tab;
    }
    if (isName(parent, "r") && (isName(name, "br") || isName(name, "cr"))) {
        return Role::Break;
    }
    return Role::Other;
}

Role drawingRole(const char* name, const char* parent)
{
    if (isName(name, "p")) {
        return Role::Para;
    }
    if (isName(name, "t")) {
        return Role::Text;
    }
    if (isName(name, "tc")) {
        return Role::Cell;
    }
    if (isName(name, "tr")) {
        return Role::Row;
    }
    if (isName(name, "br")) {
        return Role::Break;
    }
    // A comment's own line: legacy comments keep their text in "p:text", modern ones in paragraphs.
    if (isName(name, "cm")) {
        return Role::Para;
    }
    return isName(name, "text") && isName(parent, "cm") ? Role::Text : Role::Other;
}

bool endsWith(const char* name, const char* tail)
{
    const std::size_t length = std::strlen(name);
    const std::size_t tailLength = std::strlen(tail);
    return length >= tailLength && std::strcmp(name + length - tailLength, tail) == 0;
}

// A cache with the points 1, 2 and 3 comes out as "1\t2\t3": the cache is the row, each "pt" a
// cell and each "v" the text. Other elements, such as the "f" of a cell reference, write nothing.
Role chartRole(const char* name)
{
    if (isName(name, "p")) {
        return Role::Para;
    }
    // "a:t" in rich text, "c:v" in caches and literal titles.
    if (isName(name, "t") || isName(name, "v")) {
        return Role::Text;
    }
    // Why: a literal series name ("c:tx/c:v") has no paragraph of its own to end its line.
    if (isName(name, "tx")) {
        return Role::Para;
    }
    if (isName(name, "pt")) {
        return Role::Cell;
    }
    // Each cache, literal list or category level is one line of tab-separated points.
    if (endsWith(name, "Cache") || endsWith(name, "Lit") || isName(name, "lvl")) {
        return Role::Row;
    }
    return Role::Other;
}

Role hwpxRole(const char* name, const char* parent)
{
    if (isName(name, "p")) {
        return Role::Para;
    }
    if (isName(name, "t")) {
        return Role::Text;
    }
    if (isName(name, "tc")) {
        return Role::Cell;
    }
    if (isName(name, "tr")) {
        return Role::Row;
    }
    if (isName(parent, "t") && isName(name, "tab")) {
        return Role::Tab;
    }
    return isName(name, "lineBreak") ? Role::Break : Role::Other;
}

Role odfRole(const char* name, bool inParagraph)
{
    if (isName(name, "p") || isName(name, "h")) {
        return Role::Para;
    }
    if (isName(name, "table-cell") || isName(name, "covered-table-cell")) {
        return Role::Cell;
    }
    if (isName(name, "table-row")) {
        return Role::Row;
    }
    // The names below stand for characters only within a paragraph. `inParagraph` comes from the
    // walker's counter, so it also holds inside nested spans.
    if (!inParagraph) {
        return Role::Other;
    }
    if (isName(name, "tab")) {
        return Role::Tab;
    }
    if (isName(name, "line-break")) {
        return Role::Break;
    }
    return isName(name, "s") ? Role::Spaces : Role::Other;
}

// The walk over one tree: paragraphs end lines, cells are tab-separated, rows end lines. For ODF,
// cells and rows may stand for several and a numeric cell may carry its value in an attribute.
class FlowWalker
{
public:
    FlowWalker(Dialect dialect, TextOut& out)
        : m_dialect(dialect)
        , m_odf(dialect == Dialect::Odf)
        , m_out(out)
    {}

    // A walk that stops early leaves rows and cells open; their holds are given back here, or
    // `out` would go on holding text for its later users.
    ~FlowWalker()
    {
        for (int i = 0; i < m_holds; ++i) {
            m_out.release();
        }
    }

    FlowWalker(const FlowWalker&) = delete;
    FlowWalker& operator=(const FlowWalker&) = delete;

    // Moves by `nextNode` in a loop, not by recursion, so deep nesting does not use up the call
    // stack. `root` is neither entered nor left.
    void walk(pugi::xml_node root)
    {
        const auto leave = [this](pugi::xml_node element) {
            this->leave(element);
        };
        pugi::xml_node node = root.first_child();
        while (node && !m_out.stopped()) {
            bool descend = false;
            switch (node.type()) {
            case pugi::node_element:
                descend = enter(node);
                break;
            case pugi::node_pcdata:
            case pugi::node_cdata:
                text(node);
                break;
            default:
                break;
            }
            node = nextNode(node, root, descend, leave);
        }
    }

private:
    // State of one open row or cell. The marks stay valid only while nothing is flushed, which is
    // why ODF rows and cells take a hold.
    struct Frame
    {
        qsizetype mark = 0;         // where this row or cell starts (with its separator)
        qsizetype contentMark = 0;  // where the cell's own text starts
        int repeat = 1;
        int cells = 0;
        const char* value = nullptr;  // a cell's value attribute
    };

    Role role(pugi::xml_node node) const
    {
        const char* name = localName(node);
        if (m_dialect != Dialect::Odf && m_dialect != Dialect::Hwpx && isAlternative(node, name)) {
            return Role::Skip;
        }
        switch (m_dialect) {
        case Dialect::Word:
            return wordRole(name, localName(node.parent()));
        case Dialect::Drawing:
            return drawingRole(name, localName(node.parent()));
        case Dialect::Chart:
            return chartRole(name);
        // Charts in a sheet leave out the cached points, which are copies of cell values, and keep
        // titles and literal lists.
        case Dialect::SheetChart:
            // "cx:chartData" is the newer charts' cache.
            return endsWith(name, "Cache") || isName(name, "chartData") ? Role::Skip : chartRole(name);
        case Dialect::Hwpx:
            return hwpxRole(name, localName(node.parent()));
        case Dialect::Odf:
            return odfRole(name, m_paragraphs > 0);
        }
        return Role::Other;
    }

    // A paragraph or table that opens inside another paragraph (a text box, a table in a run) must
    // not run into the text before it: digits on both sides would read as one number.
    void startBlock()
    {
        // Inside a cell a line end would tear the table row apart, so only a space is asked for.
        if (m_cells.empty()) {
            m_out.endLine();
        } else {
            m_out.softSpace();
        }
    }

    void hold()
    {
        m_out.hold();
        ++m_holds;
    }

    void release()
    {
        m_out.release();
        --m_holds;
    }

    bool enter(pugi::xml_node node)
    {
        switch (role(node)) {
        case Role::Skip:
            return false;
        case Role::Para:
            startBlock();
            ++m_paragraphs;
            break;
        case Role::Row:
            // The order matters: `startBlock` may end the previous line, which must not belong to
            // this row, and the hold comes before the mark, so that no flush can make the offset
            // stale.
            startBlock();
            if (m_odf) {
                hold();
            }
            m_rows.push_back(Frame{m_out.mark(), 0, m_odf ? repeatCount(node, "number-rows-repeated") : 1, 0, nullptr});
            break;
        case Role::Cell: {
            if (m_odf) {
                hold();
            }
            Frame cell{m_out.mark(), 0, 1, 0, nullptr};
            // The first cell of a row gets no tab, so three cells give "a\tb\tc"; a cell outside
            // any row gets none at all.
            if (!m_rows.empty() && m_rows.back().cells++ > 0) {
                m_out.tab();
            }
            cell.contentMark = m_out.mark();
            if (m_odf) {
                cell.repeat = repeatCount(node, "number-columns-repeated");
                cell.value = attributeByLocalName(node, "value");
                if (cell.value == nullptr) {
                    cell.value = attributeByLocalName(node, "date-value");
                }
            }
            m_cells.push_back(cell);
            break;
        }
        case Role::Text:
            ++m_textHolders;
            break;
        case Role::Tab:
            m_out.tab();
            break;
        case Role::Break:
            m_out.lineBreak();
            break;
        case Role::Spaces: {
            const char* count = attributeByLocalName(node, "c");
            // No count means one space; a count of "3" gives three and "1000" is cut to 64.
            const long long n = count != nullptr ? std::strtoll(count, nullptr, 10) : 1;
            m_out.text(QString(static_cast<qsizetype>(std::clamp<long long>(n, 1, kMaxSpaces)), u' '));
            break;
        }
        case Role::Other:
            break;
        }
        return true;
    }

    void leave(pugi::xml_node node)
    {
        switch (role(node)) {
        case Role::Para:
            --m_paragraphs;
            if (m_cells.empty()) {
                m_out.endLine();
            } else {
                m_out.softSpace();
            }
            break;
        case Role::Text:
            --m_textHolders;
            break;
        case Role::Cell:
            if (!m_cells.empty()) {
                leaveCell();
            }
            break;
        case Role::Row:
            if (!m_rows.empty()) {
                leaveRow();
            }
            break;
        default:
            break;
        }
    }

    void leaveCell()
    {
        const Frame cell = m_cells.back();
        m_cells.pop_back();
        if (!m_odf) {
            return;
        }
        // The attribute is used only when the cell shows nothing: value 42 with no paragraph
        // writes "42", while a shown "42.00" stays as it is.
        if (isBlank(m_out.textSince(cell.contentMark)) && cell.value != nullptr) {
            m_out.text(cell.value);
        }
        const QStringView content = m_out.textSince(cell.contentMark);
        if (cell.repeat > 1 && !isBlank(content)) {
            // Copied because the view points into the buffer that the loop appends to. The loop
            // starts at 1, as the first cell is already there: "5" with a repeat of 3 becomes
            // "5\t5\t5".
            const QString copy = content.toString();
            for (int i = 1; i < cell.repeat && !m_out.stopped(); ++i) {
                m_out.tab();
                m_out.text(copy);
            }
        }
        release();
    }

    void leaveRow()
    {
        const Frame row = m_rows.back();
        m_rows.pop_back();
        if (!m_odf) {
            m_out.endLine();
            return;
        }
        const QStringView content = m_out.textSince(row.mark);
        if (isBlank(content)) {
            // Why: sheets end in rows repeated a million times over with nothing in them.
            m_out.truncate(row.mark);
        } else {
            const QString copy = content.toString();
            // Each copy goes on a line of its own: "a\tb" with a repeat of 2 gives two such lines.
            // The `endLine` after the loop closes the last one.
            for (int i = 1; i < row.repeat && !m_out.stopped(); ++i) {
                m_out.endLine();
                m_out.text(copy);
            }
            m_out.endLine();
        }
        // Comes last, because the release may flush and `row.mark` would then point at nothing.
        release();
    }

    void text(pugi::xml_node node)
    {
        const pugi::xml_node parent = node.parent();
        bool counted = false;
        // ODF puts text anywhere below a paragraph, such as in spans. The other dialects name the
        // element that holds it, so the whitespace nodes between elements are not taken for
        // content.
        if (m_odf) {
            counted = m_paragraphs > 0;
        } else if (parent.type() == pugi::node_element) {
            counted = m_textHolders > 0 && role(parent) == Role::Text;
            // Chart extensions put a point's value straight into "cx:pt".
            counted = counted
                      || ((m_dialect == Dialect::Chart || m_dialect == Dialect::SheetChart)
                          && isName(localName(parent), "pt") && !isBlank(QString::fromUtf8(node.value())));
        }
        if (counted) {
            m_out.text(node.value());
        }
    }

    Dialect m_dialect;
    bool m_odf;
    TextOut& m_out;
    int m_paragraphs = 0;
    int m_textHolders = 0;
    int m_holds = 0;
    std::vector<Frame> m_rows;
    std::vector<Frame> m_cells;
};

}  // namespace

void TextOut::text(const char* utf8)
{
    if (utf8 == nullptr || *utf8 == '\0' || stopped()) {
        return;
    }
    text(QString::fromUtf8(utf8));
}

void TextOut::text(QStringView text)
{
    if (text.isEmpty() || stopped()) {
        return;
    }
    // A soft space is written only when more text follows and only if it would part two pieces:
    // "12" and "34" become "12 34", while nothing is added after a tab, a line end or at the very
    // start.
    if (m_pendingSpace) {
        m_pendingSpace = false;
        const QChar last = m_buffer.isEmpty() ? m_flushedLast : m_buffer.back();
        if (last != u'\n' && last != u'\t' && last != u'\0') {
            m_buffer += u' ';
        }
    }
    m_buffer.append(text);
    if (!m_anyText && !isBlank(text)) {
        m_anyText = true;
    }
    appended();
}

void TextOut::tab()
{
    m_pendingSpace = false;
    m_buffer += u'\t';
    appended();
}

// Unlike `endLine` this writes a break even at the start of a line, so two in a row leave a blank
// line.
void TextOut::lineBreak()
{
    m_pendingSpace = false;
    m_buffer += u"\r\n";
    appended();
}

// Repeated calls end a line once, so nested paragraphs, rows and tables can each ask for it
// without leaving blank lines; at the very start it writes nothing.
void TextOut::endLine()
{
    m_pendingSpace = false;
    const QChar last = m_buffer.isEmpty() ? m_flushedLast : m_buffer.back();
    if (last == u'\n' || last == u'\0') {
        return;
    }
    m_buffer += u"\r\n";
    appended();
}

// Only the outermost release flushes, as an ODF row holds around its cells. A release without a
// hold does nothing.
void TextOut::release()
{
    if (m_holds > 0 && --m_holds == 0 && m_buffer.size() >= kFlushChars) {
        flush();
    }
}

void TextOut::truncate(qsizetype mark)
{
    if (mark >= 0 && mark < m_buffer.size()) {
        m_buffer.truncate(mark);
    }
}

void TextOut::appended()
{
    if (m_holds == 0) {
        if (m_buffer.size() >= kFlushChars) {
            flush();
        }
    } else if (m_buffer.size() > kMaxHeldChars) {
        // Nothing is written out under a hold, so growth is noticed here: 8,388,608 characters are
        // 16 MiB.
        m_heldOverflow = true;
    }
}

bool TextOut::flush()
{
    if (m_buffer.isEmpty() || m_failed) {
        return !m_failed;
    }
    m_flushedLast = m_buffer.back();
    if (!m_sink.write(m_buffer)) {
        // Stays set: later calls write nothing more and return false. The buffer is cleared even
        // so, which drops the text that failed.
        m_failed = true;
    }
    m_buffer.clear();
    return !m_failed;
}

void setXmlMemoryBudget(qint64 bytes)
{
    g_xmlBudget = bytes;
}

// The parse works inside `bytes` and the tree can point into it, so the array must stay alive and
// unchanged for as long as `doc` is used. After a parse error `doc` still holds what was read up
// to that point.
XmlStatus loadXml(pugi::xml_document& doc, QByteArray& bytes)
{
    // Why: a parsed tree costs several times its text; cut the text where the tree would outgrow
    // the budget, so a hostile part cannot exhaust memory.
    qint64 cost = 0;
    qsizetype usable = bytes.size();
    const char* data = bytes.constData();
    // Every such byte is counted, even an '=' in plain text, so the estimate errs on the high
    // side. An opening tag with one attribute adds 128 + 48 = 176.
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (data[i] == '<') {
            cost += kNodeCost;
        } else if (data[i] == '=') {
            cost += kAttributeCost;
        } else {
            continue;
        }
        if (cost > g_xmlBudget) {
            usable = i;
            break;
        }
    }
    // `parse_ws_pcdata` keeps nodes of pure whitespace, so a run that holds just a space is not
    // lost; the readers have to step over such nodes between elements.
    const unsigned options = pugi::parse_escapes | pugi::parse_eol | pugi::parse_ws_pcdata | pugi::parse_cdata;
    const pugi::xml_parse_result result =
        doc.load_buffer_inplace(bytes.data(), static_cast<std::size_t>(usable), options, pugi::encoding_auto);
    // Tested before the parse result, because cut text normally ends in a parse error that would
    // read as Partial.
    if (usable < bytes.size()) {
        return XmlStatus::OutOfBudget;
    }
    if (result.status == pugi::status_out_of_memory) {
        return XmlStatus::OutOfBudget;
    }
    return result ? XmlStatus::Complete : XmlStatus::Partial;
}

// "w:p" gives "p". The pointer leads into the node's own name and lives no longer than the
// document does.
const char* localName(pugi::xml_node node)
{
    const char* name = node.name();
    const char* colon = std::strchr(name, ':');
    return colon != nullptr ? colon + 1 : name;
}

// Searches in document order below `root`, which is not tested itself. The null node for no match
// has no children, so the callers' loops simply do not run.
pugi::xml_node findElement(pugi::xml_node root, const char* name)
{
    pugi::xml_node found;
    const auto noLeave = [](pugi::xml_node) {
    };
    pugi::xml_node node = root.first_child();
    while (node) {
        if (node.type() == pugi::node_element && isName(localName(node), name)) {
            return node;
        }
        node = nextNode(node, root, true, noLeave);
    }
    return found;
}

bool hasElement(pugi::xml_node root, const char* name)
{
    return !findElement(root, name).empty();
}

void writeFlowText(pugi::xml_node root, Dialect dialect, TextOut& out)
{
    FlowWalker walker(dialect, out);
    walker.walk(root);
}

std::vector<std::string> readSharedStrings(pugi::xml_node root)
{
    std::vector<std::string> strings;
    const pugi::xml_node table = findElement(root, "sst");
    for (pugi::xml_node item = table.first_child(); item; item = item.next_sibling()) {
        if (item.type() != pugi::node_element || !isName(localName(item), "si")) {
            continue;
        }
        std::string text;
        appendRichText(item, text);
        // Pushed even when empty: cells refer to strings by position, and a gap would shift every
        // later one.
        strings.push_back(std::move(text));
    }
    return strings;
}

void writeSheetText(pugi::xml_node root, const std::vector<std::string>& shared, TextOut& out)
{
    const pugi::xml_node data = findElement(root, "sheetData");
    std::string value;
    for (pugi::xml_node row = data.first_child(); row && !out.stopped(); row = row.next_sibling()) {
        if (row.type() != pugi::node_element || !isName(localName(row), "row")) {
            continue;
        }
        int cells = 0;
        for (pugi::xml_node cell = row.first_child(); cell; cell = cell.next_sibling()) {
            if (cell.type() != pugi::node_element || !isName(localName(cell), "c")) {
                continue;
            }
            value.clear();
            const char* type = cell.attribute("t").value();
            if (isName(type, "inlineStr")) {
                appendRichText(childElement(cell, "is"), value);
            } else {
                // Numbers stay as written: "9001011234567", never "9.00101E+12".
                appendText(childElement(cell, "v"), value);
                if (isName(type, "s")) {
                    char* end = nullptr;
                    // The whole value must be a number below the table's size: with 5 strings "3"
                    // takes the fourth, while "3x", "5" and "-1" give an empty cell, the last
                    // because it wraps to a huge number.
                    const unsigned long long index = std::strtoull(value.c_str(), &end, 10);
                    const bool valid = !value.empty() && end != nullptr && *end == '\0' && index < shared.size();
                    value = valid ? shared[index] : std::string();
                }
            }
            // Empty cells are left out together with their tab, so with B1 empty the values of A1
            // and C1 have a single tab between them.
            if (value.empty()) {
                continue;
            }
            if (cells++ > 0) {
                out.tab();
            }
            out.text(value.c_str());
        }
        if (cells > 0) {
            out.endLine();
        }
    }
}

// The ids come in the order the workbook lists its sheets. "r:id" matches by its local name;
// "sheetId" does not.
std::vector<std::string> sheetRelationIds(pugi::xml_node workbook)
{
    std::vector<std::string> ids;
    const pugi::xml_node sheets = findElement(workbook, "sheets");
    for (pugi::xml_node sheet = sheets.first_child(); sheet; sheet = sheet.next_sibling()) {
        if (sheet.type() != pugi::node_element || !isName(localName(sheet), "sheet")) {
            continue;
        }
        if (const char* id = attributeByLocalName(sheet, "id")) {
            ids.emplace_back(id);
        }
    }
    return ids;
}

std::vector<std::pair<std::string, std::string>> relationTargets(pugi::xml_node relationships)
{
    std::vector<std::pair<std::string, std::string>> targets;
    const pugi::xml_node list = findElement(relationships, "Relationships");
    for (pugi::xml_node item = list.first_child(); item; item = item.next_sibling()) {
        if (item.type() == pugi::node_element && isName(localName(item), "Relationship")) {
            targets.emplace_back(item.attribute("Id").value(), item.attribute("Target").value());
        }
    }
    return targets;
}

// Only the exact mode "External" sets the last field, so a missing mode leaves it false; other
// missing attributes give empty strings.
std::vector<Relation> relations(pugi::xml_node relationships)
{
    std::vector<Relation> found;
    const pugi::xml_node list = findElement(relationships, "Relationships");
    for (pugi::xml_node item = list.first_child(); item; item = item.next_sibling()) {
        if (item.type() == pugi::node_element && isName(localName(item), "Relationship")) {
            found.push_back(Relation{item.attribute("Id").value(),
                                     item.attribute("Type").value(),
                                     item.attribute("Target").value(),
                                     isName(item.attribute("TargetMode").value(), "External")});
        }
    }
    return found;
}

// `written` returns true for a comment to leave out, and gets an empty id when there is none. If
// it relies on what `writeThreadedComments` reported, the threaded comments have to be written
// first.
void writeCellComments(pugi::xml_node root, const CommentFilter& written, TextOut& out)
{
    const pugi::xml_node list = findElement(root, "commentList");
    std::string text;
    for (pugi::xml_node comment = list.first_child(); comment && !out.stopped(); comment = comment.next_sibling()) {
        if (comment.type() != pugi::node_element || !isName(localName(comment), "comment")) {
            continue;
        }
        const char* uid = attributeByLocalName(comment, "uid");
        if (written && written(uid != nullptr ? uid : "", comment.attribute("ref").value())) {
            continue;
        }
        text.clear();
        appendRichText(childElement(comment, "text"), text);
        out.text(text.c_str());
        out.endLine();
    }
}

// `seen` hears of a comment only after its text was passed to `out`, so an empty one is not
// reported and a filter built on the reports does not suppress its cell comment.
void writeThreadedComments(pugi::xml_node root, const CommentSeen& seen, TextOut& out)
{
    const pugi::xml_node list = findElement(root, "ThreadedComments");
    std::string text;
    for (pugi::xml_node comment = list.first_child(); comment && !out.stopped(); comment = comment.next_sibling()) {
        if (comment.type() != pugi::node_element || !isName(localName(comment), "threadedComment")) {
            continue;
        }
        text.clear();
        appendText(childElement(comment, "text"), text);
        if (text.empty()) {
            continue;
        }
        out.text(text.c_str());
        out.endLine();
        if (seen) {
            seen(comment.attribute("id").value(), comment.attribute("ref").value());
        }
    }
}

}  // namespace vlt::extract::zipxml
