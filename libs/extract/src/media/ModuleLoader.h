#pragma once

#include "ModuleAbi.h"

// The loadable readers. They live beside the running program and are opened on first use only,
// so a task that never meets a PDF or an image never maps poppler or tesseract.
namespace vlt::extract::media {

// The PDF module; null when it is missing or does not match this build.
[[nodiscard]] const VltPdfModule* pdfModule();

// The OCR module; null when it is missing or does not match this build. Limits OCR to one
// thread before tesseract is loaded.
[[nodiscard]] const VltOcrModule* ocrModule();

// True when the module file (VLT_PDF_MODULE_FILE or VLT_OCR_MODULE_FILE) is mapped into this
// process; loads nothing.
[[nodiscard]] bool moduleLoaded(const char* fileName);

}  // namespace vlt::extract::media
