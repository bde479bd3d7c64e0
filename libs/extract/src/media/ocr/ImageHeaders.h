#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Reading image headers without decoding, and the BMP decoding leptonica lacks. Pure code over a
// byte span: every offset is checked against the span before it is read.
namespace vlt::extract::ocr {

struct BmpHeader
{
    std::int64_t width = 0;
    std::int64_t height = 0;  // rows; the file's sign (bottom-up or top-down) is in topDown
    bool topDown = false;
    int bitsPerPixel = 0;
    int compression = 0;  // 0 none, 1 RLE8, 2 RLE4, others as the file says
    std::size_t pixelOffset = 0;
    std::vector<std::uint8_t> paletteGrey;  // each palette entry as grey
};

inline constexpr int kBmpRle8 = 1;
inline constexpr int kBmpRle4 = 2;

// The header of a Windows BMP (BITMAPINFOHEADER or later; the old core header gives only the
// size). Nothing when the bytes are too short or the header is not a BMP's.
[[nodiscard]] std::optional<BmpHeader> readBmpHeader(std::span<const std::uint8_t> bytes);

struct GreyImage
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width bytes per row, top row first
};

// Decodes an RLE8 or RLE4 BMP into grey. Pixels the runs never reach keep palette entry 0, as
// Windows draws them. Nothing for a header that is not RLE; a run past a row or past the data
// ends that row or the image without writing outside it.
[[nodiscard]] std::optional<GreyImage> decodeRleBmp(std::span<const std::uint8_t> bytes, const BmpHeader& header);

struct GifSize
{
    std::int64_t screenPixels = 0;  // the logical screen
    std::int64_t largestFrame = 0;  // the largest frame's pixels
    std::int64_t totalFramePixels = 0;
    int frames = 0;
};

// Walks a GIF's blocks without decompressing any; nothing when the signature or a block is
// broken before the first frame.
[[nodiscard]] std::optional<GifSize> readGifSize(std::span<const std::uint8_t> bytes);

}  // namespace vlt::extract::ocr
