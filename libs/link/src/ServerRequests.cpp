// The server requests of the link library's module interface: a thin facade over ServerClient.

#include <cstring>

#include <QFile>

#include "FacadeGuard.h"
#include "LinkMessages.h"
#include "ServerMessages.h"
#include "vlt/link/LinkState.h"
#include "vlt/link/ServerTransport.h"
#include "vlt/link/VltLink.h"

namespace {

using vlt::link::processLinkState;
using vlt::link::processServerClient;
using vlt::link::ServerAnswer;
namespace msg = vlt::link::msg;
using vlt::link::facade::guarded;
using vlt::link::facade::refuse;

// Views the string without copying it and leaves the NUL out. The pointer must not be null, which
// the callers check first, and the string must outlive the view.
QByteArrayView text(const char* value)
{
    return {value, static_cast<qsizetype>(std::strlen(value))};
}

// The answer's result; its reason becomes the last message when it failed or has something to say.
int finish(const ServerAnswer& answer)
{
    // The message is looked at apart from the result, because a login that succeeded can still
    // report that its session file was not written.
    if (!answer.message.isEmpty()) {
        processLinkState().setLastMessage(answer.message);
    }
    return answer.result;
}

// Copies the answer's reply, which the client already fitted to `size` bytes with its NUL.
void copyReply(const ServerAnswer& answer, char* reply)
{
    // A reply of n bytes needs n + 1 in the buffer: 10 bytes fill reply[0] to reply[9] and the NUL
    // lands in reply[10].
    std::memcpy(reply, answer.reply.constData(), static_cast<size_t>(answer.reply.size()));
    reply[answer.reply.size()] = '\0';
}

// Shared by both log calls. It checks the request, so they only have to settle the key.
int sendLog(const char* request, const QByteArray& key)
{
    if (request == nullptr) {
        return refuse(msg::invalidArgument());
    }
    const ServerAnswer answer = processServerClient().sendLog(text(request), key);
    // A negative result would read as delivered (low byte not 0): anything but success is 0.
    if (answer.result <= 0) {
        return refuse(answer.message);
    }
    return 1;
}

}  // namespace

int VLT_SetTrustAnchor(const char* caFilePath) noexcept
{
    return guarded([&] {
        if (caFilePath == nullptr || *caFilePath == '\0') {
            return refuse(msg::invalidArgument());
        }
        QString why;
        if (!processServerClient().setTrustAnchor(QFile::decodeName(caFilePath), why)) {
            return refuse(why);
        }
        return 1;
    });
}

int VLT_SetSessionFile(const char* path) noexcept
{
    return guarded([&] {
        // Unlike in VLT_UseSessionFile, an empty path is accepted here: with it a login writes no
        // session file.
        if (path == nullptr) {
            return refuse(msg::invalidArgument());
        }
        processServerClient().setSessionFile(QFile::decodeName(path));
        return 1;
    });
}

int VLT_UseSessionFile(const char* path) noexcept
{
    return guarded([&] {
        if (path == nullptr || *path == '\0') {
            return refuse(msg::invalidArgument());
        }
        QString why;
        if (!processServerClient().useSessionFile(QFile::decodeName(path), why)) {
            return refuse(why);
        }
        return 1;
    });
}

int VLT_RequestLoginState(const char* request, char* reply) noexcept
{
    return guarded([&] {
        if (reply == nullptr || request == nullptr) {
            // A caller that passes a buffer but no request still gets an empty string back, not
            // stale bytes.
            if (reply != nullptr) {
                reply[0] = '\0';
            }
            return refuse(msg::invalidArgument());
        }
        // Cleared before the transfer, so that a failed request leaves an empty string; only a
        // positive result fills it.
        reply[0] = '\0';
        const ServerAnswer answer = processServerClient().requestLoginState(text(request), VLT_LOGIN_REPLY_SIZE);
        if (answer.result > 0) {
            copyReply(answer, reply);
        }
        return finish(answer);
    });
}

int VLT_RequestUserCert(
    const char* request, const char* /*userId*/, char* jobType, char* firstFlag, char* reply) noexcept
{
    return guarded([&] {
        // Each buffer that was given is emptied before the check, so a refusal for one null
        // argument leaves no old text in the others.
        for (char* buffer : {jobType, firstFlag, reply}) {
            if (buffer != nullptr) {
                buffer[0] = '\0';
            }
        }
        if (request == nullptr || jobType == nullptr || firstFlag == nullptr || reply == nullptr) {
            return refuse(msg::invalidArgument());
        }
        // The user's identity travels in the request itself; the server checks it there.
        const ServerAnswer answer = processServerClient().requestUserCert(text(request), VLT_LOGIN_REPLY_SIZE);
        if (answer.result > 0) {
            copyReply(answer, reply);
            // Both buffers need room for two bytes, the character and its NUL. The client has
            // already made sure that each header held exactly one visible character.
            jobType[0] = answer.jobType;
            jobType[1] = '\0';
            firstFlag[0] = answer.firstFlag;
            firstFlag[1] = '\0';
        }
        return finish(answer);
    });
}

int VLT_CheckPassword(const char* request) noexcept
{
    return guarded([&] {
        if (request == nullptr) {
            return refuse(msg::invalidArgument());
        }
        // Unlike in the log calls, a link failure such as kResultUnreachable goes back to the
        // caller as it is.
        return finish(processServerClient().checkPassword(text(request)));
    });
}

int VLT_UpdatePassword(const char* request) noexcept
{
    return guarded([&] {
        if (request == nullptr) {
            return refuse(msg::invalidArgument());
        }
        return finish(processServerClient().updatePassword(text(request)));
    });
}

int VLT_SendLog(const char* request) noexcept
{
    return guarded([&] {
        // Each call gets a fresh key, which travels with the log in the X-Vlt-Log-Key header.
        const QByteArray key = vlt::link::newLogKey();
        if (key.isEmpty()) {
            return refuse(msg::noRandom());
        }
        return sendLog(request, key);
    });
}

int VLT_SendLogWithKey(const char* request, const char* key) noexcept
{
    return guarded([&] {
        if (key == nullptr) {
            return refuse(msg::invalidArgument());
        }
        // Only null is refused here; ServerClient::sendLog turns down a key that is not 32
        // hexadecimal digits.
        return sendLog(request, QByteArray(key));
    });
}
