// The size check made before an image is decoded (BMP and GIF walkers, leptonica's PNG, JPEG and
// TIFF header readers) and our RLE4/RLE8 BMP decoder, on raw file bytes.

#include <cstdint>
#include <cstdlib>

#include "media/ocr/ImageHeaders.h"
#include "media/ocr/PixelGuard.h"

using namespace vlt::extract::ocr;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    // Why: small limits keep the decoder's canvas small; the guard must hold whatever they are.
    const VltImageLimits limits{1 << 20, 4};
    const auto plan = planImage(bytes, limits);
    if (!plan) {
        return 0;
    }
    if (plan->pageWithinLimit.empty() || plan->pageWithinLimit.size() > static_cast<std::size_t>(limits.maxPages) + 1) {
        std::abort();
    }
    if (plan->format == ImageFormat::Bmp && plan->pageWithinLimit.front()) {
        if (const auto image = decodeRleBmp(bytes, *plan->bmp)) {
            const auto pixels = static_cast<std::int64_t>(image->width) * image->height;
            if (pixels > limits.maxPixelsPerPage || image->pixels.size() != static_cast<std::size_t>(pixels)) {
                std::abort();
            }
        }
    }
    return 0;
}
