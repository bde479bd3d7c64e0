/*
 * Checks the BMP and GIF header readers and the RLE bitmap decoder on files assembled byte by
 * byte. The put16 and put32 helpers write fields into the buffers made by bmp and gif, and picture
 * turns a decoded image into rows of text that can be compared with the expected ones. For BMP the
 * order is readBmpHeader first, then decodeRleBmp with the same bytes and that header. The size
 * tests declare enormous dimensions with next to no pixel data.
 */
#include "media/ocr/ImageHeaders.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace vlt::extract::ocr;
using Bytes = std::vector<std::uint8_t>;

// Writes the low byte first, as BMP and GIF store numbers: 0x1234 becomes 34 12. Higher bits are
// dropped, and the caller must make sure that at + 1 lies inside the buffer.
void put16(Bytes& b, std::size_t at, std::uint32_t v)
{
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(Bytes& b, std::size_t at, std::uint32_t v)
{
    put16(b, at, v & 0xffff);
    put16(b, at + 2, v >> 16);
}

// A BMP with a two-colour palette (0 white, 1 black) followed by `pixels`.
Bytes bmp(int width, int height, int bitsPerPixel, int compression, const Bytes& pixels)
{
    // File header, info header and two palette entries of 4 bytes, so the pixels start at 62.
    constexpr std::size_t kPixelsAt = 14 + 40 + 8;
    Bytes b(kPixelsAt, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, static_cast<std::uint32_t>(kPixelsAt + pixels.size()));
    put32(b, 10, kPixelsAt);
    put32(b, 14, 40);
    put32(b, 18, static_cast<std::uint32_t>(width));
    // A negative height marks a top-down image and is stored in two's complement: -2 becomes
    // 0xFFFFFFFE.
    put32(b, 22, static_cast<std::uint32_t>(height));
    put16(b, 26, 1);
    put16(b, 28, static_cast<std::uint32_t>(bitsPerPixel));
    put32(b, 30, static_cast<std::uint32_t>(compression));
    // The palette's colour count, which makes index 9 in the RLE table out of range.
    put32(b, 46, 2);
    b[54] = b[55] = b[56] = 0xff;  // entry 0 white, entry 1 stays black
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

// The decoded image as rows of '#' (black) and '.' (white), top row first.
std::vector<std::string> picture(const GreyImage& image)
{
    std::vector<std::string> rows;
    std::size_t at = 0;  // row after row, without gaps
    for (int y = 0; y < image.height; ++y) {
        std::string row;
        for (int x = 0; x < image.width; ++x) {
            row += image.pixels[at++] == 0 ? '#' : '.';
        }
        rows.push_back(row);
    }
    return rows;
}

struct RleCase
{
    const char* name;
    int bitsPerPixel;
    Bytes data;
    std::vector<std::string> expected;  // 4 pixels wide, top row first
};

TEST(MediaFilterRleBmp, DecodesRunsAndStaysInsideTheImage)
{
    // A pair is a count and a value; a count of 0 introduces an escape: 0 ends the line, 1 ends
    // the image, 2 moves by the next two bytes, and 3 or more copies that many pixels, padded to
    // an even byte count. In the first row, 2,1 and 2,0 draw "##.." at the bottom, 0,0 moves up,
    // and 4,1 draws "####". Pixels that are not drawn come out white. An overlong run is cut at
    // the row's end and does not wrap, and an absolute run with too little data draws nothing.
    const std::vector<RleCase> cases{
        {"runs fill rows from the bottom", 8, {2, 1, 2, 0, 0, 0, 4, 1, 0, 1}, {"####", "##.."}},
        {"absolute run with padding", 8, {0, 3, 1, 0, 1, 0, 1, 1, 0, 1}, {"....", "#.##"}},
        {"delta moves right and up", 8, {0, 2, 1, 1, 1, 1, 0, 1}, {".#..", "...."}},
        {"run longer than the row is cut", 8, {200, 1, 0, 1}, {"....", "####"}},
        {"absolute run past the data stops", 8, {2, 1, 0, 200, 1, 1}, {"....", "##.."}},
        {"more lines than the image ends it", 8, {0, 0, 0, 0, 0, 0, 4, 1}, {"....", "...."}},
        {"delta far outside writes nothing", 8, {0, 2, 255, 255, 4, 1, 0, 1}, {"....", "...."}},
        {"palette index beyond the palette", 8, {4, 9, 0, 1}, {"....", "...."}},
        {"rle4 run alternates nibbles", 4, {4, 0x10, 0, 1}, {"....", "#.#."}},
        {"rle4 absolute run of odd length", 4, {0, 3, 0x11, 0x10, 0, 1}, {"....", "###."}},
    };
    for (const RleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = bmp(4, 2, c.bitsPerPixel, c.bitsPerPixel == 8 ? kBmpRle8 : kBmpRle4, c.data);
        const auto header = readBmpHeader(file);
        ASSERT_TRUE(header);
        const auto image = decodeRleBmp(file, *header);
        ASSERT_TRUE(image);
        EXPECT_EQ(picture(*image), c.expected);
    }
}

TEST(MediaFilterRleBmp, RefusesWhatIsNotAnRleImage)
{
    // The headers themselves are readable, so refusing these files is the decoder's job, not the
    // header reader's.
    const std::vector<std::pair<const char*, Bytes>> cases{
        {"uncompressed", bmp(4, 2, 8, 0, {0, 0, 0, 0})},
        {"rle8 flag on a 4-bit image", bmp(4, 2, 4, kBmpRle8, {0, 1})},
        {"top-down", bmp(4, -2, 8, kBmpRle8, {0, 1})},
        {"zero width", bmp(0, 2, 8, kBmpRle8, {0, 1})},
    };
    for (const auto& [name, file] : cases) {
        SCOPED_TRACE(name);
        const auto header = readBmpHeader(file);
        ASSERT_TRUE(header);
        EXPECT_FALSE(decodeRleBmp(file, *header));
    }
    const Bytes tooShort = {'B', 'M', 0, 0, 0};
    EXPECT_FALSE(readBmpHeader(tooShort));
}

TEST(MediaFilterRleBmp, HeaderGivesTheSizeOfAHugeImageWithoutDecoding)
{
    const auto header = readBmpHeader(bmp(60000, -50000, 8, 0, {}));
    ASSERT_TRUE(header);
    // 3,000,000,000 does not fit in a signed 32-bit integer, so the product must be formed in a
    // wider type. The height comes back positive, with its sign moved to topDown.
    EXPECT_EQ(header->width * header->height, 3'000'000'000LL);
    EXPECT_TRUE(header->topDown);
}

// A GIF of a screen and frames of the given sizes, each frame's data a single empty block.
Bytes gif(int screenWidth, int screenHeight, const std::vector<std::pair<int, int>>& frames, bool extension)
{
    // Signature and screen descriptor, 13 bytes. The zero flags byte means that no global colour
    // table follows.
    Bytes b{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0};
    put16(b, 6, static_cast<std::uint32_t>(screenWidth));
    put16(b, 8, static_cast<std::uint32_t>(screenHeight));
    if (extension) {
        // A graphic control extension: introducer, label, length 4, four data bytes and a
        // terminator.
        b.insert(b.end(), {0x21, 0xf9, 4, 0, 0, 0, 0, 0});
    }
    for (const auto& [w, h] : frames) {
        // Position, size and flags take the first 10 bytes, with width at 5 and height at 7. Then
        // come the LZW code size, a data block of length 1 and the terminator.
        Bytes frame{0x2c, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 0, 0};
        put16(frame, 5, static_cast<std::uint32_t>(w));
        put16(frame, 7, static_cast<std::uint32_t>(h));
        b.insert(b.end(), frame.begin(), frame.end());
    }
    b.push_back(0x3b);
    return b;
}

TEST(MediaFilterGifSize, CountsEveryFrameWithoutDecoding)
{
    const auto plain = readGifSize(gif(10, 20, {{10, 20}}, false));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->screenPixels, 200);
    EXPECT_EQ(plain->largestFrame, 200);
    EXPECT_EQ(plain->frames, 1);

    // A small screen does not hide a huge frame behind an extension block.
    const auto hidden = readGifSize(gif(10, 10, {{1, 1}, {65535, 65535}}, true));
    ASSERT_TRUE(hidden);
    // 4,294,836,225 is also beyond a signed 32-bit integer.
    EXPECT_EQ(hidden->largestFrame, 65535LL * 65535LL);
    EXPECT_EQ(hidden->frames, 2);

    Bytes cut = gif(10, 10, {}, true);
    // Of 22 bytes 18 remain, so the file ends after two of the extension's four data bytes.
    cut.resize(cut.size() - 4);
    EXPECT_FALSE(readGifSize(cut));
}

}  // namespace
