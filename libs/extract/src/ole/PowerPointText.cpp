/*
 * Extracts text from a tree of length-prefixed records. `walk` steps through the records in order
 * and enters containers, using a stack of end offsets in place of recursion.
 * `writePresentationText` runs it twice: first to look for the session record that marks
 * encryption, so that a locked document writes nothing, then to decode the text atoms into the
 * `TextBuffer`. A broken record does not stop either pass; it is reported once the readable text
 * has been collected.
 */
#include "PowerPointText.h"

#include <vector>

namespace vlt::extract::ole::ppt {
namespace {

constexpr quint16 kTextCharsAtom = 0x0FA0;
constexpr quint16 kTextBytesAtom = 0x0FA8;
constexpr quint16 kCString = 0x0FBA;
constexpr quint16 kCryptSession = 0x2F14;
constexpr quint32 kEncryptedToken = 0xF3D1C4DF;
constexpr size_t kMaxDepth = 64;

struct Header
{
    quint16 type = 0;
    bool container = false;
    qsizetype body = 0;  // offset of the record's data
    qsizetype end = 0;   // offset just past the record
};

// Visits every record in stream order; `visit` returns false to stop. Records that overrun
// their container end the walk of that container. Returns false when the walk was stopped.
template <class Visit> bool walk(QByteArrayView stream, Visit&& visit, bool* damaged)
{
    // Ends of the open containers, innermost last; the whole stream is the outermost. A container
    // at 0 with length 20 has its body at 8 and pushes 28, and the walk goes on at 8.
    std::vector<qsizetype> ends{stream.size()};
    qsizetype at = 0;
    while (!ends.empty()) {
        if (at >= ends.back()) {
            at = ends.back();
            ends.pop_back();
            continue;
        }
        // A record header takes 8 bytes; a shorter rest cannot hold one, so the container is left.
        if (ends.back() - at < 8) {
            *damaged = true;
            at = ends.back();
            continue;
        }
        Header header;
        header.container = (le16(stream, at) & 0x0F) == 0x0F;
        header.type = le16(stream, at + 2);
        header.body = at + 8;
        const quint32 length = le32(stream, at + 4);
        // Compared with the bytes that remain, so a huge length cannot overflow an offset. Every
        // record passed to `visit` thus lies inside the stream.
        if (length > ends.back() - header.body) {
            *damaged = true;
            at = ends.back();
            continue;
        }
        header.end = header.body + static_cast<qsizetype>(length);
        if (!visit(header)) {
            return false;
        }
        // At the depth limit a container is stepped over whole, which keeps the stack bounded.
        if (header.container && ends.size() < kMaxDepth) {
            ends.push_back(header.end);
            at = header.body;
        } else {
            at = header.end;
        }
    }
    return true;
}

// Paragraph ends (CR) and line breaks (VT) inside an atom end lines; so does the atom.
void appendLines(const QString& atom, TextBuffer& text)
{
    for (const QChar c : atom) {
        if (c == u'\r' || c == u'\v') {
            text.endLine();
        } else if (c >= u' ' || c == u'\t') {
            text.append(c);
        }
    }
    // An atom that already ended its line with a CR gets no blank line added.
    if (!text.atLineStart()) {
        text.endLine();
    }
}

}  // namespace

bool currentUserEncrypted(QByteArrayView currentUser)
{
    return currentUser.size() >= 16 && le32(currentUser, 12) == kEncryptedToken;
}

StreamOutcome writePresentationText(QByteArrayView document, TextBuffer& text)
{
    if (document.size() < 8 || le32(document, 4) > static_cast<quint32>(document.size() - 8)) {
        return StreamOutcome::Malformed;
    }
    bool damaged = false;
    const bool unlocked = walk(
        document, [](const Header& header) { return header.type != kCryptSession; }, &damaged);
    if (!unlocked) {
        return StreamOutcome::Locked;
    }
    StreamOutcome outcome = StreamOutcome::Done;
    walk(
        document,
        [&](const Header& header) {
            const QByteArrayView body = document.sliced(header.body, header.end - header.body);
            if (header.container || body.isEmpty()) {
                return true;
            }
            if (header.type == kTextCharsAtom || header.type == kCString) {
                appendLines(fromUtf16Le(body), text);
            } else if (header.type == kTextBytesAtom) {
                appendLines(QString::fromLatin1(body), text);
            } else {
                return true;
            }
            // Checked after each text atom, so the walk ends soon after the sink fails or fills.
            if (!text.flushIfLarge()) {
                outcome = StreamOutcome::WriteFailed;
            } else if (text.capped()) {
                outcome = StreamOutcome::Capped;
            }
            return outcome == StreamOutcome::Done;
        },
        &damaged);
    if (outcome != StreamOutcome::Done) {
        return outcome;
    }
    return damaged ? StreamOutcome::Malformed : StreamOutcome::Done;
}

}  // namespace vlt::extract::ole::ppt
