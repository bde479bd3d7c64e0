// The stream parsers on bytes made here: BIFF8 records with CONTINUE, the Word piece table and
// its special characters, PowerPoint atoms in containers.

#include <QBuffer>
#include <QtEndian>

#include <gtest/gtest.h>

#include "ole/Biff8Text.h"
#include "ole/PowerPointText.h"
#include "ole/WordText.h"
#include "vlt/core/AnsiCodec.h"

namespace vlt::extract::ole {
namespace {

// Runs `parse` into a sink and returns the outcome and text.
template <class Parse> std::pair<StreamOutcome, QString> run(Parse&& parse, qint64 cap = 1 << 20)
{
    // The parser writes to a TextBuffer, which passes its text through a TextSink into this
    // buffer, so a test sees the CP949 output decoded again. A character that CP949 lacks
    // therefore shows up as a question mark in the expected strings.
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    TextSink sink(out, cap);
    TextBuffer text(sink);
    StreamOutcome outcome = parse(text);
    // This runs whatever the parser returned, and before the output is read. Its own result counts
    // only after Done, so a Locked or Malformed verdict is not covered up by a clean finish.
    const StreamOutcome finished = text.finish();
    if (outcome == StreamOutcome::Done) {
        outcome = finished;
    }
    return {outcome, ansi::toUnicode(out.data())};
}

// Puts the low byte first whatever the host's byte order: 0x0809 becomes 09 08.
QByteArray le16s(std::initializer_list<quint16> values)
{
    QByteArray bytes;
    for (const quint16 v : values) {
        bytes.append(static_cast<char>(v & 0xFF)).append(static_cast<char>(v >> 8));
    }
    return bytes;
}

// The low half goes first, so 0x40000000 becomes 00 00 00 40.
QByteArray le32s(std::initializer_list<quint32> values)
{
    QByteArray bytes;
    for (const quint32 v : values) {
        bytes += le16s({static_cast<quint16>(v & 0xFFFF), static_cast<quint16>(v >> 16)});
    }
    return bytes;
}

// Adds no byte order mark, length or terminator, so a caller writes the count or flag byte its
// format needs. A character outside the basic plane gives two units and counts as two.
QByteArray utf16(const QString& text)
{
    QByteArray bytes;
    for (const QChar c : text) {
        bytes += le16s({c.unicode()});
    }
    return bytes;
}

// The size field has 16 bits and leaves out the 4-byte header, so a body must stay below 65536
// bytes. An empty body of type 0x000A gives 0A 00 00 00.
QByteArray biffRecord(quint16 type, const QByteArray& body)
{
    return le16s({type, static_cast<quint16>(body.size())}) + body;
}

// Copies the bit pattern instead of converting the value: 1.5 is 0x3FF8000000000000 and ends in
// the bytes F8 3F.
QByteArray doubleBytes(double value)
{
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return le32s({static_cast<quint32>(bits), static_cast<quint32>(bits >> 32)});
}

// The six bytes that open a cell record in these tests: row, column and a third value that has no
// effect on the expected text. A record with several cells, such as 0x00BD below, repeats that
// third value before each number and so is written out by hand.
QByteArray cell(quint16 row, quint16 col)
{
    return le16s({row, col, 15});
}

// The workbook has a globals part with the shared strings and then one sheet. Cells of a row are
// joined by tabs, and a change of row ends the line. The cell that asks for string 99 of 3 adds
// neither text nor a tab.
TEST(Biff8, CellsComeOutRowByRow)
{
    const QByteArray bof = biffRecord(0x0809, le16s({0x0600, 0x0005, 0, 0}));
    const QByteArray sheetBof = biffRecord(0x0809, le16s({0x0600, 0x0010, 0, 0}));
    const QByteArray eof = biffRecord(0x000A, {});
    // Shared strings: a narrow one that switches to wide in a CONTINUE record midway, one with
    // formatting runs and phonetic data (both skipped, the phonetic data crossing into the next
    // CONTINUE), and a plain wide one.
    const QByteArray sst =
        biffRecord(0x00FC,
                   le32s({4, 3}) + le16s({6})
                       + QByteArray("\x00"
                                    "abc",
                                    4))
        + biffRecord(0x003C, QByteArray(1, '\x01') + utf16(QStringLiteral("한글씨")))
        + biffRecord(0x003C,
                     le16s({2}) + QByteArray("\x0C", 1) + le16s({1}) + le32s({6}) + QByteArray("xy", 2) + le32s({0})
                         + QByteArray("ph", 2))
        + biffRecord(0x003C,
                     QByteArray("onet", 4) + le16s({2}) + QByteArray("\x01", 1) + utf16(QStringLiteral("똠얌")));
    // The low two bits of a packed number say how to read it: 2 marks an integer and 1 a division
    // by 100. So (123456 << 2) | 2 gives 123456, and -325 with both bits set gives -3.25. With
    // neither bit set the value is the upper half of a double, and 0x3FF80000 is 1.5. The formula
    // whose result ends in FF FF holds no number: its text "xyz" comes in the 0x0207 record after
    // it.
    const QByteArray sheet =
        biffRecord(0x00FD, cell(0, 0) + le32s({0})) + biffRecord(0x00FD, cell(0, 1) + le32s({1}))
        + biffRecord(0x00FD, cell(0, 2) + le32s({99})) +  // no such string
        biffRecord(0x0203, cell(1, 0) + doubleBytes(9001011234568.0))
        + biffRecord(0x027E, cell(1, 1) + le32s({(123456U << 2) | 0x2})) +                   // integer
        biffRecord(0x027E, cell(1, 2) + le32s({(static_cast<quint32>(-325) << 2) | 0x3})) +  // integer / 100
        biffRecord(0x00BD,
                   le16s({2, 0}) + le16s({15}) + le32s({(7U << 2) | 0x2}) + le16s({15}) + le32s({0x3FF80000U})
                       + le16s({1}))
        +  // 7 and the double 1.5
        biffRecord(0x0204, cell(3, 0) + le16s({2}) + QByteArray("\x01", 1) + utf16(QStringLiteral("라벨")))
        + biffRecord(0x0006, cell(4, 0) + doubleBytes(0.1) + le16s({0, 0, 0, 0}))
        + biffRecord(0x0006, cell(4, 1) + QByteArray("\x00\x00\x00\x00\x00\x00\xFF\xFF", 8) + le16s({0, 0, 0, 0}))
        + biffRecord(0x0207, le16s({3}) + QByteArray("\x00xyz", 4));
    const auto [outcome, text] = run([&](TextBuffer& t) {
        return biff8::writeWorkbookText(QByteArray(bof + sst + eof + sheetBof + sheet + eof), t);
    });
    EXPECT_EQ(outcome, StreamOutcome::Done);
    EXPECT_EQ(text, QStringLiteral("abc한글씨\txy\r\n9001011234568\t123456\t-3.25\r\n7\t1.5\r\n라벨\r\n0.1\txyz\r\n"));
}

// A TXO record (comment or text box) with its text in the CONTINUE records after it.
QByteArray textObject(quint16 count, const QByteArray& continues)
{
    // The character count is the sixth 16-bit value, at byte 10 of the body. The 16 after it is
    // the size of the formatting runs and matches the 16 zero bytes in the last CONTINUE. Those
    // zeros must not reach the output even when the text is shorter than its count.
    return biffRecord(0x01B6, le16s({0x12, 0, 0, 0, 0, count, 16, 0, 0})) + continues
           + biffRecord(0x003C, QByteArray(16, '\0'));  // formatting runs, never text
}

// Each object sits between two cells of row 0, which would otherwise come out as "a\tb". The
// object ends the row's line, and the next cell starts a new one. The cases with no text and with
// a short TXO show that the line breaks even when the object adds nothing.
TEST(Biff8, CommentsAndTextBoxesComeOutOnLinesOfTheirOwn)
{
    const QByteArray bof = biffRecord(0x0809, le16s({0x0600, 0x0010, 0, 0}));
    // The literal is split because "a" is a hex digit and would otherwise be read as part of the
    // \x escape.
    const QByteArray label = biffRecord(0x0204,
                                        cell(0, 0) + le16s({1})
                                            + QByteArray("\x00"
                                                         "a",
                                                         2));
    const QByteArray label2 = biffRecord(0x0204,
                                         cell(0, 1) + le16s({1})
                                             + QByteArray("\x00"
                                                          "b",
                                                          2));
    // The leading 1 marks the text as 16-bit. It holds 20 characters, the count given in the first
    // case, and its "\n" has to come out as "\r\n".
    const QByteArray wide = QByteArray(1, '\x01') + utf16(QStringLiteral("메모 880512-1123459\n둘째"));

    // The count covers characters across all the CONTINUE records, not bytes: "93" in 8-bit form
    // and "0-번" in 16-bit form make 5. Each of these records starts with its own width flag, which
    // is not counted. With a count of 9 and two characters present, both are kept. The short TXO
    // ends after 4 bytes, before its count, so the text that follows it is ignored.
    const struct
    {
        const char* name;
        QByteArray txo;
        QString text;
    } cases[] = {
        {"wide text with a line break, between cells of a row",
         textObject(20, biffRecord(0x003C, wide)),
         QStringLiteral("a\r\n메모 880512-1123459\r\n둘째\r\nb\r\n")},
        {"compressed 8-bit text",
         textObject(3,
                    biffRecord(0x003C,
                               QByteArray("\x00"
                                          "abc",
                                          4))),
         QStringLiteral("a\r\nabc\r\nb\r\n")},
        {"text split over two CONTINUE records, narrow then wide",
         textObject(5,
                    biffRecord(0x003C,
                               QByteArray("\x00"
                                          "93",
                                          3))
                        + biffRecord(0x003C, QByteArray(1, '\x01') + utf16(QStringLiteral("0-번")))),
         QStringLiteral("a\r\n930-번\r\nb\r\n")},
        {"no text", textObject(0, {}), QStringLiteral("a\r\nb\r\n")},
        {"text cut short keeps what is there",
         textObject(9, biffRecord(0x003C, QByteArray(1, '\x01') + utf16(QStringLiteral("카드")))),
         QStringLiteral("a\r\n카드\r\nb\r\n")},
        {"a TXO too short to hold its length",
         biffRecord(0x01B6, le16s({0x12, 0})) + biffRecord(0x003C, wide),
         QStringLiteral("a\r\nb\r\n")},
    };

    for (const auto& c : cases) {
        const auto [outcome, text] = run([&](TextBuffer& t) {
            return biff8::writeWorkbookText(QByteArray(bof + label + c.txo + label2 + biffRecord(0x000A, {})), t);
        });
        EXPECT_EQ(outcome, StreamOutcome::Done) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
    }
}

// Separates what stops the parser from what it passes over. A record that claims 200 bytes with 10
// left makes the stream Malformed, while a string that claims 500 characters inside a sound record
// still ends in Done. Three zero bytes at the end are fewer than a 4-byte record header and count
// as padding. The first value of the BOF body is the version: 0x0600 and 0x0500 are read and
// 0x0400 is Unsupported.
TEST(Biff8, LocksDamageAndVersions)
{
    const QByteArray bof = biffRecord(0x0809, le16s({0x0600, 0x0005, 0, 0}));
    const QByteArray label = biffRecord(0x0204, cell(0, 0) + le16s({1}) + QByteArray("\x00z", 2));

    const struct
    {
        const char* name;
        QByteArray stream;
        StreamOutcome outcome;
    } cases[] = {
        {"FILEPASS", bof + biffRecord(0x002F, le16s({0, 1, 1})) + label, StreamOutcome::Locked},
        {"older than BIFF5", biffRecord(0x0809, le16s({0x0400, 0x0005})) + label, StreamOutcome::Unsupported},
        {"FILEPASS in BIFF5",
         biffRecord(0x0809, le16s({0x0500, 0x0005})) + biffRecord(0x002F, le16s({0x1234, 0x5678})) + label,
         StreamOutcome::Locked},
        {"no BOF", label, StreamOutcome::Malformed},
        {"empty", QByteArray(), StreamOutcome::Malformed},
        {"record past the end", bof + label + le16s({0x0204, 200}) + QByteArray(10, 'q'), StreamOutcome::Malformed},
        {"string past its record",
         bof + biffRecord(0x0204, cell(0, 0) + le16s({500}) + QByteArray("\x00z", 2)),
         StreamOutcome::Done},
        {"padding after the last record", bof + label + QByteArray(3, '\0'), StreamOutcome::Done},
    };

    for (const auto& c : cases) {
        // Compares the outcome alone, so these cases say nothing about text written before the
        // parser stopped.
        EXPECT_EQ(run([&](TextBuffer& t) { return biff8::writeWorkbookText(c.stream, t); }).first, c.outcome) << c.name;
    }
}

// Excel 5.0 and 95 (BIFF5): 8-bit text in the CODEPAGE record's code page, comments in NOTE
// records that may go on in further NOTE records.
TEST(Biff8, Biff5WorkbooksUseTheirCodePage)
{
    const QByteArray bof = biffRecord(0x0809, le16s({0x0500, 0x0010}));
    const QByteArray eof = biffRecord(0x000A, {});
    // A BIFF5 string is a 16-bit length in bytes and then the bytes. It has no width flag, unlike
    // the BIFF8 strings above, so Hangul counts two for each character.
    const auto byteString = [](const QByteArray& bytes) -> QByteArray {
        return le16s({static_cast<quint16>(bytes.size())}) + bytes;
    };
    const QByteArray korean = ansi::fromUnicode(QStringLiteral("똠방각하 880512-1123459"));
    // The 0x00D6 record carries four more bytes after its string, which must not show up in the
    // text. The formula in row 1 has a text result, taken from the 0x0207 record that follows it.
    const QByteArray cells =
        biffRecord(0x0204, cell(0, 0) + byteString(korean))
        + biffRecord(0x00D6, cell(0, 1) + byteString(ansi::fromUnicode(QStringLiteral("서식"))) + QByteArray(4, '\x01'))
        + biffRecord(0x0203, cell(0, 2) + doubleBytes(9001011234568.0))
        + biffRecord(0x0006, cell(1, 0) + QByteArray("\x00\x00\x00\x00\x00\x00\xFF\xFF", 8) + le16s({0, 0, 0, 0}))
        + biffRecord(0x0207, byteString(ansi::fromUnicode(QStringLiteral("수식 글자"))));
    const QByteArray split = ansi::fromUnicode(QStringLiteral("메모 930221-2543217"));
    // The text is 19 bytes and is cut after 9, at "메모 9302". The first record states the full 19,
    // and the next has 0xFFFF in place of a row and states its own 10. The third has a real row
    // number, so it starts a comment of its own and gets its own line.
    const QByteArray note =
        biffRecord(0x001C, le16s({0, 0, static_cast<quint16>(split.size())}) + split.first(9))
        + biffRecord(0x001C, le16s({0xFFFF, 0, static_cast<quint16>(split.size() - 9)}) + split.sliced(9))
        + biffRecord(0x001C, le16s({2, 0, 2}) + QByteArray("ok", 2));
    const QByteArray cp949 = biffRecord(0x0042, le16s({949}));

    // In code page 1252 the bytes 93, 94 and 80 are curly quotes and the euro sign. CP949 has
    // these characters too, so they survive the output encoding. The label that claims 50 bytes
    // but holds 2 is dropped whole, unlike a cut comment in BIFF8, and the label after it comes
    // out without a leading tab.
    const struct
    {
        const char* name;
        QByteArray stream;
        QString text;
    } cases[] = {
        {"code page 949 with cells, a formula string and comments",
         bof + cp949 + cells + note + eof,
         QStringLiteral("똠방각하 880512-1123459\t서식\t9001011234568\r\n수식 글자\r\n메모 930221-2543217\r\nok\r\n")},
        {"no code page is read as CP949",
         bof + biffRecord(0x0204, cell(0, 0) + byteString(korean)) + eof,
         QStringLiteral("똠방각하 880512-1123459\r\n")},
        {"code page 1252",
         bof + biffRecord(0x0042, le16s({1252}))
             + biffRecord(0x0204,
                          cell(0, 0)
                              + byteString("\x93"
                                           "caf\x94 \x80"))
             + eof,
         QStringLiteral("\u201Ccaf\u201D \u20AC\r\n")},
        {"a label longer than its record is dropped",
         bof + cp949 + biffRecord(0x0204, cell(0, 0) + le16s({50}) + QByteArray("ab", 2))
             + biffRecord(0x0204, cell(0, 1) + byteString("z")) + eof,
         QStringLiteral("z\r\n")},
    };

    for (const auto& c : cases) {
        const auto [outcome, text] = run([&](TextBuffer& t) { return biff8::writeWorkbookText(c.stream, t); });
        EXPECT_EQ(outcome, StreamOutcome::Done) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
    }
}

TEST(Biff8, NumbersUseAllTheirDigits)
{
    // The values pull in opposite directions. A 13-digit number and 1e20 must not be shortened to
    // an exponent, and a third needs 16 digits, yet 0.1 must not grow a tail such as
    // 0.10000000000000001. Negative zero loses its sign, and a very small number keeps its
    // exponent form with two digits.
    const struct
    {
        double value;
        const char* text;
    } cases[] = {
        {9001011234568.0, "9001011234568"},
        {1e20, "100000000000000000000"},
        {-42, "-42"},
        {0.1, "0.1"},
        {3.25, "3.25"},
        {-0.0, "0"},
        {1.0 / 3, "0.3333333333333333"},
        {1e-7, "1e-07"},
    };

    for (const auto& c : cases) {
        EXPECT_EQ(biff8::formatNumber(c.value).toStdString(), c.text);
    }
}

// A WordDocument stream with the FIB fields the reader looks at, and its text at `textAt`.
QByteArray wordDocument(quint16 flags, const QByteArray& text, qsizetype textAt = 1024)
{
    // `textAt` must be at least 0x1AA when wordFile uses the stream, because the Clx offset and
    // size are written at 0x1A2 and 0x1A6 inside this zeroed part.
    QByteArray stream(textAt, '\0');
    qToLittleEndian<quint16>(0xA5EC, stream.data());
    qToLittleEndian<quint16>(flags, stream.data() + 10);
    return stream + text;
}

// The two streams of a Word file.
struct WordFile
{
    QByteArray document;
    QByteArray table;
};

// A table stream whose Clx (at 0x1A2 of the FIB, pointing at offset 0) lists `pieces` as
// (cp start, cp end, fc) triples.
WordFile wordFile(const QByteArray& text, std::initializer_list<std::array<quint32, 3>> pieces, quint16 flags = 0)
{
    // All the character positions come first and the 8-byte piece descriptors after them, so the
    // two are gathered apart and joined at the end. Two pieces give 3 positions and 2 descriptors,
    // 12 + 16 = 28 bytes.
    QByteArray plc;
    QByteArray pcds;
    for (const auto& piece : pieces) {
        plc += le32s({piece[0]});
        pcds += le16s({0}) + le32s({piece[2]}) + le16s({0});
    }
    // Only the last end is stored, since a piece ends where the next one starts. The list must
    // therefore not be empty, and the pieces must follow on from each other.
    plc += le32s({std::data(pieces)[pieces.size() - 1][1]});
    const QByteArray pcdt = plc + pcds;
    // The five bytes in front are an entry of another kind: type 1, length 2, and two bytes of
    // data. The reader has to step over it to reach the entry of type 2, which holds the piece
    // table behind a 32-bit size.
    const QByteArray clx = QByteArray("\x01\x02\x00\xAA\xBB", 5) + QByteArray("\x02", 1)
                           + le32s({static_cast<quint32>(pcdt.size())}) + pcdt;
    QByteArray document = wordDocument(flags, text);
    qToLittleEndian<quint32>(0, document.data() + 0x1A2);
    qToLittleEndian<quint32>(static_cast<quint32>(clx.size()), document.data() + 0x1A6);
    return {document, clx};
}

// Covers the marks that Word keeps inside its text. 0x07 becomes a tab, while 0x0D and 0x0B become
// line ends. A field runs from 0x13 to 0x15, and only what follows its 0x14 is shown, so "보임"
// stays and the instruction goes. The inner field has no 0x14, so "안" is dropped as well. 0x01
// leaves nothing behind.
TEST(Word, PiecesFieldsAndMarks)
{
    // Piece 1: UTF-16 at 1024; piece 2: 8-bit at byte 1024 + its length (fc doubled, bit 30 set).
    const QByteArray wide =
        utf16(QStringLiteral("주민\x07번호\x0D") + QChar(0x13) + u" HYPERLINK \"x\" " + QChar(0x14) + u"보임"
              + QChar(0x13) + u"안" + QChar(0x15) + QChar(0x15) + QChar(0x01) + u"끝\x0D");
    // The 8-bit piece is read as code page 1252, where 80 is the euro sign and E9 is an accented
    // e. CP949 has the first but not the second, hence "caf? €" in the result.
    const QByteArray narrow("caf\xE9 \x80\x0B", 7);
    const auto wideChars = static_cast<quint32>(wide.size() / 2);
    // Piece bounds count characters, while the third value locates bytes. The wide text is 32
    // characters or 64 bytes, so the narrow piece begins at byte 1088 and is stored as 2176 with
    // bit 30 set. Without that bit the reader would take it as 16-bit text at byte 2176.
    const WordFile file =
        wordFile(wide + narrow,
                 {{0, wideChars, 1024},
                  {wideChars, wideChars + 7, static_cast<quint32>((1024 + wide.size()) * 2) | 0x40000000U}});
    const auto [outcome, text] = run([&](TextBuffer& t) { return word::writeWordText(file.document, file.table, t); });
    EXPECT_EQ(outcome, StreamOutcome::Done);
    EXPECT_EQ(text, QStringLiteral("주민\t번호\r\n보임끝\r\ncaf? €\r\n"));
}

TEST(Word, LocksAndDamage)
{
    const QByteArray body = utf16(QStringLiteral("본문"));

    // The body is two characters, 4 bytes at 1024, so a piece of 200 characters runs far past the
    // end. The last two cases differ in their first two bytes: A5DC is a known older format and
    // Unsupported, while zeros are no Word stream and Malformed.
    const struct
    {
        const char* name;
        WordFile file;
        StreamOutcome outcome;
    } cases[] = {
        {"encrypted", wordFile(body, {{0, 2, 1024}}, 0x0100), StreamOutcome::Locked},
        {"obfuscated", wordFile(body, {{0, 2, 1024}}, 0x8100), StreamOutcome::Locked},
        {"piece past the end", wordFile(body, {{0, 200, 1024}}), StreamOutcome::Malformed},
        {"piece ends before it starts", wordFile(body, {{5, 2, 1024}}), StreamOutcome::Malformed},
        {"no table", {wordFile(body, {{0, 2, 1024}}).document, QByteArray()}, StreamOutcome::Malformed},
        {"not a Word 97 stream", {QByteArray(2048, '\0'), QByteArray(64, '\0')}, StreamOutcome::Malformed},
        {"Word 95",
         {QByteArray("\xDC\xA5", 2) + QByteArray(2046, '\0'), QByteArray(64, '\0')},
         StreamOutcome::Unsupported},
    };

    for (const auto& c : cases) {
        EXPECT_EQ(run([&](TextBuffer& t) { return word::writeWordText(c.file.document, c.file.table, t); }).first,
                  c.outcome)
            << c.name;
    }
    // Flag 0x0200 chooses between the two possible table streams, so the caller has to ask for the
    // name before it can load the table.
    EXPECT_EQ(word::tableStreamName(wordDocument(0x0200, {})), QStringLiteral("1Table"));
    EXPECT_EQ(word::tableStreamName(wordDocument(0, {})), QStringLiteral("0Table"));
}

// The 8-byte header is a 16-bit value, the type and a 32-bit body length that leaves the header
// out. 0x000F in the first value marks a container, whose body is again a run of records.
QByteArray pptRecord(quint16 type, const QByteArray& body, bool container = false)
{
    return le16s({static_cast<quint16>(container ? 0x000F : 0x0000), type}) + le32s({static_cast<quint32>(body.size())})
           + body;
}

// Text is written in the order the atoms are met, from nested containers and from the top level
// alike. Each text atom ends its line, and "\r" and 0x0B break lines within one. 0x0FA0 and 0x0FBA
// hold 16-bit text and 0x0FA8 holds 8-bit text, where B0 is the degree sign. The 0x0F9F atom holds
// no text and leaves no empty line.
TEST(PowerPoint, AtomsInContainersInOrder)
{
    const QByteArray slide =
        pptRecord(0x03EE,
                  pptRecord(0x0FA0, utf16(QStringLiteral("제목\r둘째 줄\x0B셋"))) + pptRecord(0x0F9F, le32s({0}))
                      + pptRecord(0x0FA8, QByteArray("bytes \xB0", 7)),
                  true);
    const QByteArray document = pptRecord(0x03E8, slide + pptRecord(0x0FBA, utf16(QStringLiteral("이름"))), true)
                                + pptRecord(0x0FA0, utf16(QStringLiteral("끝")));
    const auto [outcome, text] = run([&](TextBuffer& t) { return ppt::writePresentationText(document, t); });
    EXPECT_EQ(outcome, StreamOutcome::Done);
    EXPECT_EQ(text, QStringLiteral("제목\r\n둘째 줄\r\n셋\r\nbytes °\r\n이름\r\n끝\r\n"));
}

// A lock and damage treat earlier text differently. With the crypt record nothing may come out,
// even though a readable atom stands before it. With damage the text already found is kept. A
// child that claims 100 bytes spoils only its own container: reading goes on after it, so "글"
// appears twice, but the outcome is still Malformed.
TEST(PowerPoint, LocksAndDamage)
{
    const QByteArray atom = pptRecord(0x0FA0, utf16(QStringLiteral("글")));

    const struct
    {
        const char* name;
        QByteArray stream;
        StreamOutcome outcome;
        QString text;
    } cases[] = {
        {"crypt session after text", atom + pptRecord(0x2F14, {}, true), StreamOutcome::Locked, QString()},
        {"first record past the end", atom.first(atom.size() - 1), StreamOutcome::Malformed, QString()},
        {"later record past the end",
         atom + atom.first(atom.size() - 1),
         StreamOutcome::Malformed,
         QStringLiteral("글\r\n")},
        {"child past its container",
         pptRecord(0x03E8, atom + le16s({0, 0x0FA0}) + le32s({100}), true) + atom,
         StreamOutcome::Malformed,
         QStringLiteral("글\r\n글\r\n")},
    };

    for (const auto& c : cases) {
        const auto [outcome, text] = run([&](TextBuffer& t) { return ppt::writePresentationText(c.stream, t); });
        EXPECT_EQ(outcome, c.outcome) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
    }
    // The fourth 32-bit value, at byte 12, decides. It is the same place and value that the locked
    // PowerPoint case writes into a real Current User stream.
    EXPECT_TRUE(ppt::currentUserEncrypted(le32s({0, 0, 0, 0xF3D1C4DF})));
    EXPECT_FALSE(ppt::currentUserEncrypted(le32s({0, 0, 0, 0xE391C05F})));
}

}  // namespace
}  // namespace vlt::extract::ole
