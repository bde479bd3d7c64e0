#include "ReaderModule.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <dlfcn.h>
#include <vlt/extract/ProgramFolder.h>

namespace vlt::filterlink {
namespace {

ReaderTaskEntry loadEntry()
{
    // Why: one thread per OCR keeps a helper per scan worker from taking every core. OpenMP reads
    // its limit once, when its runtime loads, and the module is what brings the runtime in.
    ::setenv("OMP_THREAD_LIMIT", "1", 1);
    const std::string path = extract::programFolder() + kReaderModuleFile;
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "kqFilterLink: %s\n", ::dlerror());
        return nullptr;
    }
    auto* entry = reinterpret_cast<ReaderTaskEntry>(::dlsym(handle, kReaderModuleEntry));
    if (entry == nullptr) {
        std::fprintf(stderr, "kqFilterLink: %s has no entry %s\n", path.c_str(), kReaderModuleEntry);
    }
    return entry;
}

}  // namespace

int runInReaderModule(const extract::FilterCommand& command, std::int64_t maxOutputBytes)
{
    static const ReaderTaskEntry entry = loadEntry();
    if (entry == nullptr) {
        return extract::kExitUnsupported;
    }
    return entry(static_cast<int>(command.task), command.input.c_str(), command.output.c_str(), maxOutputBytes);
}

}  // namespace vlt::filterlink
