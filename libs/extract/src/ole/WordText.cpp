/*
 * Reads the text of a Word document by way of its piece table. `writeWordText` checks the header
 * of the WordDocument stream, finds the Clx in the table stream, and has `readPieces` turn it into
 * byte ranges. Each range is decoded as 8-bit or UTF-16LE text and fed character by character to
 * one `CharacterFilter`, which drops field codes and maps marks to plain text. Text may still wait
 * in the `TextBuffer` on return, until `finish` or a further flush.
 */
#include "WordText.h"

#include <optional>
#include <vector>

namespace vlt::extract::ole::word {
namespace {

constexpr quint16 kWordIdent = 0xA5EC;
constexpr quint16 kWord6Ident = 0xA5DC;  // Word 6 and 95: another file information block
constexpr quint16 kFlagEncrypted = 0x0100;
constexpr quint16 kFlagWhichTable = 0x0200;
constexpr quint16 kFlagObfuscated = 0x8000;
constexpr qsizetype kFcClx = 0x01A2;  // fcClx / lcbClx in the 97 block of FcLcb pairs
// The last header field read is a 4-byte length that follows a 4-byte offset, so 0x01A2 + 8 = 426
// bytes must be there.
constexpr qsizetype kMinFibBytes = kFcClx + 8;
constexpr qint64 kMaxPieces = 1'000'000;

struct Piece
{
    quint32 cpStart = 0;
    quint32 cpEnd = 0;
    quint32 offset = 0;  // byte offset in the WordDocument stream
    bool compressed = false;
};

// The piece descriptors of the Clx, skipping the property runs before them.
std::optional<std::vector<Piece>> readPieces(QByteArrayView clx)
{
    qsizetype at = 0;
    while (at < clx.size() && clx[at] == 0x01) {
        if (!fits(clx, at + 1, 2)) {
            return std::nullopt;
        }
        // One type byte, two length bytes and the run itself. A length that leads past the end is
        // caught by the `fits` check after the loop.
        at += 3 + le16(clx, at + 1);
    }
    if (!fits(clx, at, 5) || clx[at] != 0x02) {
        return std::nullopt;
    }
    const quint32 length = le32(clx, at + 1);
    at += 5;
    // The table holds count + 1 character positions of 4 bytes and count descriptors of 8, so its
    // length is 12 * count + 4: a length of 28 means 2 pieces, with the descriptors 12 bytes in.
    if (!fits(clx, at, length) || length < 4 || (length - 4) % 12 != 0) {
        return std::nullopt;
    }
    const qint64 count = (length - 4) / 12;
    if (count > kMaxPieces) {
        return std::nullopt;
    }
    std::vector<Piece> pieces;
    pieces.reserve(static_cast<size_t>(count));
    const qsizetype descriptors = at + static_cast<qsizetype>((count + 1) * 4);
    for (qint64 i = 0; i < count; ++i) {
        Piece piece;
        piece.cpStart = le32(clx, at + static_cast<qsizetype>(i * 4));
        piece.cpEnd = le32(clx, at + static_cast<qsizetype>((i + 1) * 4));
        const quint32 fc = le32(clx, descriptors + static_cast<qsizetype>(i * 8) + 2);
        piece.compressed = (fc & 0x40000000U) != 0;
        // A compressed piece stores twice its byte offset: 0x40000800 has the flag set and starts
        // at 0x800 / 2 = 0x400.
        piece.offset = piece.compressed ? (fc & 0x3FFFFFFFU) / 2 : (fc & 0x3FFFFFFFU);
        // Otherwise the unsigned difference taken in `writeWordText` would wrap to a huge length.
        if (piece.cpEnd < piece.cpStart) {
            return std::nullopt;
        }
        pieces.push_back(piece);
    }
    return pieces;
}

// Turns Word's special characters into plain text while tracking nested fields.
class CharacterFilter
{
public:
    explicit CharacterFilter(TextBuffer& text)
        : m_text(text)
    {}

    void take(QChar c)
    {
        const char16_t u = c.unicode();
        // A field is 0x13, code, 0x14, result, 0x15. It counts in `m_inCode` until its separator,
        // so a result shows only when every enclosing field is past its code as well.
        if (u == 0x13) {
            m_fields.push_back(false);
            ++m_inCode;
            return;
        }
        if (u == 0x14) {
            if (!m_fields.empty() && !m_fields.back()) {
                m_fields.back() = true;
                --m_inCode;
            }
            return;
        }
        if (u == 0x15) {
            if (!m_fields.empty()) {
                // A field without a separator is still counted, so its end has to take it off.
                m_inCode -= m_fields.back() ? 0 : 1;
                m_fields.pop_back();
            }
            return;
        }
        if (m_inCode > 0) {
            return;  // a field's code, not its shown result
        }
        if (u == 0x0D || u == 0x0B || u == 0x0C) {
            m_text.endLine();
        } else if (u == 0x07 || u == 0x09) {
            m_text.append(QChar(u'\t'));
        } else if (u == 0x1E) {
            m_text.append(QChar(u'-'));
        } else if (u == 0xA0) {
            m_text.append(QChar(u' '));
        } else if (u >= 0x20) {
            m_text.append(c);
        }
    }

private:
    TextBuffer& m_text;
    std::vector<bool> m_fields;  // per open field: true once past its separator
    qsizetype m_inCode = 0;      // open fields still in their code part
};

}  // namespace

QString tableStreamName(QByteArrayView wordDocument)
{
    if (wordDocument.size() < 12) {
        return {};
    }
    return (le16(wordDocument, 10) & kFlagWhichTable) != 0 ? QStringLiteral("1Table") : QStringLiteral("0Table");
}

StreamOutcome writeWordText(QByteArrayView wordDocument, QByteArrayView table, TextBuffer& text)
{
    if (wordDocument.size() >= 2 && le16(wordDocument, 0) == kWord6Ident) {
        return StreamOutcome::Unsupported;
    }
    if (wordDocument.size() < kMinFibBytes || le16(wordDocument, 0) != kWordIdent) {
        return StreamOutcome::Malformed;
    }
    const quint16 flags = le16(wordDocument, 10);
    if ((flags & (kFlagEncrypted | kFlagObfuscated)) != 0) {
        return StreamOutcome::Locked;
    }
    const quint32 fcClx = le32(wordDocument, kFcClx);
    const quint32 lcbClx = le32(wordDocument, kFcClx + 4);
    if (!fits(table, fcClx, lcbClx)) {
        return StreamOutcome::Malformed;
    }
    const auto pieces = readPieces(table.sliced(fcClx, lcbClx));
    if (!pieces) {
        return StreamOutcome::Malformed;
    }
    // One filter for all pieces, because a field can begin in one piece and end in another.
    CharacterFilter filter(text);
    for (const Piece& piece : *pieces) {
        const qint64 chars = piece.cpEnd - piece.cpStart;
        const qint64 bytes = piece.compressed ? chars : chars * 2;
        if (!fits(wordDocument, piece.offset, bytes)) {
            // Why: a piece past the stream's end is damage; the pieces before it are kept.
            return StreamOutcome::Malformed;
        }
        const QByteArrayView raw = wordDocument.sliced(piece.offset, static_cast<qsizetype>(bytes));
        const QString chunk = piece.compressed ? fromCp1252(raw) : fromUtf16Le(raw);
        for (const QChar c : chunk) {
            filter.take(c);
        }
        if (!text.flushIfLarge()) {
            return StreamOutcome::WriteFailed;
        }
        if (text.capped()) {
            return StreamOutcome::Capped;
        }
    }
    return StreamOutcome::Done;
}

}  // namespace vlt::extract::ole::word
