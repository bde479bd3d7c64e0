/*
 * Connects the modules' C callbacks to the text sink and turns a finished call into an outcome.
 * Recognised grey pages and plain text pages go through the same onText and so into the same sink.
 * Ask for the outcome only after the module call has returned, since it combines the status with
 * what the sink went through.
 */
#include "ModuleText.h"

#include "ModuleLoader.h"

namespace vlt::extract::media {

int ModuleTextWriter::onText(void* context, const char* utf8, size_t size)
{
    auto& self = *static_cast<ModuleTextWriter*>(context);
    if (!self.m_sink.writeUtf8(QByteArrayView(utf8, static_cast<qsizetype>(size))) || !self.m_sink.newline()) {
        // The module sees the same nonzero return for a failed write and for the cap; this flag
        // tells them apart later.
        self.m_writeFailed = true;
        return 1;
    }
    return self.m_sink.capped() ? 1 : 0;
}

int ModuleTextWriter::onGrey(
    void* context, const unsigned char* pixels, int width, int height, int bytesPerLine, int dpi)
{
    const VltOcrModule* ocr = ocrModule();
    if (ocr == nullptr) {
        return VLT_MODULE_FAILED;
    }
    return ocr->greyText(pixels, width, height, bytesPerLine, dpi, &ModuleTextWriter::onText, context);
}

Result<DocumentOutcome> ModuleTextWriter::outcome(int status) const
{
    if (m_writeFailed) {
        return fail(ExtractErrc::WriteFailed, m_sink.errorString());
    }
    if (m_sink.capped()) {
        return DocumentOutcome::LimitReached;
    }
    switch (status) {
    case VLT_MODULE_OK:
        return DocumentOutcome::Written;
    case VLT_MODULE_STOPPED:
    case VLT_MODULE_INCOMPLETE:
        // Why: a refused or unreadable page means the text is not all there; the caller must not
        // take the file for clean.
        return DocumentOutcome::LimitReached;
    case VLT_MODULE_LOCKED:
        return DocumentOutcome::Locked;
    case VLT_MODULE_MALFORMED:
        return DocumentOutcome::Malformed;
    // Covers VLT_MODULE_FAILED and values outside the enum.
    default:
        return DocumentOutcome::Unsupported;
    }
}

Result<QByteArray> readWhole(QIODevice& in)
{
    QByteArray bytes;
    // The reservation only saves regrowth; the loop reads until a read returns 0, whatever size
    // the device gave.
    if (!in.isSequential() && in.size() > 0) {
        bytes.reserve(static_cast<qsizetype>(in.size()));
    }
    char buffer[64 * 1024];
    for (;;) {
        const qint64 got = in.read(buffer, sizeof buffer);
        if (got < 0) {
            return fail(ExtractErrc::ReadFailed, in.errorString());
        }
        if (got == 0) {
            return bytes;
        }
        bytes.append(buffer, static_cast<qsizetype>(got));
    }
}

}  // namespace vlt::extract::media
