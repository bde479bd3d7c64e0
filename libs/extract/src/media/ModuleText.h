#pragma once

#include <QByteArray>
#include <QIODevice>

#include <vlt/extract/DocumentText.h>
#include <vlt/extract/ExtractError.h>
#include <vlt/extract/TextSink.h>

#include "ModuleAbi.h"

// Glue between the modules' C callbacks and the helper's text output.
namespace vlt::extract::media {

// Limits applied by the modules before any image is decoded.
inline constexpr long long kMaxPixelsPerPage = 40'000'000;
inline constexpr int kMaxImagePages = 64;
inline constexpr VltImageLimits kImageLimits{kMaxPixelsPerPage, kMaxImagePages};

// Writes each page a module hands back as a line block of CP949 text and tells the module to
// stop at the text cap. Its address is the callbacks' context.
class ModuleTextWriter
{
public:
    ModuleTextWriter(QIODevice& out, qint64 cap)
        : m_sink(out, cap)
    {}

    // A VltTextCallback.
    static int onText(void* context, const char* utf8, size_t size);
    // A VltGreyOcrCallback: loads the OCR module on first use.
    static int onGrey(void* context, const unsigned char* pixels, int width, int height, int bytesPerLine, int dpi);

    // The outcome of a module call that returned `status`.
    [[nodiscard]] Result<DocumentOutcome> outcome(int status) const;

private:
    TextSink m_sink;
    bool m_writeFailed = false;
};

// All of `in` (inputs are bounded by the caller's size limit).
[[nodiscard]] Result<QByteArray> readWhole(QIODevice& in);

}  // namespace vlt::extract::media
