/*
 * Turns HWP section streams into plain text, after two steps some documents need first: AES
 * decryption, then raw inflate. inflateSection expands a stream in pieces of up to 64 KiB and
 * hands each to SectionReader::feed. The reader keeps an unfinished header or text record in
 * m_pending, and of an unwanted record only the count m_skip, so a piece may end at any byte of a
 * record. takeRecords passes complete bodies to the two write methods, which append to the shared
 * TextBuffer. finish has to come last, because it is what notices a record cut short.
 */
#include "HwpText.h"

#include <array>

#include <openssl/evp.h>
#include <zlib.h>

namespace vlt::extract::ole::hwp {
namespace {

// Tags are compared with the low 10 bits of a record's first word; these four come to 28, 67, 71
// and 90.
constexpr quint32 kTagDistributeDocData = 0x10 + 12;
constexpr quint32 kTagParaText = 0x10 + 51;
constexpr quint32 kTagCtrlHeader = 0x10 + 55;
constexpr quint32 kTagTextArt = 0x10 + 74;
constexpr qsizetype kDistributeDataBytes = 256;
// A paragraph's text larger than this is not a paragraph any writer makes.
constexpr qint64 kMaxTextRecordBytes = 16LL * 1024 * 1024;
// Counted per SectionReader. It bounds the work on streams of empty records, which take only 4
// bytes each.
constexpr qint64 kMaxRecords = 50'000'000;
// Control headers and text art records whose text we read are small; larger ones are skipped.
constexpr qint64 kMaxControlRecordBytes = qint64{1024} * 1024;

// Control ids as the stream stores them (four characters, the first in the high byte).
constexpr quint32 controlId(const char (&id)[5])
{
    // Matches what le32 yields for the stored id: "tdut" becomes 0x74647574. Ids must be ASCII,
    // since a negative char would sign-extend over the bytes before it.
    return (static_cast<quint32>(id[0]) << 24) | (static_cast<quint32>(id[1]) << 16)
           | (static_cast<quint32>(id[2]) << 8) | static_cast<quint32>(id[3]);
}

constexpr quint32 kRubyControl = controlId("tdut");     // ruby text: the base text and the ruby
constexpr quint32 kOverlapControl = controlId("tcps");  // overlapping characters
// A text art record starts with the four corners of its frame.
constexpr qsizetype kTextArtTextAt = 32;

struct RecordHeader
{
    quint32 tag = 0;
    qint64 size = 0;
    qsizetype headerBytes = 0;  // 4, or 8 with the extended size
};

// The record header at the start of `bytes`; nothing when it is not complete yet.
std::optional<RecordHeader> readHeader(QByteArrayView bytes)
{
    if (bytes.size() < 4) {
        return std::nullopt;
    }
    // Bits 0-9 are the tag and bits 20-31 the size; the bits between are not used here. 0x00A00043
    // is tag 67 with a 10-byte body.
    const quint32 word = le32(bytes, 0);
    RecordHeader header;
    header.tag = word & 0x3FF;
    header.size = word >> 20;
    header.headerBytes = 4;
    // 4095 in the size field means that the real size follows in the next 32 bits, so a body of
    // exactly 4095 bytes needs the long form too.
    if (header.size == 0xFFF) {
        if (bytes.size() < 8) {
            return std::nullopt;
        }
        header.size = le32(bytes, 4);
        header.headerBytes = 8;
    }
    return header;
}

// The MS C runtime rand(): the key of a distribution document is drawn from it.
class MsvcRandom
{
public:
    explicit MsvcRandom(quint32 seed)
        : m_state(seed)
    {}

    quint32 next()
    {
        // Unsigned arithmetic wraps modulo 2^32, which the sequence depends on. Seed 1 gives state
        // 2745024 and returns 41.
        m_state = m_state * 214013U + 2531011U;
        return (m_state >> 16) & 0x7FFF;
    }

private:
    quint32 m_state;
};

// The AES key hidden in the 256 bytes of distribution data.
std::array<unsigned char, 16> distributionKey(QByteArrayView data)
{
    std::array<unsigned char, kDistributeDataBytes> plain{};
    for (qsizetype i = 0; i < kDistributeDataBytes; ++i) {
        plain[static_cast<size_t>(i)] = static_cast<unsigned char>(data[i]);
    }
    MsvcRandom random(le32(data, 0));
    unsigned char mask = 0;
    quint32 run = 0;
    for (size_t i = 0; i < plain.size(); ++i) {
        // One mask byte covers a run of 1 to 16 bytes. The mask is drawn before the run length;
        // swapping the two draws would give a different key.
        if (run == 0) {
            mask = static_cast<unsigned char>(random.next() & 0xFF);
            run = (random.next() & 0x0F) + 1;
        }
        // The first four bytes are the seed and stay as they are, but they still use up the run,
        // so the masks for later bytes depend on counting them.
        if (i >= 4) {
            plain[i] ^= mask;
        }
        --run;
    }
    // The low four bits of the first byte place the key at offset 4 to 19, so it ends at byte 34
    // at the latest. A first byte of 0x2B gives offset 15 and key bytes 15 to 30.
    const size_t offset = 4 + (plain[0] & 0x0F);
    std::array<unsigned char, 16> key{};
    for (size_t i = 0; i < key.size(); ++i) {
        key[i] = plain[offset + i];
    }
    return key;
}

// Why: a paragraph-text character below 32 is a control; these stand for one unit, all others
// carry seven more units of parameters.
bool isOneUnitControl(char16_t c)
{
    return c == 0 || c == 10 || c == 13 || (c >= 24 && c <= 31);
}

}  // namespace

std::optional<FileHeader> parseFileHeader(QByteArrayView stream)
{
    static constexpr QByteArrayView kSignature("HWP Document File");
    // 40 bytes is the end of the flags word at offset 36, the last field read below.
    if (stream.size() < 40 || !stream.startsWith(kSignature)) {
        return std::nullopt;
    }
    FileHeader header;
    header.version = le32(stream, 32);
    // The bits are independent: flags of 5 mean compressed and distribution, without a password.
    const quint32 flags = le32(stream, 36);
    header.compressed = (flags & 0x1) != 0;
    header.password = (flags & 0x2) != 0;
    header.distribution = (flags & 0x4) != 0;
    return header;
}

void SectionReader::writeParagraphText(QByteArrayView body)
{
    // Rounds down, so an odd last byte is ignored.
    const qsizetype units = body.size() / 2;
    for (qsizetype i = 0; i < units; ++i) {
        const char16_t c = le16(body, 2 * i);
        if (c >= 32) {
            m_text.append(QChar(c));
        } else if (c == 13 || c == 10) {
            m_text.endLine();
        } else if (c == 9) {
            m_text.append(QChar(u'\t'));
            // The control takes eight units, seven here and one from the loop: a tab at unit 3
            // makes unit 11 the next one read. A jump past the end just ends the loop.
            i += 7;
        } else if (c == 30 || c == 31) {
            m_text.append(QChar(u' '));  // non-breaking and fixed-width spaces
        } else if (!isOneUnitControl(c)) {
            i += 7;
        }
    }
    // Covers a paragraph without a closing 13 or 10, so that the next record's text starts on its
    // own line.
    if (!m_text.atLineStart()) {
        m_text.endLine();
    }
}

void SectionReader::writeControlText(quint32 tag, QByteArrayView body)
{
    // Starting point for text art, which holds one string; a control header replaces it with the
    // offset just after its id.
    qsizetype at = kTextArtTextAt;
    int strings = 1;
    if (tag == kTagCtrlHeader) {
        if (body.size() < 4) {
            return;
        }
        const quint32 id = le32(body, 0);
        if (id != kRubyControl && id != kOverlapControl) {
            return;
        }
        at = 4;
        strings = id == kRubyControl ? 2 : 1;
    }
    // Each string is a 16-bit count of UTF-16 units and the units; each goes on a line of its own.
    for (int i = 0; i < strings && fits(body, at, 2); ++i) {
        // A count of 3 at offset 4 means text in bytes 6 to 11 and the next count at 12. A count
        // that overruns the body ends this record quietly, keeping strings already written.
        const qint64 bytes = 2LL * le16(body, at);
        if (!fits(body, at + 2, bytes)) {
            return;
        }
        const QByteArrayView units = body.sliced(at + 2, static_cast<qsizetype>(bytes));
        for (qsizetype u = 0; u + 1 < units.size(); u += 2) {
            const char16_t c = le16(units, u);
            if (c == 10 || c == 13) {
                // Breaks only a line that has text, so 13 followed by 10 does not leave an empty
                // line.
                if (!m_text.atLineStart()) {
                    m_text.endLine();
                }
            } else if (c >= 32) {
                m_text.append(QChar(c));
            }
        }
        if (!m_text.atLineStart()) {
            m_text.endLine();
        }
        at += 2 + static_cast<qsizetype>(bytes);
    }
}

// Consumes as many whole records as m_pending holds, moving `at` forward, and leaves the
// unfinished rest for the next feed. After any result but Done the consumed bytes are still in
// m_pending, so feeding must stop there.
StreamOutcome SectionReader::takeRecords()
{
    qsizetype at = 0;
    while (true) {
        if (m_skip > 0) {
            const qint64 drop = std::min<qint64>(m_skip, m_pending.size() - at);
            at += static_cast<qsizetype>(drop);
            m_skip -= drop;
            if (m_skip > 0) {
                break;
            }
        }
        const auto header = readHeader(QByteArrayView(m_pending).sliced(at));
        if (!header) {
            break;
        }
        if (++m_records > kMaxRecords) {
            return StreamOutcome::Malformed;
        }
        const bool paragraph = header->tag == kTagParaText;
        // Why: ruby text, overlapping characters and text art keep their text in the control's
        // own record, not in a paragraph.
        const bool control =
            (header->tag == kTagCtrlHeader || header->tag == kTagTextArt) && header->size <= kMaxControlRecordBytes;
        // Only the size is remembered; the skip at the top of the loop drops the body, over
        // several feeds if need be. Oversized control records go this way too.
        if (!paragraph && !control) {
            at += header->headerBytes;
            m_skip = header->size;
            continue;
        }
        // Tested before waiting for the body, so a huge declared size is refused instead of being
        // gathered in memory.
        if (header->size > kMaxTextRecordBytes) {
            return StreamOutcome::Malformed;
        }
        if (m_pending.size() - at - header->headerBytes < header->size) {
            --m_records;  // counted again when the rest arrives
            break;
        }
        const QByteArrayView body = QByteArrayView(m_pending).sliced(at + header->headerBytes, header->size);
        if (paragraph) {
            writeParagraphText(body);
        } else {
            writeControlText(header->tag, body);
        }
        at += header->headerBytes + static_cast<qsizetype>(header->size);
        if (!m_text.flushIfLarge()) {
            return StreamOutcome::WriteFailed;
        }
        if (m_text.capped()) {
            return StreamOutcome::Capped;
        }
    }
    // Done once after the loop, because `at` and the body views refer to the buffer as it stood
    // during it.
    m_pending.remove(0, at);
    return StreamOutcome::Done;
}

StreamOutcome SectionReader::feed(QByteArrayView bytes)
{
    // A piece lying wholly inside a skipped record is only counted, never copied.
    if (m_skip >= bytes.size() && m_pending.isEmpty()) {
        m_skip -= bytes.size();
        return StreamOutcome::Done;
    }
    m_pending.append(bytes);
    return takeRecords();
}

StreamOutcome SectionReader::finish()
{
    if (m_skip > 0 || !m_pending.isEmpty()) {
        return StreamOutcome::Malformed;
    }
    return StreamOutcome::Done;
}

StreamOutcome writeSectionText(QByteArrayView section, TextBuffer& text)
{
    SectionReader reader(text);
    const StreamOutcome fed = reader.feed(section);
    return fed == StreamOutcome::Done ? reader.finish() : fed;
}

StreamOutcome inflateSection(QByteArrayView compressed, SectionReader& reader, qint64* budget)
{
    z_stream zs{};
    // Negative window bits select raw deflate, without a zlib header or checksum.
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) {
        return StreamOutcome::Malformed;
    }
    std::array<char, std::size_t{64} * 1024> chunk{};
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    zs.avail_in = static_cast<uInt>(compressed.size());
    StreamOutcome outcome = StreamOutcome::Done;
    int status = Z_OK;
    while (outcome == StreamOutcome::Done && status == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(chunk.data());
        zs.avail_out = static_cast<uInt>(chunk.size());
        status = inflate(&zs, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) {
            // Why: a damaged tail still leaves the text inflated before it.
            outcome = StreamOutcome::Malformed;
            break;
        }
        const auto produced = static_cast<qint64>(chunk.size() - zs.avail_out);
        // The budget belongs to the caller and can span several sections. A chunk that would
        // overdraw it is dropped whole, before the reader sees it.
        if (produced > *budget) {
            outcome = StreamOutcome::Malformed;
            break;
        }
        *budget -= produced;
        outcome = reader.feed(QByteArrayView(chunk.data(), static_cast<qsizetype>(produced)));
        // Input has run out with no end-of-stream mark and nothing more to hand over. The reader's
        // own failure, if there is one, takes precedence.
        if (status == Z_OK && produced == 0 && zs.avail_in == 0) {
            outcome = outcome == StreamOutcome::Done ? StreamOutcome::Malformed : outcome;  // cut short
            break;
        }
    }
    // Every exit from the loop comes through here, so the zlib state is released on failures too.
    inflateEnd(&zs);
    return outcome == StreamOutcome::Done ? reader.finish() : outcome;
}

std::optional<QByteArray> decryptViewText(QByteArrayView stream)
{
    const auto header = readHeader(stream);
    if (!header || header->tag != kTagDistributeDocData || header->size != kDistributeDataBytes
        || stream.size() < header->headerBytes + kDistributeDataBytes) {
        return std::nullopt;
    }
    const auto key = distributionKey(stream.sliced(header->headerBytes, kDistributeDataBytes));
    const QByteArrayView body = stream.sliced(header->headerBytes + kDistributeDataBytes);
    // ECB works on whole 16-byte blocks; a remainder is left out, so 100 bytes decrypt as 96.
    const qsizetype length = body.size() - body.size() % 16;
    // The extra block is the output room EVP_DecryptUpdate may ask for beyond its input length.
    QByteArray plain(length + 16, Qt::Uninitialized);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (ctx == nullptr) {
        return std::nullopt;
    }
    int written = 0;
    // With padding on, OpenSSL would hold back the last block for a final call. Switched off, the
    // update delivers all blocks and no final call is needed.
    bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key.data(), nullptr) == 1
              && EVP_CIPHER_CTX_set_padding(ctx, 0) == 1
              && EVP_DecryptUpdate(ctx,
                                   reinterpret_cast<unsigned char*>(plain.data()),
                                   &written,
                                   reinterpret_cast<const unsigned char*>(body.data()),
                                   static_cast<int>(length))
                     == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) {
        return std::nullopt;
    }
    plain.truncate(written);
    return plain;
}

}  // namespace vlt::extract::ole::hwp
