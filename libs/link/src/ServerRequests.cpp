// The server requests of the link library's module interface.
// Placeholder until the HTTPS transport lands: every request reports the server as unreachable.

#include "vlt/link/VltLink.h"

int VLT_SetTrustAnchor(const char* /*caFilePath*/) noexcept
{
    return 1;
}

int VLT_SetSessionFile(const char* /*path*/) noexcept
{
    return 1;
}
int VLT_UseSessionFile(const char* /*path*/) noexcept
{
    return 0;
}

int VLT_RequestLoginState(const char* /*request*/, char* reply) noexcept
{
    if (reply != nullptr) {
        reply[0] = '\0';
    }
    return -1;
}

int VLT_RequestUserCert(
    const char* /*request*/, const char* /*userId*/, char* /*jobType*/, char* /*firstFlag*/, char* reply) noexcept
{
    if (reply != nullptr) {
        reply[0] = '\0';
    }
    return -1;
}

int VLT_CheckPassword(const char* /*request*/) noexcept
{
    return -1;
}

int VLT_UpdatePassword(const char* /*request*/) noexcept
{
    return -1;
}

int VLT_SendLog(const char* /*request*/) noexcept
{
    return 0;
}

int VLT_SendLogWithKey(const char* /*request*/, const char* /*key*/) noexcept
{
    return 0;
}
