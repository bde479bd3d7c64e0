/*
 * Exposes the shared file encryption and the file identity as C functions, and keeps one record of
 * the operator information last handed in. File operations leave their error text in a per-thread
 * string that tsy_GetLastError reads, so threads do not see each other's failures. The operator
 * record is shared by the whole process instead: both setters replace it and tsy_LastOpinfo copies
 * it out, all under one mutex.
 */
#include "kqTessalyHDInfo.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "ModuleFiles.h"

namespace {

using namespace vlt::modules;

const ModuleFormat kFormat{{'V', 'L', 'T', 'T', 'S', 'Y', 0x1A, 0x01}, "kqTessalyHDInfo.key"};

thread_local std::string lastError;

std::mutex opinfoMutex;
std::string lastOpinfo;

int remember(int result, const std::string& error)
{
    if (result < 0) {
        lastError = error;
    }
    return result;
}

// Null becomes an empty field, because constructing a std::string from a null pointer is
// undefined.
std::string text(const char* value)
{
    return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int tsy_GetLastError(char16_t* buf, int units)
{
    copyOut(toUtf16(lastError), buf, units);
    return 1;
}

__attribute__((visibility("default"))) int tsy_IsEncryptedFile(const char16_t* path, int /*reserved*/)
{
    std::string error;
    return remember(isEncrypted(kFormat, toUtf8(path), error), error);
}

__attribute__((visibility("default"))) int tsy_EncryptFile(const char16_t* src, const char16_t* dst, int /*reserved*/)
{
    std::string error;
    return remember(encryptFile(kFormat, toUtf8(src), toUtf8(dst), error), error);
}

__attribute__((visibility("default"))) int tsy_DecryptFile(const char16_t* src, const char16_t* dst, int /*reserved*/)
{
    std::string error;
    return remember(decryptFile(kFormat, toUtf8(src), toUtf8(dst), error), error);
}

__attribute__((visibility("default"))) int tsy_GetFileID(const char16_t* path, char16_t* id)
{
    std::string error;
    std::string identity;
    const int result = fileIdentity(toUtf8(path), identity, error);
    if (result == 1) {
        // The identity's 36 characters and the NUL make 37 units; on a failure `id` is not written
        // at all.
        copyOut(toUtf16(identity), id, 37);
    }
    return remember(result, error);
}

__attribute__((visibility("default"))) int SetOpinfo(const char16_t* text, int value)
{
    const std::lock_guard lock(opinfoMutex);
    lastOpinfo = "SetOpinfo\t" + toUtf8(text) + "\t" + std::to_string(value);
    return 1;
}

__attribute__((visibility("default"))) int SetOpinfo2(const char* companyId,
                                                      const char* serverHost,
                                                      int serverPort,
                                                      const char* userId,
                                                      const char* userName,
                                                      int userType,
                                                      const char* departmentCode,
                                                      const char* departmentName,
                                                      const char* ipAddress,
                                                      const char* clientId,
                                                      int decodePermission)
{
    const std::lock_guard lock(opinfoMutex);
    // Numbers and null texts still take their place, so the record has twelve fields and eleven
    // tabs whatever is passed. The texts go in byte for byte, in the caller's code page, unlike
    // the UTF-8 that SetOpinfo stores.
    lastOpinfo = "SetOpinfo2\t" + text(companyId) + "\t" + text(serverHost) + "\t" + std::to_string(serverPort) + "\t"
                 + text(userId) + "\t" + text(userName) + "\t" + std::to_string(userType) + "\t" + text(departmentCode)
                 + "\t" + text(departmentName) + "\t" + text(ipAddress) + "\t" + text(clientId) + "\t"
                 + std::to_string(decodePermission);
    return 1;
}

__attribute__((visibility("default"))) int tsy_LastOpinfo(char* buf, int bytes)
{
    // Without this check a `bytes` of 0 would make bytes - 1 negative, and the cast below would
    // turn it into a huge size.
    if (buf == nullptr || bytes <= 0) {
        return 0;
    }
    const std::lock_guard lock(opinfoMutex);
    // One byte is kept for the NUL: a 25-byte record read into 10 bytes gives its first 9. The cut
    // counts bytes, not characters.
    const std::size_t size = std::min(lastOpinfo.size(), static_cast<std::size_t>(bytes - 1));
    std::copy_n(lastOpinfo.data(), size, buf);
    buf[size] = 0;
    return 1;
}
}
