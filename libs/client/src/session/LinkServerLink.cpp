/*
 * Passes each ServerLink call on to one VLT_ function of the link library. Text arguments are
 * turned into byte strings first, and replies come back through zero-filled buffers that ReadReply
 * turns into QString. The library's result codes go to the caller unchanged, except in
 * lastMessage(), which returns text alone.
 */
#include <vector>

#include "vlt/client/foundation/InterfaceTemplates.h"
#include "vlt/client/session/ServerLink.h"
#include "vlt/core/AnsiCodec.h"
#include "vlt/link/VltLink.h"

namespace vlt::client {

namespace {

// A zero-filled buffer of `size` bytes for one call.
std::vector<char> zeroed(int size)
{
    return std::vector<char>(static_cast<std::size_t>(size), '\0');
}

}  // namespace

int LinkServerLink::setServerInfo(const QString& host, const QString& serverObject, int port)
{
    const QByteArray ansiHost = ansi::fromUnicode(host);
    const QByteArray ansiObject = ansi::fromUnicode(serverObject);
    return VLT_SetServerInfo(ansiHost.constData(), ansiObject.constData(), port);
}

LoginStateReply LinkServerLink::requestLoginState(const QString& request)
{
    const QByteArray ansiRequest = ansi::fromUnicode(request);
    std::vector<char> reply = zeroed(VLT_LOGIN_REPLY_SIZE);
    LoginStateReply out;
    // The call takes no length, so the buffer must be VLT_LOGIN_REPLY_SIZE long. The reply is read
    // whatever the result code says.
    out.result = VLT_RequestLoginState(ansiRequest.constData(), reply.data());
    out.reply = ReadReply(reply.data(), VLT_LOGIN_REPLY_SIZE);
    return out;
}

UserCertReply LinkServerLink::requestUserCert(const QString& request, const QString& userId)
{
    const QByteArray ansiRequest = ansi::fromUnicode(request);
    const QByteArray ansiUser = ansi::fromUnicode(userId);
    std::vector<char> jobType = zeroed(VLT_FLAG_BUFFER_SIZE);
    std::vector<char> firstFlag = zeroed(VLT_FLAG_BUFFER_SIZE);
    std::vector<char> reply = zeroed(VLT_LOGIN_REPLY_SIZE);
    UserCertReply out;
    // None of the three lengths is passed, so the buffers have to stand in this order, each with
    // the size meant for it.
    out.result = VLT_RequestUserCert(
        ansiRequest.constData(), ansiUser.constData(), jobType.data(), firstFlag.data(), reply.data());
    out.jobType = ReadReply(jobType.data(), VLT_FLAG_BUFFER_SIZE);
    out.firstFlag = ReadReply(firstFlag.data(), VLT_FLAG_BUFFER_SIZE);
    out.reply = ReadReply(reply.data(), VLT_LOGIN_REPLY_SIZE);
    return out;
}

int LinkServerLink::checkPassword(const QString& request)
{
    const QByteArray ansiRequest = ansi::fromUnicode(request);
    return VLT_CheckPassword(ansiRequest.constData());
}

int LinkServerLink::updatePassword(const QString& request)
{
    const QByteArray ansiRequest = ansi::fromUnicode(request);
    return VLT_UpdatePassword(ansiRequest.constData());
}

int LinkServerLink::sendLog(const QString& request, const QString& key)
{
    const QByteArray ansiRequest = ansi::fromUnicode(request);
    // The key is converted as Latin-1, unlike the request; characters outside Latin-1 do not
    // survive, so the key must hold none.
    const QByteArray ansiKey = key.toLatin1();
    return VLT_SendLogWithKey(ansiRequest.constData(), ansiKey.constData());
}

QString LinkServerLink::lastMessage()
{
    std::vector<char> buffer = zeroed(kMessageBufferSize);
    // Here the length is passed, and the same constant bounds both writing and reading.
    VLT_GetLastMessage(buffer.data(), kMessageBufferSize);
    return ReadReply(buffer.data(), kMessageBufferSize);
}

}  // namespace vlt::client
