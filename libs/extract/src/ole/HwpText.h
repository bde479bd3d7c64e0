#pragma once

#include <optional>

#include <QByteArray>
#include <QByteArrayView>

#include "OleText.h"

// HWP 5 documents: the file header, section streams and their paragraph-text records.
namespace vlt::extract::ole::hwp {

// What the "FileHeader" stream says about the document.
struct FileHeader
{
    quint32 version = 0;
    bool compressed = false;
    bool password = false;
    bool distribution = false;  // text lives encrypted under ViewText/
};

// The header of a "FileHeader" stream; nothing when its signature is not the HWP one.
[[nodiscard]] std::optional<FileHeader> parseFileHeader(QByteArrayView stream);

// Reads the records of a section stream fed in pieces and writes the paragraph text: each
// paragraph ends a line, tabs stay, inline and extended controls are skipped. The paragraphs of
// controls (tables, text boxes, footnotes, headers, hidden comments) are nested in the same stream
// and come out where they stand; the text that ruby, overlapping-character and text art controls
// keep in their own records comes out on lines of its own after the paragraph that holds them.
// Records that carry no text are skipped without being held in memory.
class SectionReader
{
public:
    explicit SectionReader(TextBuffer& text)
        : m_text(text)
    {}

    // Takes the next bytes of the section; Done while more may follow.
    [[nodiscard]] StreamOutcome feed(QByteArrayView bytes);
    // Called after the last piece: a record cut short makes the section Malformed.
    [[nodiscard]] StreamOutcome finish();

private:
    [[nodiscard]] StreamOutcome takeRecords();
    void writeParagraphText(QByteArrayView body);
    void writeControlText(quint32 tag, QByteArrayView body);

    TextBuffer& m_text;
    QByteArray m_pending;  // bytes of an unfinished header or text record
    qint64 m_skip = 0;     // bytes still to drop of a record we do not read
    qint64 m_records = 0;
};

// Writes the text of a whole, already inflated and decrypted section stream.
[[nodiscard]] StreamOutcome writeSectionText(QByteArrayView section, TextBuffer& text);

// Inflates a raw-deflate stream piece by piece into `reader`, stopping with Malformed when more
// than `*budget` bytes come out (the budget shrinks by what was inflated).
[[nodiscard]] StreamOutcome inflateSection(QByteArrayView compressed, SectionReader& reader, qint64* budget);

// The section bytes of a distribution document's ViewText stream: its first record holds the
// seed of the key, the rest is AES-128-ECB. Nothing when the stream is too short or the record
// is not the distribution data.
[[nodiscard]] std::optional<QByteArray> decryptViewText(QByteArrayView stream);

}  // namespace vlt::extract::ole::hwp
