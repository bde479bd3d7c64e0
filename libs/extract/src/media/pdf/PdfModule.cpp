// The PDF module: page text through poppler, and pages without text rendered in grey for the
// OCR module. Loaded by the helper only for a PDF.

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <new>
#include <string>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include "../ModuleAbi.h"

namespace {

// A page with fewer visible characters than this is taken for a scan and read by OCR.
constexpr int kMinTextCharacters = 4;
// Why: 200 dpi keeps ordinary print sizes well above the height OCR needs, at a quarter of the
// pixels of 400 dpi; big pages are rendered coarser to stay under the pixel limit.
constexpr double kRenderDpi = 200.0;
constexpr double kLowestDpi = 50.0;
constexpr double kPointsPerInch = 72.0;

void quiet(const std::string& /*message*/, void* /*closure*/) {}

int visibleCharacters(const poppler::byte_array& utf8)
{
    int count = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        // Counts characters (not continuation bytes) that are not blanks or control codes.
        if (byte > 0x20 && (byte & 0xc0) != 0x80) {
            ++count;
        }
    }
    return count;
}

// Renders a page in grey and hands it to the OCR callback.
int ocrPage(const poppler::page& page, const VltImageLimits& limits, VltGreyOcrCallback ocr, void* context)
{
    if (ocr == nullptr || !poppler::page_renderer::can_render()) {
        return VLT_MODULE_INCOMPLETE;
    }
    const poppler::rectf box = page.page_rect();
    const double inches = (box.width() / kPointsPerInch) * (box.height() / kPointsPerInch);
    if (!(inches > 0.0)) {
        return VLT_MODULE_INCOMPLETE;
    }
    double dpi = kRenderDpi;
    if (inches * dpi * dpi > static_cast<double>(limits.maxPixelsPerPage)) {
        dpi = std::sqrt(static_cast<double>(limits.maxPixelsPerPage) / inches);
    }
    if (dpi < kLowestDpi) {
        return VLT_MODULE_INCOMPLETE;
    }
    poppler::page_renderer renderer;
    renderer.set_image_format(poppler::image::format_gray8);
    renderer.set_render_hint(poppler::page_renderer::antialiasing);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing);
    const poppler::image image = renderer.render_page(&page, dpi, dpi);
    if (!image.is_valid()) {
        return VLT_MODULE_INCOMPLETE;
    }
    return ocr(context,
               reinterpret_cast<const unsigned char*>(image.const_data()),
               image.width(),
               image.height(),
               image.bytes_per_row(),
               static_cast<int>(dpi));
}

int documentText(const unsigned char* data,
                 size_t size,
                 const VltImageLimits* limits,
                 VltTextCallback text,
                 VltGreyOcrCallback ocr,
                 void* context) noexcept
{
    try {
        poppler::set_debug_error_function(&quiet, nullptr);
        if (size > static_cast<size_t>(INT_MAX)) {
            return VLT_MODULE_MALFORMED;
        }
        // Why: no password is ever tried; a document that needs one is reported as locked.
        const std::unique_ptr<poppler::document> document(
            poppler::document::load_from_raw_data(reinterpret_cast<const char*>(data), static_cast<int>(size)));
        if (!document) {
            return VLT_MODULE_MALFORMED;
        }
        if (document->is_locked()) {
            return VLT_MODULE_LOCKED;
        }
        int status = VLT_MODULE_OK;
        const int pages = document->pages();
        for (int i = 0; i < pages; ++i) {
            const std::unique_ptr<poppler::page> page(document->create_page(i));
            if (!page) {
                status = VLT_MODULE_INCOMPLETE;
                continue;
            }
            const poppler::byte_array utf8 = page->text().to_utf8();
            int result = VLT_MODULE_OK;
            if (visibleCharacters(utf8) >= kMinTextCharacters) {
                result = text(context, utf8.data(), utf8.size()) == 0 ? VLT_MODULE_OK : VLT_MODULE_STOPPED;
            } else {
                result = ocrPage(*page, *limits, ocr, context);
            }
            if (result == VLT_MODULE_STOPPED) {
                return result;
            }
            if (result != VLT_MODULE_OK) {
                status = VLT_MODULE_INCOMPLETE;
            }
        }
        return status;
    } catch (const std::bad_alloc&) {
        return VLT_MODULE_FAILED;
    } catch (...) {
        return VLT_MODULE_MALFORMED;
    }
}

constexpr VltPdfModule kModule{VLT_MODULE_ABI_VERSION, &documentText};

}  // namespace

extern "C" __attribute__((visibility("default"))) const VltPdfModule* vlt_pdf_module(void)
{
    return &kModule;
}
