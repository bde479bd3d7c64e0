#include "vlt/core/AnsiCodec.h"

#include <cerrno>
#include <cstring>

#include <iconv.h>

namespace vlt::ansi {
namespace {

constexpr const char* kCodePage = "CP949";

// iconv handle that closes itself.
class Converter
{
public:
    Converter(const char* to, const char* from)
        : m_handle(iconv_open(to, from))
    {}

    ~Converter()
    {
        if (valid()) {
            iconv_close(m_handle);
        }
    }

    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool valid() const { return m_handle != reinterpret_cast<iconv_t>(-1); }

    // Converts as much as possible; returns false on an invalid or unmappable sequence and leaves
    // `in` at the offending input.
    bool convert(const char*& in, size_t& inLeft, QByteArray& out)
    {
        char buffer[4096];
        while (inLeft > 0) {
            char* outPtr = buffer;
            size_t outLeft = sizeof(buffer);
            // iconv's interface takes a non-const input pointer but never writes through it.
            char* inPtr = const_cast<char*>(in);
            const size_t rc = iconv(m_handle, &inPtr, &inLeft, &outPtr, &outLeft);
            in = inPtr;
            out.append(buffer, static_cast<qsizetype>(outPtr - buffer));
            if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
                return false;
            }
        }
        return true;
    }

private:
    iconv_t m_handle;
};

// Length in bytes of the UTF-8 sequence that starts with `lead`.
size_t utf8SequenceLength(unsigned char lead)
{
    if (lead < 0x80) {
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        return 2;
    }
    if ((lead & 0xF0) == 0xE0) {
        return 3;
    }
    return 4;
}

}  // namespace

QByteArray fromUnicode(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    Converter converter(kCodePage, "UTF-8");
    if (!converter.valid()) {
        return out;
    }
    const char* in = utf8.constData();
    size_t inLeft = static_cast<size_t>(utf8.size());
    while (!converter.convert(in, inLeft, out) && inLeft > 0) {
        // Why: the platform replaces an unmappable character by '?', so a round trip of such
        // text is lossy in the same, visible way.
        const size_t skip = std::min(inLeft, utf8SequenceLength(static_cast<unsigned char>(*in)));
        out.append('?');
        in += skip;
        inLeft -= skip;
    }
    return out;
}

QString toUnicode(const QByteArray& bytes)
{
    QByteArray utf8;
    utf8.reserve(bytes.size() * 3 / 2);
    Converter converter("UTF-8", kCodePage);
    if (!converter.valid()) {
        return {};
    }
    const char* in = bytes.constData();
    size_t inLeft = static_cast<size_t>(bytes.size());
    while (!converter.convert(in, inLeft, utf8) && inLeft > 0) {
        // An invalid lead byte or an incomplete pair: replace one byte and go on.
        utf8.append("\xEF\xBF\xBD");
        ++in;
        --inLeft;
    }
    return QString::fromUtf8(utf8);
}

QString toUnicode(const char* bytes, qsizetype size)
{
    const auto length = static_cast<qsizetype>(strnlen(bytes, static_cast<size_t>(size)));
    return toUnicode(QByteArray(bytes, length));
}

}  // namespace vlt::ansi
