/*
 * Sorts an image by its leading bytes and measures it from its headers, giving a plan that the
 * decoding code consults before it allocates pixels. An empty result means malformed, while a
 * false page entry means readable but too large, and callers report the two differently. BMP and
 * GIF sizes come from the project's own walkers, TIFF, PNG and JPEG sizes from leptonica.
 */
#include "PixelGuard.h"

#include <leptonica/allheaders.h>

namespace vlt::extract::ocr {
namespace {

// A page without a positive size counts as over the limit. The 64-bit parameters matter: 50,000 x
// 50,000 is 2.5 billion, more than a 32-bit int holds.
bool withinLimit(std::int64_t width, std::int64_t height, const VltImageLimits& limits)
{
    return width > 0 && height > 0 && width * height <= limits.maxPixelsPerPage;
}

std::optional<ImagePlan> planBmp(std::span<const std::uint8_t> bytes, const VltImageLimits& limits)
{
    auto header = readBmpHeader(bytes);
    if (!header || header->width <= 0 || header->height <= 0) {
        return std::nullopt;
    }
    ImagePlan plan;
    plan.format = ImageFormat::Bmp;
    plan.pageWithinLimit.push_back(withinLimit(header->width, header->height, limits));
    // The BMP branch of imageText dereferences this without a check, so each BMP plan must carry
    // its header.
    plan.bmp = std::move(header);
    return plan;
}

// With a limit of 10 million, 30 frames of 2 million each are refused: every frame fits, but their
// 60 million exceed the total of 40 million.
std::optional<ImagePlan> planGif(std::span<const std::uint8_t> bytes, const VltImageLimits& limits)
{
    const auto size = readGifSize(bytes);
    if (!size) {
        return std::nullopt;
    }
    ImagePlan plan;
    plan.format = ImageFormat::Gif;
    // Why: the GIF reader decodes every frame to keep only the first, so all frames count.
    plan.pageWithinLimit.push_back(size->screenPixels <= limits.maxPixelsPerPage
                                   && size->largestFrame <= limits.maxPixelsPerPage
                                   && size->totalFramePixels <= 4 * limits.maxPixelsPerPage);
    return plan;
}

std::optional<ImagePlan> planTiff(std::span<const std::uint8_t> bytes, const VltImageLimits& limits)
{
    ImagePlan plan;
    plan.format = ImageFormat::Tiff;
    // Runs one past the limit on purpose: with maxPages 20, a 21st entry tells tiffText to report
    // the text as incomplete.
    for (int n = 0; n <= limits.maxPages; ++n) {
        l_int32 width = 0;
        l_int32 height = 0;
        l_int32 bps = 0;
        l_int32 spp = 0;
        l_int32 res = 0;
        l_int32 cmap = 0;
        l_int32 format = 0;
        // A failed read ends the list but keeps the pages already found.
        if (readHeaderMemTiff(bytes.data(), bytes.size(), n, &width, &height, &bps, &spp, &res, &cmap, &format) != 0) {
            break;
        }
        plan.pageWithinLimit.push_back(withinLimit(width, height, limits));
    }
    if (plan.pageWithinLimit.empty()) {
        return std::nullopt;
    }
    return plan;
}

// PNG and JPEG: leptonica reads their size from the header without decoding.
std::optional<ImagePlan> planPlain(std::span<const std::uint8_t> bytes, const VltImageLimits& limits)
{
    l_int32 format = 0;
    l_int32 width = 0;
    l_int32 height = 0;
    l_int32 bps = 0;
    l_int32 spp = 0;
    l_int32 cmap = 0;
    if (pixReadHeaderMem(bytes.data(), bytes.size(), &format, &width, &height, &bps, &spp, &cmap) != 0) {
        return std::nullopt;
    }
    // The format stays at its PngOrJpeg default, which sends imageText to the general pixReadMem.
    ImagePlan plan;
    plan.pageWithinLimit.push_back(withinLimit(width, height, limits));
    return plan;
}

}  // namespace

std::optional<ImagePlan> planImage(std::span<const std::uint8_t> bytes, const VltImageLimits& limits)
{
    // Why: leptonica's signature test reads 12 bytes.
    if (bytes.size() < 12) {
        return std::nullopt;
    }
    setMsgSeverity(L_SEVERITY_NONE);
    if (bytes[0] == 'B' && bytes[1] == 'M') {
        return planBmp(bytes, limits);
    }
    l_int32 format = IFF_UNKNOWN;
    if (findFileFormatBuffer(bytes.data(), &format) != 0) {
        return std::nullopt;
    }
    switch (format) {
    case IFF_GIF:
        return planGif(bytes, limits);
    case IFF_TIFF:
    case IFF_TIFF_PACKBITS:
    case IFF_TIFF_RLE:
    case IFF_TIFF_G3:
    case IFF_TIFF_G4:
    case IFF_TIFF_LZW:
    case IFF_TIFF_ZIP:
    case IFF_TIFF_JPEG:
        return planTiff(bytes, limits);
    case IFF_PNG:
    case IFF_JFIF_JPEG:
        return planPlain(bytes, limits);
    default:
        return std::nullopt;
    }
}

}  // namespace vlt::extract::ocr
