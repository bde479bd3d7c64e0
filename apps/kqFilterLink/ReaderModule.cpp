#include "ReaderModule.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <dlfcn.h>
#include <unistd.h>

namespace vlt::filterlink {
namespace {

// The folder of the running program, with a trailing '/'.
std::string programFolder()
{
    std::string path(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) {
        return {};
    }
    path.resize(static_cast<std::size_t>(length));
    return path.substr(0, path.rfind('/') + 1);
}

ReaderTaskEntry loadEntry()
{
    // Why: one thread per OCR keeps a helper per scan worker from taking every core. OpenMP reads
    // its limit once, when its runtime loads, and the module is what brings the runtime in.
    ::setenv("OMP_THREAD_LIMIT", "1", 1);
    const std::string path = programFolder() + kReaderModuleFile;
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
