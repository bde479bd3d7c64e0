#include "ReaderModule.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <vlt/extract/ProgramFolder.h>

namespace vlt::filterlink {
namespace {

ReaderTaskEntry loadEntry()
{
    // Why: one thread per OCR keeps a helper per scan worker from taking every core. OpenMP reads
    // its limit once, when its runtime loads, and the module is what brings the runtime in.
    ::setenv("OMP_THREAD_LIMIT", "1", 1);
    std::string error;
    auto* entry =
        reinterpret_cast<ReaderTaskEntry>(extract::moduleEntry(kReaderModuleFile, kReaderModuleEntry, &error));
    if (entry == nullptr) {
        (void)std::fprintf(stderr, "kqFilterLink: %s\n", error.c_str());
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
