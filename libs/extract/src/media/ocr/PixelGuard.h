#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "../ModuleAbi.h"
#include "ImageHeaders.h"

// The size check made before an image is decoded: which pages may be decoded under the pixel
// limit. Reads headers only (our BMP and GIF walkers, leptonica's PNG, JPEG and TIFF header
// readers); never decodes pixels.
namespace vlt::extract::ocr {

enum class ImageFormat
{
    Bmp,
    Gif,
    Tiff,
    PngOrJpeg,
};

struct ImagePlan
{
    ImageFormat format = ImageFormat::PngOrJpeg;
    // One entry per page read from the headers (TIFF: up to limits.maxPages + 1 directories, so
    // that a file with more pages than the limit shows it); true when the page may be decoded.
    std::vector<bool> pageWithinLimit;
    std::optional<BmpHeader> bmp;  // for a BMP, the header the RLE decoder needs
};

// The plan for `bytes`; nothing when no header of a known format can be read (the image is
// malformed). The caller decodes only pages marked within the limit.
[[nodiscard]] std::optional<ImagePlan> planImage(std::span<const std::uint8_t> bytes, const VltImageLimits& limits);

}  // namespace vlt::extract::ocr
