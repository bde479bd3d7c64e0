#pragma once

#include <QString>

namespace vlt::client {

// The reply of a login-state request.
struct LoginStateReply
{
    int result = 0;  // >0 reply present; 99 user disabled or deleted; 0 failed; <0 unreachable
    QString reply;   // trimmed reply text
};

// The reply of a credential request.
struct UserCertReply
{
    int result = 0;     // >0 authenticated; 0 refused; <0 unreachable
    QString jobType;    // one character, trimmed
    QString firstFlag;  // one character, trimmed
    QString reply;      // the login document, trimmed
};

// The client's way to the management server. Requests are the filled template texts; the
// implementation converts them and owns the reply buffers. Tests use a fake.
class ServerLink
{
public:
    virtual ~ServerLink() = default;

    // Points later requests at `host`:`port` with the base path `serverObject`. 1 accepted.
    virtual int setServerInfo(const QString& host, const QString& serverObject, int port) = 0;
    virtual LoginStateReply requestLoginState(const QString& request) = 0;
    virtual UserCertReply requestUserCert(const QString& request, const QString& userId) = 0;
    // Checks the password of a filled "[UserLogin]" request without opening a session. 1 accepted.
    virtual int checkPassword(const QString& request) = 0;
    // 1 done.
    virtual int updatePassword(const QString& request) = 0;
    // Sends one log record under `key` (32 hex digits). Non-zero low byte: delivered.
    virtual int sendLog(const QString& request, const QString& key) = 0;
    // Why the last request failed, as the link library words it.
    [[nodiscard]] virtual QString lastMessage() = 0;
};

// ServerLink over the link library's exported functions: texts in CP949, reply buffers of the
// sizes the library documents, zero-filled before every call.
class LinkServerLink final : public ServerLink
{
public:
    // Size of the buffer that receives the library's last message.
    static constexpr int kMessageBufferSize = 256;

    int setServerInfo(const QString& host, const QString& serverObject, int port) override;
    LoginStateReply requestLoginState(const QString& request) override;
    UserCertReply requestUserCert(const QString& request, const QString& userId) override;
    int checkPassword(const QString& request) override;
    int updatePassword(const QString& request) override;
    int sendLog(const QString& request, const QString& key) override;
    [[nodiscard]] QString lastMessage() override;
};

}  // namespace vlt::client
