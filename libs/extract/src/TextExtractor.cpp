/*
 * Runs the Qt-free plain-text conversion on Qt devices. Two small adapters present the input and
 * output as a ByteSource and a ByteSink, convertPlainText does all the work, and its report is
 * then translated into this interface's types. Read and write failures become errors carrying the
 * device's own message, while the other endings are ordinary outcomes.
 */
#include "vlt/extract/TextExtractor.h"

#include <algorithm>

#include "vlt/extract/PlainText.h"

namespace vlt::extract {
namespace {

// Holds only a reference, so the device must outlive the adapter. The same goes for DeviceSink.
class DeviceSource : public ByteSource
{
public:
    explicit DeviceSource(QIODevice& in)
        : m_in(in)
    {}

    std::int64_t read(char* data, std::size_t size) override { return m_in.read(data, static_cast<qint64>(size)); }

private:
    QIODevice& m_in;
};

class DeviceSink : public ByteSink
{
public:
    explicit DeviceSink(QIODevice& out)
        : m_out(out)
    {}

    bool write(std::string_view bytes) override
    {
        const auto size = static_cast<qint64>(bytes.size());
        // ByteSink promises to write everything, so a short write counts as a failure just like
        // -1.
        return m_out.write(bytes.data(), size) == size;
    }

private:
    QIODevice& m_out;
};

}  // namespace

Result<TextReport> extractPlainText(QIODevice& in, QIODevice& out, const TextLimits& limits)
{
    DeviceSource source(in);
    DeviceSink sink(out);
    // Negative limits are raised to 0 before the casts, since -1 as an unsigned value would mean
    // practically no cap. A cap of 0 lets no text out, and a chunk size of 0 is raised to 64 by
    // convertPlainText.
    const PlainTextReport plain =
        convertPlainText(source,
                         sink,
                         static_cast<std::uint64_t>(std::max<qint64>(limits.maxOutputBytes, 0)),
                         static_cast<std::size_t>(std::max<qsizetype>(limits.chunkBytes, 0)));
    TextReport report;
    report.encoding = plain.encoding;
    report.bytesRead = static_cast<qint64>(plain.bytesRead);
    report.bytesWritten = static_cast<qint64>(plain.bytesWritten);
    switch (plain.status) {
    case PlainTextStatus::ReadFailed:
        return fail(ExtractErrc::ReadFailed, in.errorString());
    case PlainTextStatus::WriteFailed:
        return fail(ExtractErrc::WriteFailed, out.errorString());
    case PlainTextStatus::NotText:
        report.outcome = TextOutcome::NotText;
        break;
    case PlainTextStatus::LimitReached:
        report.outcome = TextOutcome::LimitReached;
        break;
    case PlainTextStatus::Written:
        report.outcome = TextOutcome::Written;
        break;
    }
    return report;
}

}  // namespace vlt::extract
