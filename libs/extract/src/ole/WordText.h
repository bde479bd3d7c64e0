#pragma once

#include <QByteArrayView>
#include <QString>

#include "OleText.h"

// Word 97-2003 documents: the file information block and the piece table.
namespace vlt::extract::ole::word {

// The name of the table stream the WordDocument stream points at ("0Table" or "1Table"); empty
// when the stream is too short to say.
[[nodiscard]] QString tableStreamName(QByteArrayView wordDocument);

// Writes the document's text in character order: the main text, then footnotes, headers,
// comments, endnotes and text boxes as the piece table lists them. Paragraph marks end lines,
// cell marks become tabs, field codes are dropped and their results kept. Locked when the file
// is encrypted or obfuscated; Unsupported for Word 6 and 95; Malformed when the piece table
// cannot be read.
[[nodiscard]] StreamOutcome writeWordText(QByteArrayView wordDocument, QByteArrayView table, TextBuffer& text);

}  // namespace vlt::extract::ole::word
