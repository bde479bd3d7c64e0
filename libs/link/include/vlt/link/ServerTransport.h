#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "vlt/link/LinkState.h"

namespace vlt::link {

// The requests the link library sends to the management server, one per template section.
enum class ServerSection
{
    LoginStatus,
    UserLogin,
    CheckPassword,
    UpdatePassword,
    SendLog,
    CheckCompany,
    Schedule,
    PCInfo,
};

// The link result of a request that could not reach the server.
inline constexpr int kResultUnreachable = -1;  // no connection, refused or timed out
inline constexpr int kResultTlsRefused = -2;   // TLS handshake failed or the certificate is not trusted

// Largest request body the server takes.
inline constexpr qsizetype kMaxRequestBody = qsizetype{256} * 1024;

// What one request brought back.
struct ServerAnswer
{
    QByteArray reply;    // the reply body as CP949 (for a result above 0, when the caller wants it)
    QString message;     // the reason when the result is 0 or below; empty otherwise
    int result = 0;      // the link result: the server's, 0 refused, below 0 unreachable
    int httpStatus = 0;  // the reply's HTTP status; 0 when no reply came
    // The server processed the request and answered a result of 0 or below (HTTP 200): its "no"
    // to this request, not a failure on the way.
    bool declined = false;
    char jobType = 0;    // UserLogin: the job-processing type character
    char firstFlag = 0;  // UserLogin: the first-login flag character
};

// What this PC reports about itself (`PCInfo`); the session adds the company and user.
struct PcReport
{
    QString clientId;  // the hardware address the login used
    QString hostName;
    QString ipAddress;  // the address the server sees this PC from
    QString osName;
    QString kernel;
    QString cpu;
    QString disks;  // "<mount point>:<size MB>:<free MB>" joined by ";"
    qint64 memoryMb = 0;
    int cpuCount = 0;
};

// The HTTPS client of the management server. One per process is enough: it keeps one connection
// and reuses it; requests from several threads take turns. The server address comes from the
// LinkState it is given; the session token stays in memory and is never reported.
class ServerClient
{
public:
    explicit ServerClient(LinkState& state);
    ~ServerClient();
    ServerClient(const ServerClient&) = delete;
    ServerClient& operator=(const ServerClient&) = delete;
    ServerClient(ServerClient&&) = delete;
    ServerClient& operator=(ServerClient&&) = delete;

    // Trusts exactly the certificate authority in the PEM file at `caFilePath`. False, with the
    // reason in `why`, when the file cannot be read.
    [[nodiscard]] bool setTrustAnchor(const QString& caFilePath, QString& why);
    // Where a successful login records the session; empty records none.
    void setSessionFile(const QString& path);
    // Takes server address, trust anchor and session token from a session file written by a
    // login. False, with the reason in `why`, when the file is missing, unreadable, malformed, not
    // owned by this user or open to others.
    [[nodiscard]] bool useSessionFile(const QString& path, QString& why);
    // True while a session token is held.
    [[nodiscard]] bool hasSession() const;

    // Sends the CP949 `request` to `section`. A reply body of a result above 0 is converted to
    // CP949 and kept when it fits `replyCapacity` bytes with a terminating NUL; a reply that does
    // not fit is refused whole (result 0). `logKey` goes with SendLog as the record key.
    [[nodiscard]] ServerAnswer
    send(ServerSection section, QByteArrayView request, qsizetype replyCapacity, QByteArrayView logKey = {});

    // The typed requests. Results as the VLT_ functions of the same name.
    [[nodiscard]] ServerAnswer requestLoginState(QByteArrayView request, qsizetype replyCapacity);
    // On success the session token is kept and the session file, if set, written.
    [[nodiscard]] ServerAnswer requestUserCert(QByteArrayView request, qsizetype replyCapacity);
    [[nodiscard]] ServerAnswer checkPassword(QByteArrayView request);
    [[nodiscard]] ServerAnswer updatePassword(QByteArrayView request);
    // `key` must be 32 hex digits.
    [[nodiscard]] ServerAnswer sendLog(QByteArrayView request, QByteArrayView key);
    // Asks whether the server knows the company `companyId`: 1 known, 0 unknown, -1 the server
    // could not say (unreachable, refused the request or failed).
    [[nodiscard]] int checkCompany(const QString& companyId);
    // The scan schedules that apply to the logged-in user: 1 and the reply (CP949, fitted to
    // `replyCapacity` bytes with its NUL), refused whole when it does not fit. Refused without a
    // request when no login of this process holds a session.
    [[nodiscard]] ServerAnswer schedule(qsizetype replyCapacity);
    // Reports this PC for the logged-in user: 1 done. Refused without a request when no login of
    // this process holds a session.
    [[nodiscard]] ServerAnswer reportPc(const PcReport& report);

    // Whom the login of this process named, while its session lasts.
    struct SessionUser
    {
        QString companyId;
        QString userId;
    };

    [[nodiscard]] std::optional<SessionUser> sessionUser() const;

private:
    struct Impl;
    LinkState& m_state;
    std::unique_ptr<Impl> m_impl;
};

// A fresh record key: 32 hex digits from the system's random source; empty when it failed.
[[nodiscard]] QByteArray newLogKey();
// True for a record key of exactly 32 hex digits.
[[nodiscard]] bool isLogKey(QByteArrayView key);

// The client behind the VLT_ server functions, working on processLinkState().
[[nodiscard]] ServerClient& processServerClient();

}  // namespace vlt::link
