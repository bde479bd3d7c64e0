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
#include "PixelGuard.h"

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

int bmpText(std::span<const std::uint8_t> bytes, const BmpHeader& header, VltTextCallback text, void* context)
{
    if (header.compression == kBmpRle8 || header.compression == kBmpRle4) {
        const auto image = decodeRleBmp(bytes, header);
        if (!image) {
            return VLT_MODULE_MALFORMED;
        }
        return greyPixelsText(image->pixels.data(), image->width, image->height, image->width, 0, text, context);
    }
    PixPtr pix(pixReadMemBmp(bytes.data(), bytes.size()));
    return pix ? pixText(pix.get(), text, context) : VLT_MODULE_MALFORMED;
}

int tiffText(std::span<const std::uint8_t> bytes,
             const ImagePlan& plan,
             const VltImageLimits& limits,
             VltTextCallback text,
             void* context,
             int* pages)
{
    const auto found = static_cast<int>(plan.pageWithinLimit.size());
    *pages = found;
    int status = found > limits.maxPages ? VLT_MODULE_INCOMPLETE : VLT_MODULE_OK;
    for (int n = 0; n < found && n < limits.maxPages; ++n) {
        if (!plan.pageWithinLimit[static_cast<std::size_t>(n)]) {
            status = VLT_MODULE_INCOMPLETE;
            continue;
        }
        PixPtr pix(pixReadMemTiff(bytes.data(), bytes.size(), n));
        if (!pix) {
            status = n == 0 && found == 1 ? VLT_MODULE_MALFORMED : VLT_MODULE_INCOMPLETE;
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
        // Why: nothing is decoded before its size is known to be within the limit.
        const auto plan = planImage(bytes, *limits);
        if (!plan) {
            return VLT_MODULE_MALFORMED;
        }
        if (plan->format == ImageFormat::Tiff) {
            return tiffText(bytes, *plan, *limits, text, context, pages);
        }
        if (!plan->pageWithinLimit.front()) {
            return VLT_MODULE_INCOMPLETE;
        }
        PixPtr pix;
        switch (plan->format) {
        case ImageFormat::Bmp:
            return bmpText(bytes, *plan->bmp, text, context);
        case ImageFormat::Gif:
            pix.reset(pixReadMemGif(bytes.data(), bytes.size()));
            break;
        default:
            pix.reset(pixReadMem(bytes.data(), bytes.size()));
            break;
        }
        return pix ? pixText(pix.get(), text, context) : VLT_MODULE_MALFORMED;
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
