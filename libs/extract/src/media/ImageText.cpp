/*
 * Runs OCR over an encoded image and reports the outcome with the page count. The head is only
 * peeked at, so the later full read still starts at the image's first byte. The module hands text
 * back through ModuleTextWriter during the call, so the bytes and the writer must both outlive it.
 */
#include "ImageText.h"

#include "ModuleLoader.h"
#include "ModuleText.h"
#include "vlt/extract/FormatCodes.h"
#include "vlt/extract/FormatProbe.h"

namespace vlt::extract::media {

bool isImageCode(int formatCode)
{
    switch (formatCode) {
    case code::kBmp:
    case code::kGif:
    case code::kJpeg:
    case code::kTiff:
    case code::kPng:
        return true;
    default:
        return false;
    }
}

Result<ImageReport> extractImageText(QIODevice& in, QIODevice& out, const TextLimits& limits)
{
    if (!isImageCode(probeContent(in.peek(kProbeHeadBytes)))) {
        return ImageReport{DocumentOutcome::Unsupported, 0};
    }
    // Asked for after the probe, so content that is no image never causes the OCR module to be
    // loaded.
    const VltOcrModule* ocr = ocrModule();
    if (ocr == nullptr) {
        return ImageReport{DocumentOutcome::Unsupported, 0};
    }
    const auto bytes = readWhole(in);
    if (!bytes) {
        return tl::unexpected(bytes.error());
    }
    ModuleTextWriter writer(out, limits.maxOutputBytes);
    int pages = 0;
    const int status = ocr->imageText(reinterpret_cast<const unsigned char*>(bytes->constData()),
                                      static_cast<size_t>(bytes->size()),
                                      &kImageLimits,
                                      &ModuleTextWriter::onText,
                                      &writer,
                                      &pages);
    // The writer's own state goes before the module's status, so a failed write returns an error
    // and no report.
    const auto outcome = writer.outcome(status);
    if (!outcome) {
        return tl::unexpected(outcome.error());
    }
    return ImageReport{*outcome, pages};
}

}  // namespace vlt::extract::media
