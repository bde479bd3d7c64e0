#pragma once

// The C interface between the helper and its loadable readers (the PDF and OCR modules). Plain C
// types only: the helper and a module share no C++ object, allocator or exception across it.
// Each module exports one function returning a table of entry points; the helper refuses a
// table whose version differs from its own.

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VLT_MODULE_ABI_VERSION 1

// How a module call ended.
enum VltModuleStatus
{
    VLT_MODULE_OK = 0,
    VLT_MODULE_STOPPED = 1,     // the text callback asked to stop (the text cap was reached)
    VLT_MODULE_LOCKED = 2,      // the document needs a password
    VLT_MODULE_MALFORMED = 3,   // damaged, truncated or not the format its signature says
    VLT_MODULE_INCOMPLETE = 4,  // a page was refused by a limit or could not be read; the rest is given
    VLT_MODULE_FAILED = 5,      // the engine could not start (missing language data, no memory)
};

// Limits a module applies before decoding anything.
struct VltImageLimits
{
    long long maxPixelsPerPage;
    int maxPages;
};

// Receives the text of one page as UTF-8; returns 0 to go on, anything else to stop.
typedef int (*VltTextCallback)(void* context, const char* utf8, size_t size);

// Reads the text of an 8-bit grey image rendered at `dpi` and hands it on as text; returns a
// VltModuleStatus.
typedef int (*VltGreyOcrCallback)(
    void* context, const unsigned char* pixels, int width, int height, int bytesPerLine, int dpi);

struct VltOcrModule
{
    int abiVersion;
    // Every page of an encoded image (PNG, GIF, JPEG, TIFF, BMP including RLE), page by page.
    // `pages` gets the number of pages the image holds (several only for TIFF).
    int (*imageText)(const unsigned char* data,
                     size_t size,
                     const struct VltImageLimits* limits,
                     VltTextCallback text,
                     void* context,
                     int* pages);
    // The text of 8-bit grey pixels rendered at `dpi`.
    int (*greyText)(const unsigned char* pixels,
                    int width,
                    int height,
                    int bytesPerLine,
                    int dpi,
                    VltTextCallback text,
                    void* context);
};

struct VltPdfModule
{
    int abiVersion;
    // Every page's text in order; a page without text is rendered in grey and given to `ocr`
    // (which may be null: then such a page is skipped and the result is VLT_MODULE_INCOMPLETE).
    int (*documentText)(const unsigned char* data,
                        size_t size,
                        const struct VltImageLimits* limits,
                        VltTextCallback text,
                        VltGreyOcrCallback ocr,
                        void* context);
};

typedef const struct VltOcrModule* (*VltOcrModuleEntry)(void);
typedef const struct VltPdfModule* (*VltPdfModuleEntry)(void);

#define VLT_OCR_MODULE_ENTRY "vlt_ocr_module"
#define VLT_PDF_MODULE_ENTRY "vlt_pdf_module"
#define VLT_OCR_MODULE_FILE "libvlt_ocr.so"
#define VLT_PDF_MODULE_FILE "libvlt_pdf.so"

#ifdef __cplusplus
}
#endif
