// The OCR module: decodes images with leptonica (and our own RLE BMP reader) and reads their
// text with tesseract. The helper loads it only for an image or a PDF page without text, so a
// plain-text task never pays for these libraries.

#include <cstring>
#include <memory>
#include <new>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include "../ModuleAbi.h"
#include "ImageHeaders.h"

namespace {

using namespace vlt::extract::ocr;

constexpr const char* kLanguages = "kor+eng";
// Why: tesseract guesses 70 dpi for an image without a resolution, which shrinks its idea of
// the text size; office scans and screenshots are nearer this.
constexpr int kAssumedDpi = 300;
constexpr int kLowestDpi = 70;
constexpr int kHighestDpi = 2400;

struct PixDeleter
{
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};

using PixPtr = std::unique_ptr<Pix, PixDeleter>;

// The engine is built once and kept: loading the language data is the slow part, and a serving
// helper reads many images.
tesseract::TessBaseAPI* engine()
{
    static std::unique_ptr<tesseract::TessBaseAPI> api;
    if (api) {
        return api.get();
    }
    setMsgSeverity(L_SEVERITY_NONE);
    auto made = std::make_unique<tesseract::TessBaseAPI>();
    made->SetVariable("debug_file", "/dev/null");
    if (made->Init(nullptr, kLanguages, tesseract::OEM_LSTM_ONLY) != 0) {
        return nullptr;
    }
    made->SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
    api = std::move(made);
    return api.get();
}

int sane(int dpi)
{
    return dpi >= kLowestDpi && dpi <= kHighestDpi ? dpi : kAssumedDpi;
}

// Reads the text of the image last given to the engine and hands it on.
int readText(tesseract::TessBaseAPI& api, int dpi, VltTextCallback text, void* context)
{
    api.SetSourceResolution(sane(dpi));
    const std::unique_ptr<char[]> utf8(api.GetUTF8Text());
    api.Clear();
    if (!utf8) {
        return VLT_MODULE_INCOMPLETE;
    }
    return text(context, utf8.get(), std::strlen(utf8.get())) == 0 ? VLT_MODULE_OK : VLT_MODULE_STOPPED;
}

int pixText(Pix* pix, VltTextCallback text, void* context)
{
    tesseract::TessBaseAPI* api = engine();
    if (api == nullptr) {
        return VLT_MODULE_FAILED;
    }
    // Why: tesseract takes 1-, 8- and 32-bit images only, and no palette.
    const int depth = pixGetDepth(pix);
    PixPtr grey((depth == 1 || depth == 8) && pixGetColormap(pix) == nullptr ? pixClone(pix) : pixConvertTo8(pix, 0));
    if (!grey) {
        return VLT_MODULE_INCOMPLETE;
    }
    api->SetImage(grey.get());
    return readText(*api, pixGetXRes(pix), text, context);
}

int greyPixelsText(
    const unsigned char* pixels, int width, int height, int bytesPerLine, int dpi, VltTextCallback text, void* context)
{
    tesseract::TessBaseAPI* api = engine();
    if (api == nullptr) {
        return VLT_MODULE_FAILED;
    }
    api->SetImage(pixels, width, height, 1, bytesPerLine);
    return readText(*api, dpi, text, context);
}

bool withinLimit(std::int64_t width, std::int64_t height, const VltImageLimits& limits)
{
    return width > 0 && height > 0 && width * height <= limits.maxPixelsPerPage;
}

int bmpText(std::span<const std::uint8_t> bytes, const VltImageLimits& limits, VltTextCallback text, void* context)
{
    const auto header = readBmpHeader(bytes);
    if (!header || header->width <= 0 || header->height <= 0) {
        return VLT_MODULE_MALFORMED;
    }
    if (!withinLimit(header->width, header->height, limits)) {
        return VLT_MODULE_INCOMPLETE;
    }
    if (header->compression == kBmpRle8 || header->compression == kBmpRle4) {
        const auto image = decodeRleBmp(bytes, *header);
        if (!image) {
            return VLT_MODULE_MALFORMED;
        }
        return greyPixelsText(image->pixels.data(), image->width, image->height, image->width, 0, text, context);
    }
    PixPtr pix(pixReadMemBmp(bytes.data(), bytes.size()));
    return pix ? pixText(pix.get(), text, context) : VLT_MODULE_MALFORMED;
}

int gifText(std::span<const std::uint8_t> bytes, const VltImageLimits& limits, VltTextCallback text, void* context)
{
    const auto size = readGifSize(bytes);
    if (!size) {
        return VLT_MODULE_MALFORMED;
    }
    // Why: the GIF reader decodes every frame to keep only the first, so all frames count.
    if (size->screenPixels > limits.maxPixelsPerPage || size->largestFrame > limits.maxPixelsPerPage
        || size->totalFramePixels > 4 * limits.maxPixelsPerPage) {
        return VLT_MODULE_INCOMPLETE;
    }
    PixPtr pix(pixReadMemGif(bytes.data(), bytes.size()));
    return pix ? pixText(pix.get(), text, context) : VLT_MODULE_MALFORMED;
}

int tiffText(
    std::span<const std::uint8_t> bytes, const VltImageLimits& limits, VltTextCallback text, void* context, int* pages)
{
    struct PageSize
    {
        l_int32 width = 0;
        l_int32 height = 0;
    };

    std::vector<PageSize> sizes;
    for (int n = 0; n <= limits.maxPages; ++n) {
        PageSize size;
        l_int32 bps = 0;
        l_int32 spp = 0;
        l_int32 res = 0;
        l_int32 cmap = 0;
        l_int32 format = 0;
        if (readHeaderMemTiff(
                bytes.data(), bytes.size(), n, &size.width, &size.height, &bps, &spp, &res, &cmap, &format)
            != 0) {
            break;
        }
        sizes.push_back(size);
    }
    if (sizes.empty()) {
        return VLT_MODULE_MALFORMED;
    }
    *pages = static_cast<int>(sizes.size());
    int status = sizes.size() > static_cast<std::size_t>(limits.maxPages) ? VLT_MODULE_INCOMPLETE : VLT_MODULE_OK;
    for (int n = 0; n < static_cast<int>(sizes.size()) && n < limits.maxPages; ++n) {
        if (!withinLimit(sizes[n].width, sizes[n].height, limits)) {
            status = VLT_MODULE_INCOMPLETE;
            continue;
        }
        PixPtr pix(pixReadMemTiff(bytes.data(), bytes.size(), n));
        if (!pix) {
            status = n == 0 && sizes.size() == 1 ? VLT_MODULE_MALFORMED : VLT_MODULE_INCOMPLETE;
            continue;
        }
        const int page = pixText(pix.get(), text, context);
        if (page == VLT_MODULE_STOPPED || page == VLT_MODULE_FAILED) {
            return page;
        }
        if (page != VLT_MODULE_OK) {
            status = VLT_MODULE_INCOMPLETE;
        }
    }
    return status;
}

// PNG and JPEG: leptonica reads their size from the header without decoding.
int plainText(std::span<const std::uint8_t> bytes, const VltImageLimits& limits, VltTextCallback text, void* context)
{
    l_int32 format = 0;
    l_int32 width = 0;
    l_int32 height = 0;
    l_int32 bps = 0;
    l_int32 spp = 0;
    l_int32 cmap = 0;
    if (pixReadHeaderMem(bytes.data(), bytes.size(), &format, &width, &height, &bps, &spp, &cmap) != 0) {
        return VLT_MODULE_MALFORMED;
    }
    if (!withinLimit(width, height, limits)) {
        return VLT_MODULE_INCOMPLETE;
    }
    PixPtr pix(pixReadMem(bytes.data(), bytes.size()));
    return pix ? pixText(pix.get(), text, context) : VLT_MODULE_MALFORMED;
}

int imageText(const unsigned char* data,
              size_t size,
              const VltImageLimits* limits,
              VltTextCallback text,
              void* context,
              int* pages) noexcept
{
    try {
        *pages = 1;
        const std::span<const std::uint8_t> bytes(data, size);
        // Why: leptonica's signature test reads 12 bytes.
        if (size < 12) {
            return VLT_MODULE_MALFORMED;
        }
        setMsgSeverity(L_SEVERITY_NONE);
        l_int32 format = IFF_UNKNOWN;
        if (data[0] == 'B' && data[1] == 'M') {
            return bmpText(bytes, *limits, text, context);
        }
        if (findFileFormatBuffer(data, &format) != 0) {
            return VLT_MODULE_MALFORMED;
        }
        switch (format) {
        case IFF_GIF:
            return gifText(bytes, *limits, text, context);
        case IFF_TIFF:
        case IFF_TIFF_PACKBITS:
        case IFF_TIFF_RLE:
        case IFF_TIFF_G3:
        case IFF_TIFF_G4:
        case IFF_TIFF_LZW:
        case IFF_TIFF_ZIP:
        case IFF_TIFF_JPEG:
            return tiffText(bytes, *limits, text, context, pages);
        case IFF_PNG:
        case IFF_JFIF_JPEG:
            return plainText(bytes, *limits, text, context);
        default:
            return VLT_MODULE_MALFORMED;
        }
    } catch (const std::bad_alloc&) {
        return VLT_MODULE_FAILED;
    } catch (...) {
        return VLT_MODULE_MALFORMED;
    }
}

int greyText(const unsigned char* pixels,
             int width,
             int height,
             int bytesPerLine,
             int dpi,
             VltTextCallback text,
             void* context) noexcept
{
    try {
        return greyPixelsText(pixels, width, height, bytesPerLine, dpi, text, context);
    } catch (...) {
        return VLT_MODULE_FAILED;
    }
}

constexpr VltOcrModule kModule{VLT_MODULE_ABI_VERSION, &imageText, &greyText};

}  // namespace

extern "C" __attribute__((visibility("default"))) const VltOcrModule* vlt_ocr_module(void)
{
    return &kModule;
}
