#pragma once

#include <vlt/extract/FilterCommand.h>

// One thread per OCR: tesseract parallelises with OpenMP, and a helper runs beside each scan
// worker, so letting each take every core would only make them fight. OpenMP reads its limit
// from the environment once, when its runtime initialises, and the runtime is loaded at start
// (the archive library needs it) before main() could set anything.
namespace vlt::filterlink {

// True when the process started with OMP_THREAD_LIMIT=1.
[[nodiscard]] bool openMpLimited();

// True when the task may run OCR: the image passes, and a document task on a PDF.
[[nodiscard]] bool mayNeedOcr(const extract::FilterCommand& command);

// Runs this program again, same arguments, with OMP_THREAD_LIMIT=1; returns only on failure.
void restartWithOneOpenMpThread(char* argv[]);

}  // namespace vlt::filterlink
