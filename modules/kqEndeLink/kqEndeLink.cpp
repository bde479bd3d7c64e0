/*
 * Exposes the shared file encryption as C functions with one fixed format, turning the callers'
 * UTF-16 paths into UTF-8 first. Each file operation sends its result and error text through
 * remember, which keeps the text of a failure per thread until edl_GetLastError copies it out.
 */
#include "kqEndeLink.h"

#include <mutex>
#include <string>

#include "ModuleFiles.h"

namespace {

using namespace vlt::modules;

const ModuleFormat kFormat{{'V', 'L', 'T', 'E', 'D', 'L', 0x1A, 0x01}, "kqEndeLink.key"};

thread_local std::string lastError;

int remember(int result, const std::string& error)
{
    // 0 is an answer (not encrypted), not a failure, so like a success it leaves the text of an
    // earlier failure in place.
    if (result < 0) {
        lastError = error;
    }
    return result;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int edl_IsEncryptedFile(const char16_t* path, int /*reserved*/)
{
    std::string error;
    return remember(isEncrypted(kFormat, toUtf8(path), error), error);
}

__attribute__((visibility("default"))) int edl_EncryptFile(const char16_t* src, const char16_t* dst, int /*reserved*/)
{
    std::string error;
    return remember(encryptFile(kFormat, toUtf8(src), toUtf8(dst), error), error);
}

__attribute__((visibility("default"))) int edl_DecryptFile(const char16_t* src, const char16_t* dst, int /*reserved*/)
{
    std::string error;
    return remember(decryptFile(kFormat, toUtf8(src), toUtf8(dst), error), error);
}

__attribute__((visibility("default"))) int edl_GetLastError(char16_t* buf, int units)
{
    copyOut(toUtf16(lastError), buf, units);
    return 1;
}

__attribute__((visibility("default"))) int edl_SetSiteInfo(const char16_t* site)
{
    static std::mutex mutex;
    static std::string current;
    const std::lock_guard lock(mutex);
    current = toUtf8(site);
    return 1;
}
}
