#include "Biff8Text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include <QStringDecoder>

#include "vlt/core/AnsiCodec.h"

namespace vlt::extract::ole::biff8 {
namespace {

enum Record : quint16
{
    kFormula = 0x0006,
    kEof = 0x000A,
    kNote = 0x001C,
    kFilePass = 0x002F,
    kContinue = 0x003C,
    kCodePage = 0x0042,
    kMulRk = 0x00BD,
    kSst = 0x00FC,
    kRString = 0x00D6,
    kLabelSst = 0x00FD,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kString = 0x0207,
    kRk = 0x027E,
    kTxo = 0x01B6,
    kBof = 0x0809,
};

constexpr quint16 kBiff8 = 0x0600;
constexpr quint16 kBiff5 = 0x0500;          // Excel 5.0 and 95
constexpr quint16 kNoteContinues = 0xFFFF;  // the row of a NOTE record that goes on with the last one's text

// Reads across a record and the CONTINUE records after it. Character runs that cross into the
// next record restart with their own option byte there, so wide and narrow may change midway.
class ContinuedReader
{
public:
    explicit ContinuedReader(std::vector<QByteArrayView> segments)
        : m_segments(std::move(segments))
    {}

    bool skip(qint64 count)
    {
        while (count > 0) {
            if (!nextSegmentIfDone()) {
                return false;
            }
            const qint64 step = std::min<qint64>(count, current().size() - m_at);
            m_at += static_cast<qsizetype>(step);
            count -= step;
        }
        return true;
    }

    std::optional<quint32> read(int bytes)
    {
        std::array<char, 4> raw{};
        for (int i = 0; i < bytes; ++i) {
            if (!nextSegmentIfDone()) {
                return std::nullopt;
            }
            raw[static_cast<size_t>(i)] = current()[m_at++];
        }
        return le32(QByteArrayView(raw.data(), 4), 0);
    }

    // `count` characters, narrow (Latin-1) or wide (UTF-16LE) as `wide` says to begin with.
    bool chars(quint32 count, bool wide, QString* out)
    {
        out->reserve(static_cast<qsizetype>(count));
        while (count > 0) {
            if (m_at >= current().size()) {
                if (m_segment + 1 >= m_segments.size() || m_segments[m_segment + 1].isEmpty()) {
                    return false;
                }
                ++m_segment;
                m_at = 0;
                wide = (static_cast<quint8>(current()[m_at++]) & 0x01) != 0;
            }
            const qsizetype unit = wide ? 2 : 1;
            const auto available = static_cast<quint32>((current().size() - m_at) / unit);
            const quint32 take = std::min(count, available);
            if (take == 0) {
                return false;  // half a wide character before a segment end
            }
            const QByteArrayView run = current().sliced(m_at, static_cast<qsizetype>(take) * unit);
            out->append(wide ? fromUtf16Le(run) : QString::fromLatin1(run));
            m_at += run.size();
            count -= take;
        }
        return true;
    }

private:
    [[nodiscard]] QByteArrayView current() const { return m_segments[m_segment]; }

    bool nextSegmentIfDone()
    {
        while (m_at >= current().size()) {
            if (m_segment + 1 >= m_segments.size()) {
                return false;
            }
            ++m_segment;
            m_at = 0;
        }
        return true;
    }

    std::vector<QByteArrayView> m_segments;
    size_t m_segment = 0;
    qsizetype m_at = 0;
};

// One XLUnicodeRichExtendedString (with a 16-bit count), its formatting runs and phonetic
// data skipped.
std::optional<QString> readRichString(ContinuedReader& reader)
{
    const auto count = reader.read(2);
    const auto flags = reader.read(1);
    if (!count || !flags) {
        return std::nullopt;
    }
    quint32 runs = 0;
    quint32 phonetic = 0;
    if ((*flags & 0x08) != 0) {
        const auto value = reader.read(2);
        if (!value) {
            return std::nullopt;
        }
        runs = *value;
    }
    if ((*flags & 0x04) != 0) {
        const auto value = reader.read(4);
        if (!value) {
            return std::nullopt;
        }
        phonetic = *value;
    }
    QString text;
    if (!reader.chars(*count, (*flags & 0x01) != 0, &text) || !reader.skip(4LL * runs) || !reader.skip(phonetic)) {
        return std::nullopt;
    }
    return text;
}

struct RecordView
{
    quint16 type = 0;
    QByteArrayView data;
    qsizetype next = 0;  // offset of the record after this one
};

// The record at `at`; nothing at the end of the stream or when the record runs past it.
std::optional<RecordView> recordAt(QByteArrayView stream, qsizetype at)
{
    if (!fits(stream, at, 4)) {
        return std::nullopt;
    }
    const quint16 length = le16(stream, at + 2);
    if (!fits(stream, at + 4, length)) {
        return std::nullopt;
    }
    return RecordView{le16(stream, at), stream.sliced(at + 4, length), at + 4 + length};
}

// The shared strings in one pool, each an offset and length into it: a hostile table of
// millions of empty strings then costs 8 bytes a string.
struct SharedStrings
{
    QString pool;
    std::vector<std::pair<quint32, quint32>> spans;

    [[nodiscard]] QStringView at(size_t index) const
    {
        return QStringView(pool).sliced(spans[index].first, spans[index].second);
    }
};

// Cells in stream order become rows: a new row starts a line, a new cell in the row a tab.
class RowWriter
{
public:
    explicit RowWriter(TextBuffer& text)
        : m_text(text)
    {}

    void cell(quint16 row, QStringView value)
    {
        if (value.isEmpty()) {
            return;
        }
        if (m_open && row != m_row) {
            m_text.endLine();
            m_open = false;
        }
        if (m_open) {
            m_text.append(QChar(u'\t'));
        }
        m_text.append(value);
        m_row = row;
        m_open = true;
    }

    // Text outside the cells (a comment, a text box) on lines of its own.
    void block(QStringView value)
    {
        endSheet();
        for (const QStringView line : value.tokenize(u'\n')) {
            const QStringView trimmed = line.endsWith(u'\r') ? line.chopped(1) : line;
            if (!trimmed.isEmpty()) {
                m_text.append(trimmed);
                m_text.endLine();
            }
        }
    }

    void endSheet()
    {
        if (m_open) {
            m_text.endLine();
            m_open = false;
        }
    }

private:
    TextBuffer& m_text;
    quint16 m_row = 0;
    bool m_open = false;
};

double rkValue(quint32 rk)
{
    double value = 0;
    if ((rk & 0x02) != 0) {
        value = static_cast<double>(static_cast<qint32>(rk) >> 2);
    } else {
        const quint64 bits = static_cast<quint64>(rk & 0xFFFFFFFCU) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 0x01) != 0 ? value / 100 : value;
}

double readDouble(QByteArrayView data, qsizetype at)
{
    const quint64 bits = static_cast<quint64>(le32(data, at)) | (static_cast<quint64>(le32(data, at + 4)) << 32);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The segments of `record` and the CONTINUE records right after it.
std::vector<QByteArrayView> continued(QByteArrayView stream, const RecordView& record)
{
    std::vector<QByteArrayView> segments{record.data};
    for (auto next = recordAt(stream, record.next); next && next->type == kContinue;
         next = recordAt(stream, next->next)) {
        segments.push_back(next->data);
    }
    return segments;
}

SharedStrings readSharedStrings(QByteArrayView stream, const RecordView& record)
{
    SharedStrings strings;
    ContinuedReader reader(continued(stream, record));
    if (!reader.read(4) || !reader.read(4)) {
        return strings;
    }
    // Why: the unique count is not trusted; the strings end where the records end.
    while (auto text = readRichString(reader)) {
        if (strings.pool.size() + text->size() > std::numeric_limits<qint32>::max()) {
            break;
        }
        strings.spans.emplace_back(static_cast<quint32>(strings.pool.size()), static_cast<quint32>(text->size()));
        strings.pool.append(*text);
    }
    return strings;
}

// A string written with an option byte after its 16-bit count (LABEL and STRING records).
std::optional<QString> readPlainString(std::vector<QByteArrayView> segments)
{
    ContinuedReader reader(std::move(segments));
    const auto count = reader.read(2);
    const auto flags = reader.read(1);
    QString value;
    if (!count || !flags || !reader.chars(*count, (*flags & 0x01) != 0, &value)) {
        return std::nullopt;
    }
    return value;
}

// The text of a TXO record (a cell comment or a text box): it lies in the CONTINUE records after
// it, each starting with its own option byte; the formatting runs that follow are not read.
// What could be read of a text cut short is kept.
QString readTextObject(QByteArrayView stream, const RecordView& record)
{
    constexpr qsizetype kTextLengthAt = 10;
    std::vector<QByteArrayView> segments = continued(stream, record);
    if (record.data.size() < kTextLengthAt + 2 || segments.size() < 2) {
        return {};
    }
    const quint16 count = le16(record.data, kTextLengthAt);
    segments.erase(segments.begin());
    ContinuedReader reader(std::move(segments));
    const auto flags = reader.read(1);
    QString value;
    if (flags) {
        (void)reader.chars(count, (*flags & 0x01) != 0, &value);
    }
    return value;
}

// Excel 5.0 and 95 keep 8-bit text in the code page the CODEPAGE record names; without one, the
// system's ANSI page (CP949) is assumed, and converted as everywhere else in the program.
class ByteText
{
public:
    void setCodePage(quint16 codePage)
    {
        m_page = codePage == 1252 || codePage == 367 ? Page::Cp1252 : Page::Cp949;
        if (codePage != 949 && m_page == Page::Cp949) {
            const QByteArray name = "windows-" + QByteArray::number(codePage);
            m_decoder = QStringDecoder(name.constData(), QStringConverter::Flag::Stateless);
            if (m_decoder.isValid()) {
                m_page = Page::Other;
            }
        }
    }

    [[nodiscard]] QString decode(QByteArrayView bytes)
    {
        switch (m_page) {
        case Page::Cp1252:
            return fromCp1252(bytes);
        case Page::Other:
            return m_decoder.decode(bytes);
        case Page::Cp949:
            break;
        }
        return ansi::toUnicode(bytes.toByteArray());
    }

private:
    enum class Page
    {
        Cp949,
        Cp1252,
        Other,
    };

    Page m_page = Page::Cp949;
    QStringDecoder m_decoder;
};

// An 8-bit string after a 16-bit count (LABEL, RSTRING and STRING records of Excel 5.0 and 95).
std::optional<QString> readByteString(QByteArrayView data, ByteText& bytes)
{
    if (data.size() < 2 || le16(data, 0) > data.size() - 2) {
        return std::nullopt;
    }
    return bytes.decode(data.sliced(2, le16(data, 0)));
}

// A comment of Excel 5.0 and 95: the NOTE record's 8-bit text and that of the NOTE records that
// go on with it.
QString readNote(QByteArrayView stream, const RecordView& record, ByteText& bytes)
{
    QByteArray text;
    bool first = true;
    for (auto note = std::optional<RecordView>(record); note && note->type == kNote;
         note = recordAt(stream, note->next), first = false) {
        if (note->data.size() < 6 || (!first && le16(note->data, 0) != kNoteContinues)) {
            break;
        }
        const QByteArrayView chars = note->data.sliced(6);
        text.append(chars.first(std::min<qsizetype>(le16(note->data, 4), chars.size())));
    }
    return bytes.decode(text);
}

}  // namespace

QString formatNumber(double value)
{
    if (!std::isfinite(value)) {
        return {};
    }
    if (value == 0) {
        return QStringLiteral("0");
    }
    std::array<char, 400> buffer{};
    const bool integral = std::trunc(value) == value && std::fabs(value) < 1e21;
    const auto result =
        integral ? std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed)
                 : std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (result.ec != std::errc()) {
        return {};
    }
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

StreamOutcome writeWorkbookText(QByteArrayView workbook, TextBuffer& text)
{
    const auto first = recordAt(workbook, 0);
    if (!first || first->type != kBof || first->data.size() < 4) {
        return StreamOutcome::Malformed;
    }
    const bool biff5 = le16(first->data, 0) == kBiff5;
    if (le16(first->data, 0) != kBiff8 && !biff5) {
        return StreamOutcome::Unsupported;
    }
    // Why: look for the lock before a single cell is written.
    for (auto record = first; record; record = recordAt(workbook, record->next)) {
        if (record->type == kFilePass) {
            return StreamOutcome::Locked;
        }
    }
    SharedStrings shared;
    ByteText bytes;
    RowWriter rows(text);
    quint16 formulaRow = 0;
    qsizetype end = 0;
    for (auto record = first; record; record = recordAt(workbook, record->next)) {
        end = record->next;
        const QByteArrayView data = record->data;
        switch (record->type) {
        case kSst:
            shared = readSharedStrings(workbook, *record);
            break;
        case kLabelSst:
            if (data.size() >= 10 && le32(data, 6) < shared.spans.size()) {
                rows.cell(le16(data, 0), shared.at(le32(data, 6)));
            }
            break;
        case kCodePage:
            if (data.size() >= 2) {
                bytes.setCodePage(le16(data, 0));
            }
            break;
        case kLabel:
        case kRString:
            if (data.size() >= 6) {
                const auto value = biff5 ? readByteString(data.sliced(6), bytes) : readPlainString({data.sliced(6)});
                if (value) {
                    rows.cell(le16(data, 0), *value);
                }
            }
            break;
        case kNote:
            if (biff5 && data.size() >= 6 && le16(data, 0) != kNoteContinues) {
                rows.block(readNote(workbook, *record, bytes));
            }
            break;
        case kNumber:
            if (data.size() >= 14) {
                rows.cell(le16(data, 0), formatNumber(readDouble(data, 6)));
            }
            break;
        case kRk:
            if (data.size() >= 10) {
                rows.cell(le16(data, 0), formatNumber(rkValue(le32(data, 6))));
            }
            break;
        case kMulRk:
            for (qsizetype cell = 4; cell + 6 <= data.size() - 2; cell += 6) {
                rows.cell(le16(data, 0), formatNumber(rkValue(le32(data, cell + 2))));
            }
            break;
        case kFormula:
            if (data.size() >= 14) {
                formulaRow = le16(data, 0);
                if (le16(data, 12) != 0xFFFF) {
                    rows.cell(formulaRow, formatNumber(readDouble(data, 6)));
                }
            }
            break;
        case kString:
            if (const auto value =
                    biff5 ? readByteString(data, bytes) : readPlainString(continued(workbook, *record))) {
                rows.cell(formulaRow, *value);
            }
            break;
        case kTxo:
            // Why: the text objects of Excel 5.0 and 95 are laid out differently; their comments
            // are NOTE records.
            if (!biff5) {
                rows.block(readTextObject(workbook, *record));
            }
            break;
        case kEof:
            rows.endSheet();
            break;
        default:
            break;
        }
        if (!text.flushIfLarge()) {
            return StreamOutcome::WriteFailed;
        }
        if (text.capped()) {
            return StreamOutcome::Capped;
        }
    }
    rows.endSheet();
    // Why: a few bytes of padding after the last record are common; a record cut short is not.
    return workbook.size() - end >= 4 ? StreamOutcome::Malformed : StreamOutcome::Done;
}

}  // namespace vlt::extract::ole::biff8
