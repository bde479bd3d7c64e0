/*
 * Reads the structure of BMP and GIF data straight from the bytes and decodes run-length BMPs to
 * grey. readBmpHeader gives the dimensions and the grey palette that decodeRleBmp needs, and
 * RleCanvas keeps the write position while the runs are drawn. readGifSize walks the blocks
 * without decompressing any, so frame sizes are known before decoding. le16 and le32 check no
 * bounds; their callers test the length first.
 */
#include "ImageHeaders.h"

#include <algorithm>

namespace vlt::extract::ocr {
namespace {

std::uint32_t le16(std::span<const std::uint8_t> b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at)
{
    return le16(b, at) | (le16(b, at + 2) << 16);
}

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::size_t kInfoHeaderBytes = 40;

// Writes RLE runs into the grey rows; knows where the next pixel goes and refuses to go outside.
class RleCanvas
{
public:
    RleCanvas(GreyImage& image, const std::vector<std::uint8_t>& palette)
        : m_image(image)
        , m_palette(palette)
        , m_row(image.height - 1)
    {}

    // The position advances even when the pixel is dropped, so a run too long for its row does not
    // spill into the next one. An index beyond the palette takes entry 0, which is why the palette
    // must not be empty.
    void put(std::uint8_t index)
    {
        if (m_x < m_image.width && m_row >= 0) {
            const std::size_t at = static_cast<std::size_t>(m_row) * static_cast<std::size_t>(m_image.width)
                                   + static_cast<std::size_t>(m_x);
            m_image.pixels[at] = index < m_palette.size() ? m_palette[index] : m_palette.front();
        }
        ++m_x;
    }

    void endLine()
    {
        m_x = 0;
        --m_row;
    }

    // The file counts dy upwards while rows are numbered from the top. With height 10 the start is
    // row 9, and a move of 3, 2 leads to column 3, row 7.
    void move(int dx, int dy)
    {
        m_x += dx;
        m_row -= dy;
    }

    [[nodiscard]] bool done() const { return m_row < 0; }

private:
    // Both are borrowed, so the image and the palette must outlive the canvas.
    GreyImage& m_image;
    const std::vector<std::uint8_t>& m_palette;
    int m_x = 0;
    int m_row;  // bottom-up: the file's first line is the image's last row
};

}  // namespace

std::optional<BmpHeader> readBmpHeader(std::span<const std::uint8_t> bytes)
{
    // The 26 bytes cover each read of the short header form below.
    if (bytes.size() < kFileHeaderBytes + 12 || bytes[0] != 'B' || bytes[1] != 'M') {
        return std::nullopt;
    }
    BmpHeader header;
    header.pixelOffset = le32(bytes, 10);
    const std::uint32_t infoSize = le32(bytes, kFileHeaderBytes);
    // The short form has 16-bit dimensions and no compression field; its palette is not read, so
    // paletteGrey stays as it was.
    if (infoSize == 12) {
        header.width = le16(bytes, kFileHeaderBytes + 4);
        header.height = le16(bytes, kFileHeaderBytes + 6);
        header.bitsPerPixel = static_cast<int>(le16(bytes, kFileHeaderBytes + 10));
        return header;
    }
    if (infoSize < kInfoHeaderBytes || bytes.size() < kFileHeaderBytes + kInfoHeaderBytes) {
        return std::nullopt;
    }
    header.width = static_cast<std::int32_t>(le32(bytes, kFileHeaderBytes + 4));
    const auto height = static_cast<std::int32_t>(le32(bytes, kFileHeaderBytes + 8));
    header.topDown = height < 0;
    // Widened before the sign is changed, because -2147483648 has no positive counterpart in 32
    // bits.
    header.height = height < 0 ? -static_cast<std::int64_t>(height) : height;
    header.bitsPerPixel = static_cast<int>(le16(bytes, kFileHeaderBytes + 14));
    header.compression = static_cast<int>(le32(bytes, kFileHeaderBytes + 16));
    if (header.bitsPerPixel <= 8) {
        std::uint32_t colours = le32(bytes, kFileHeaderBytes + 32);
        const std::uint32_t most = 1U << header.bitsPerPixel;
        // Zero means a full palette, 256 entries at 8 bits; a larger count than the depth allows
        // is cut to that.
        if (colours == 0 || colours > most) {
            colours = most;
        }
        const std::size_t paletteAt = kFileHeaderBytes + infoSize;
        // Entries are four bytes apart but only three are used. A palette cut by the end of the
        // data just comes out shorter. The weights add up to 256, so the shift by 8 keeps white at
        // 255.
        for (std::uint32_t i = 0; i < colours && paletteAt + std::size_t{4} * i + 3 <= bytes.size(); ++i) {
            const std::size_t at = paletteAt + std::size_t{4} * i;
            // Why: the usual luma weights (0.299, 0.587, 0.114) in integers; B, G, R order.
            header.paletteGrey.push_back(
                static_cast<std::uint8_t>((bytes[at + 2] * 77 + bytes[at + 1] * 150 + bytes[at] * 29) >> 8));
        }
    }
    return header;
}

std::optional<GreyImage> decodeRleBmp(std::span<const std::uint8_t> bytes, const BmpHeader& header)
{
    const bool rle8 = header.compression == kBmpRle8 && header.bitsPerPixel == 8;
    const bool rle4 = header.compression == kBmpRle4 && header.bitsPerPixel == 4;
    // Why: RLE images are bottom-up by definition; a top-down one is not valid.
    if ((!rle8 && !rle4) || header.topDown || header.width <= 0 || header.height <= 0 || header.width > 0x7fffffff
        || header.height > 0x7fffffff || header.paletteGrey.empty() || header.pixelOffset >= bytes.size()) {
        return std::nullopt;
    }
    GreyImage image;
    image.width = static_cast<int>(header.width);
    image.height = static_cast<int>(header.height);
    // Pixels that no run reaches, through a move, an early line end or cut data, keep the colour
    // of entry 0.
    image.pixels.assign(static_cast<std::size_t>(header.width) * static_cast<std::size_t>(header.height),
                        header.paletteGrey.front());
    RleCanvas canvas(image, header.paletteGrey);
    std::size_t at = header.pixelOffset;
    while (at + 1 < bytes.size() && !canvas.done()) {
        const std::uint8_t count = bytes[at];
        const std::uint8_t value = bytes[at + 1];
        at += 2;
        if (count > 0) {
            for (int i = 0; i < count; ++i) {
                // In RLE4 the two halves of the byte alternate, high half first: count 5 with
                // value 0x12 draws 1, 2, 1, 2, 1.
                canvas.put(rle8 ? value : static_cast<std::uint8_t>(i % 2 == 0 ? value >> 4 : value & 0x0f));
            }
            continue;
        }
        // A count of zero is an escape: 0 ends the line, 1 ends the image, 2 moves the position,
        // and 3 or more starts an absolute run.
        if (value == 0) {
            canvas.endLine();
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            if (at + 1 >= bytes.size()) {
                break;
            }
            canvas.move(bytes[at], bytes[at + 1]);
            at += 2;
        } else {
            // An absolute run of `value` pixels, padded to a 16-bit boundary.
            const std::size_t dataBytes = rle8 ? value : (static_cast<std::size_t>(value) + 1) / 2;
            // A run cut by the end of the data is not drawn; the image is returned with what came
            // before it.
            if (at + dataBytes > bytes.size()) {
                break;
            }
            for (int i = 0; i < value; ++i) {
                const std::uint8_t b =
                    bytes[at + (rle8 ? static_cast<std::size_t>(i) : static_cast<std::size_t>(i / 2))];
                canvas.put(rle8 ? b : static_cast<std::uint8_t>(i % 2 == 0 ? b >> 4 : b & 0x0f));
            }
            // In RLE4 a run of 5 pixels has 3 data bytes and 1 of padding, so this moves on by 4.
            at += dataBytes + (dataBytes % 2);
        }
    }
    return image;
}

std::optional<GifSize> readGifSize(std::span<const std::uint8_t> bytes)
{
    constexpr std::size_t kScreenBytes = 13;
    if (bytes.size() < kScreenBytes || bytes[0] != 'G' || bytes[1] != 'I' || bytes[2] != 'F') {
        return std::nullopt;
    }
    GifSize size;
    // Widened first, since 65535 times 65535 does not fit in a signed 32-bit integer.
    size.screenPixels = static_cast<std::int64_t>(le16(bytes, 6)) * le16(bytes, 8);
    std::size_t at = kScreenBytes;
    if ((bytes[10] & 0x80) != 0) {
        // Skips the global colour table of three bytes an entry: low bits 7 give 256 entries, 768
        // bytes. This may pass the end, and then the loop below does not run.
        at += 3 * (std::size_t{2} << (bytes[10] & 0x07));
    }
    // Skips data sub-blocks (a length byte, then that many bytes, until a zero length).
    const auto skipSubBlocks = [&]() {
        while (at < bytes.size() && bytes[at] != 0) {
            at += std::size_t{1} + bytes[at];
        }
        ++at;
        // False when the data ended before the zero length; a terminator in the very last byte
        // still counts as complete.
        return at <= bytes.size();
    };
    while (at < bytes.size()) {
        const std::uint8_t block = bytes[at++];
        if (block == 0x3b) {
            break;
        }
        if (block == 0x21) {
            ++at;  // the extension's label
            if (!skipSubBlocks()) {
                break;
            }
            continue;
        }
        // An image descriptor has nine bytes after its 0x2c marker. Another marker or a cut
        // descriptor ends the walk, keeping the frames counted so far.
        if (block != 0x2c || at + 9 > bytes.size()) {
            break;
        }
        const std::int64_t pixels = static_cast<std::int64_t>(le16(bytes, at + 4)) * le16(bytes, at + 6);
        const std::uint8_t flags = bytes[at + 8];
        at += 9;
        if ((flags & 0x80) != 0) {
            at += 3 * (std::size_t{2} << (flags & 0x07));
        }
        ++at;  // the LZW code size
        // Counted before its data is skipped, so a frame whose data is cut short is still
        // included.
        ++size.frames;
        size.largestFrame = std::max(size.largestFrame, pixels);
        size.totalFramePixels += pixels;
        if (!skipSubBlocks()) {
            break;
        }
    }
    if (size.frames == 0) {
        return std::nullopt;
    }
    return size;
}

}  // namespace vlt::extract::ocr
