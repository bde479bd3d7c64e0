#pragma once

#include <QIODevice>

#include <vlt/extract/DocumentText.h>
#include <vlt/extract/ExtractError.h>
#include <vlt/extract/TextExtractor.h>

// Images (PNG, GIF, JPEG, TIFF, BMP) read by OCR, for the helper's image tasks.
namespace vlt::extract::media {

// True for the probe codes of the images this reader takes.
[[nodiscard]] bool isImageCode(int formatCode);

struct ImageReport
{
    DocumentOutcome outcome = DocumentOutcome::Written;
    int pages = 0;  // pages in the image (several only for a TIFF)
};

// Writes the text OCR finds on every page of the image to `out` (CP949, a page per line block).
// Content that is no image this reader takes is Unsupported; one whose size is beyond the pixel
// limit is refused before decoding (LimitReached, nothing written for that page).
[[nodiscard]] Result<ImageReport> extractImageText(QIODevice& in, QIODevice& out, const TextLimits& limits);

}  // namespace vlt::extract::media
