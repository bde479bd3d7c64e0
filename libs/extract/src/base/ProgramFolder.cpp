/*
 * Finds the running executable's folder through /proc/self/exe and opens shared libraries beside
 * it, so the lookup depends neither on the working directory nor on the loader's search path.
 */
#include "vlt/extract/ProgramFolder.h"

#include <dlfcn.h>
#include <unistd.h>

namespace vlt::extract {

std::string programFolder()
{
    std::string path(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    // readlink cuts a long target silently, so a result that fills the buffer counts as failure.
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) {
        return {};
    }
    path.resize(static_cast<std::size_t>(length));
    // Keeps the trailing slash: "/opt/app/helper" gives "/opt/app/", and callers append a bare
    // file name.
    return path.substr(0, path.rfind('/') + 1);
}

void* moduleEntry(const char* fileName, const char* entryName, std::string* error)
{
    const std::string folder = programFolder();
    if (folder.empty()) {
        if (error != nullptr) {
            *error = "the program's folder cannot be read";
        }
        return nullptr;
    }
    const std::string path = folder + fileName;
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        if (error != nullptr) {
            *error = ::dlerror();
        }
        return nullptr;
    }
    void* entry = ::dlsym(handle, entryName);
    if (entry == nullptr && error != nullptr) {
        *error = path + " has no entry " + entryName;
    }
    return entry;
}

}  // namespace vlt::extract
