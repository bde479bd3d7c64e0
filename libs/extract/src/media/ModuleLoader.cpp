#include "ModuleLoader.h"

#include <cstdlib>
#include <string>

#include <dlfcn.h>

#include "vlt/extract/ProgramFolder.h"

namespace vlt::extract::media {
const VltPdfModule* pdfModule()
{
    static const VltPdfModule* const module = []() -> const VltPdfModule* {
        auto* entry = reinterpret_cast<VltPdfModuleEntry>(moduleEntry(VLT_PDF_MODULE_FILE, VLT_PDF_MODULE_ENTRY));
        const VltPdfModule* table = entry != nullptr ? entry() : nullptr;
        return table != nullptr && table->abiVersion == VLT_MODULE_ABI_VERSION ? table : nullptr;
    }();
    return module;
}

const VltOcrModule* ocrModule()
{
    static const VltOcrModule* const module = []() -> const VltOcrModule* {
        // Why: one thread per OCR keeps a helper per scan worker from taking every core. OpenMP
        // reads this once, when its runtime loads; a program that loads it earlier sets it itself.
        ::setenv("OMP_THREAD_LIMIT", "1", 1);
        auto* entry = reinterpret_cast<VltOcrModuleEntry>(moduleEntry(VLT_OCR_MODULE_FILE, VLT_OCR_MODULE_ENTRY));
        const VltOcrModule* table = entry != nullptr ? entry() : nullptr;
        return table != nullptr && table->abiVersion == VLT_MODULE_ABI_VERSION ? table : nullptr;
    }();
    return module;
}

bool moduleLoaded(const char* fileName)
{
    const std::string folder = programFolder();
    void* handle = ::dlopen((folder + fileName).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
        return false;
    }
    ::dlclose(handle);
    return true;
}

}  // namespace vlt::extract::media
