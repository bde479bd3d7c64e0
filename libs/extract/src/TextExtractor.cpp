#include "vlt/extract/TextExtractor.h"

#include <algorithm>

#include <QStringDecoder>

#include "vlt/core/AnsiCodec.h"
#include "vlt/extract/TextSink.h"

namespace vlt::extract {
namespace {

// Decodes a byte stream chunk by chunk, keeping sequences split between chunks whole.
class ChunkDecoder
{
public:
    explicit ChunkDecoder(TextEncoding encoding) { setEncoding(encoding); }

    TextEncoding encoding() const { return m_encoding; }

    QString decode(QByteArrayView chunk)
    {
        switch (m_encoding) {
        case TextEncoding::Ascii: {
            const auto it = std::find_if(chunk.begin(), chunk.end(), [](char c) { return (c & 0x80) != 0; });
            if (it == chunk.end()) {
                return QString::fromLatin1(chunk);
            }
            // Why: a file may start with pages of ASCII; the first byte above 0x7F decides.
            const auto ascii = static_cast<qsizetype>(it - chunk.begin());
            const QByteArrayView rest = chunk.sliced(ascii);
            setEncoding(chooseUtf8OrCp949(rest));
            return QString::fromLatin1(chunk.first(ascii)) + decode(rest);
        }
        case TextEncoding::Cp949: {
            QByteArray data = m_carry + chunk.toByteArray();
            const qsizetype whole = cp949Boundary(data);
            m_carry = data.sliced(whole);
            data.truncate(whole);
            return ansi::toUnicode(data);
        }
        case TextEncoding::Utf8:
        case TextEncoding::Utf16LE:
        case TextEncoding::Utf16BE:
            break;
        }
        return m_decoder.decode(chunk);
    }

    // The text still held back at the end of the stream.
    QString finish()
    {
        // A lone lead byte at the very end is an invalid sequence like any other.
        return m_carry.isEmpty() ? QString() : QStringLiteral("?");
    }

private:
    void setEncoding(TextEncoding encoding)
    {
        m_encoding = encoding;
        switch (encoding) {
        case TextEncoding::Utf8:
            m_decoder = QStringDecoder(QStringConverter::Utf8);
            break;
        case TextEncoding::Utf16LE:
            m_decoder = QStringDecoder(QStringConverter::Utf16LE);
            break;
        case TextEncoding::Utf16BE:
            m_decoder = QStringDecoder(QStringConverter::Utf16BE);
            break;
        case TextEncoding::Ascii:
        case TextEncoding::Cp949:
            break;
        }
    }

    TextEncoding m_encoding = TextEncoding::Ascii;
    QStringDecoder m_decoder;
    QByteArray m_carry;
};

// Reads until `size` bytes are in or the input ends; -1 on a read error.
qint64 readBlock(QIODevice& in, char* data, qint64 size)
{
    qint64 total = 0;
    while (total < size) {
        const qint64 n = in.read(data + total, size - total);
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            break;
        }
        total += n;
    }
    return total;
}

}  // namespace

Result<TextReport> extractPlainText(QIODevice& in, QIODevice& out, const TextLimits& limits)
{
    const qsizetype chunkBytes = std::max<qsizetype>(limits.chunkBytes, 64);
    QByteArray buffer(chunkBytes, Qt::Uninitialized);
    TextReport report;

    qint64 n = readBlock(in, buffer.data(), chunkBytes);
    if (n < 0) {
        return fail(kReadFailed, in.errorString());
    }
    report.bytesRead = n;
    const QByteArrayView first(buffer.constData(), n);
    const EncodingGuess guess = detectEncoding(first);
    report.encoding = guess.encoding;
    if (!guess.text) {
        report.outcome = TextOutcome::NotText;
        return report;
    }

    ChunkDecoder decoder(guess.encoding);
    TextSink writer(out, limits.maxOutputBytes);
    QString text = decoder.decode(first.sliced(guess.bomLength));
    while (true) {
        if (!writer.write(text)) {
            return fail(kWriteFailed, out.errorString());
        }
        if (writer.capped()) {
            break;
        }
        n = readBlock(in, buffer.data(), chunkBytes);
        if (n < 0) {
            return fail(kReadFailed, in.errorString());
        }
        if (n == 0) {
            if (!writer.write(decoder.finish())) {
                return fail(kWriteFailed, out.errorString());
            }
            break;
        }
        report.bytesRead += n;
        text = decoder.decode(QByteArrayView(buffer.constData(), n));
    }
    report.encoding = decoder.encoding();
    report.bytesWritten = writer.written();
    report.outcome = writer.capped() ? TextOutcome::LimitReached : TextOutcome::Written;
    return report;
}

}  // namespace vlt::extract
