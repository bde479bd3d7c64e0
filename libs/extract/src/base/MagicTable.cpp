/*
 * Recognises a format by comparing the head of a file with a table of signatures. Rows are tried
 * in order, and a row answers only when its bytes match at its offset and its extra check, if it
 * has one, agrees. A refused check does not end the search; later rows still get their turn.
 */
#include "vlt/extract/MagicTable.h"

#include <array>
#include <cstdint>

#include "vlt/extract/FormatCodeValues.h"

namespace vlt::extract {
namespace {

using namespace std::string_view_literals;

// The caller must make sure that four bytes exist at `at`. They are taken from the last to the
// first, so 28 00 00 00 in hex gives 40. The cast to an unsigned byte matters where char is
// signed: 0xFF would otherwise spread ones over the higher bits.
std::uint32_t readLe32(std::string_view head, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<std::uint8_t>(head[at + i]);
    }
    return value;
}

// "BM" alone starts too many text files: also ask for zero reserved fields and a known DIB
// header size.
bool bmpCheck(std::string_view head)
{
    // 18 bytes cover the last field read, four bytes at offset 14.
    if (head.size() < 18 || readLe32(head, 6) != 0) {
        return false;
    }
    const std::uint32_t dib = readLe32(head, 14);
    return dib == 12 || dib == 40 || dib == 52 || dib == 56 || dib == 64 || dib == 108 || dib == 124;
}

// "BZh" must be followed by a block size digit and a block or end-of-stream signature.
bool bzip2Check(std::string_view head)
{
    // Ten bytes are the three letters, the digit and the six signature bytes compared below.
    if (head.size() < 10 || head[3] < '1' || head[3] > '9') {
        return false;
    }
    const std::string_view block = head.substr(4, 6);
    return block == "1AY&SY"sv || block == "\x17\x72\x45\x38\x50\x90"sv;
}

// LZH headers name their method at offset 2 as "-lh?-" or "-lz?-".
bool lzhCheck(std::string_view head)
{
    // The table row has already matched "-l" at offset 2, so only the rest is tested: in "-lh5-"
    // the 'h' is at offset 4 and the closing '-' at offset 6, while the '5' may be anything.
    return head.size() >= 7 && (head[4] == 'h' || head[4] == 'z') && head[6] == '-';
}

// The sv suffix keeps NUL bytes inside a signature: "II*\0"sv is four bytes long, where a
// conversion from a plain C string would stop at three. Signatures that are weak alone need a
// check function in their row.
constexpr std::array kMagicTable{
    MagicEntry{0, "\xEF\xBB\xBF"sv, code::kText, "UTF-8 BOM"sv},
    MagicEntry{0, "\xFF\xFE"sv, code::kText, "UTF-16LE BOM"sv},
    MagicEntry{0, "\xFE\xFF"sv, code::kText, "UTF-16BE BOM"sv},
    MagicEntry{0, "PK\x03\x04"sv, code::kZip, "ZIP"sv},
    MagicEntry{0, "PK\x05\x06"sv, code::kZip, "ZIP (empty)"sv},
    MagicEntry{0, "PK\x07\x08"sv, code::kZip, "ZIP (spanned)"sv},
    MagicEntry{0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv, code::kOleDocument, "OLE compound file"sv},
    MagicEntry{0, "%PDF-"sv, code::kPdf, "PDF"sv},
    MagicEntry{0, "\x89PNG\r\n\x1A\n"sv, code::kPng, "PNG"sv},
    MagicEntry{0, "\xFF\xD8\xFF"sv, code::kJpeg, "JPEG"sv},
    MagicEntry{0, "GIF87a"sv, code::kGif, "GIF"sv},
    MagicEntry{0, "GIF89a"sv, code::kGif, "GIF"sv},
    MagicEntry{0, "BM"sv, code::kBmp, "BMP"sv, &bmpCheck},
    MagicEntry{0, "II*\0"sv, code::kTiff, "TIFF (little-endian)"sv},
    MagicEntry{0, "MM\0*"sv, code::kTiff, "TIFF (big-endian)"sv},
    MagicEntry{0, "Rar!\x1A\x07"sv, code::kRar, "RAR"sv},
    MagicEntry{0, "7z\xBC\xAF\x27\x1C"sv, code::kSevenZip, "7z"sv},
    MagicEntry{0, "\x1F\x8B\x08"sv, code::kGzip, "GZIP"sv},
    MagicEntry{0, "BZh"sv, code::kBzip2, "BZIP2"sv, &bzip2Check},
    MagicEntry{0, "MSCF\0\0\0\0"sv, code::kCab, "CAB"sv},
    MagicEntry{2, "-l"sv, code::kLzh, "LZH"sv, &lzhCheck},
    MagicEntry{257, "ustar"sv, code::kTar, "TAR"sv},
};

}  // namespace

std::span<const MagicEntry> magicTable()
{
    return kMagicTable;
}

int probeHead(std::string_view head)
{
    for (const MagicEntry& entry : kMagicTable) {
        // The length test comes first because substr throws when the offset lies past the end. It
        // also means a short head simply misses far rows: TAR needs 257 + 5 = 262 bytes.
        if (head.size() < entry.offset + entry.magic.size()
            || head.substr(entry.offset, entry.magic.size()) != entry.magic) {
            continue;
        }
        if (entry.check == nullptr || entry.check(head)) {
            return entry.formatCode;
        }
    }
    return code::kUnknown;
}

}  // namespace vlt::extract
