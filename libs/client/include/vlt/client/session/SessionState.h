#pragma once

#include <QString>

namespace vlt::client {

// Who is logged in: typed at the login window or taken from the login reply.
struct UserProfile
{
    QString companyId;
    QString userId;
    QString password;  // kept for the session only; never traced
    QString userName;
    QString deptCode;
    QString deptName;
    QString companyName;
    QString userType = QStringLiteral("0");  // "0" or "1"
};

// The policy values of the login reply, with the values a run starts with.
struct LoginPolicy
{
    QString decryptPermission = QStringLiteral("1");      // "0" or "1"
    QString forcedTerminationFlag = QStringLiteral("0");  // "0" or "1"
    // The forced-termination password as the server's Argon2id verifier; empty: none.
    QString forcedTerminationVerifier;
    QString realtimeObservation;
    QString needChangePassword;
    QString exclusionFolders;  // one folder per line ("\r\n")
    bool systemPasswordSetup = false;
    int systemPasswordMinLength = 0;
    int systemPasswordExpirationPeriod = 0;
    bool screenSaverActivation = false;
    int screenSaverWaitingMinutes = 0;
    QString jobProcessingType;        // the scan's processing code for detected files
    bool passwordMustChange = false;  // the password is still the first one issued
};

// The state of this run's login.
struct SessionState
{
    bool LoggedIn = false;
    bool OfflineLogin = false;
    bool LoginSucceeded = false;
    int FailedLoginCount = 0;
};

// Everything a login produces, owned by the main window for the whole run.
struct Session
{
    UserProfile profile;
    LoginPolicy policy;
    SessionState state;
    QString clientIp;  // the address this PC reaches the server from
    QString clientId;
    QString macAddress;
};

// The reply of "[LoginStatus]".
struct LoginStatusValues
{
    QString loginStatus;
    QString lastAccessIp;
    QString lastAccessClientId;
};

// Reads the login-state reply by element name; an empty address or client id stands for this
// client's own (`clientIp`, `clientId`).
[[nodiscard]] LoginStatusValues
ParseLoginStatus(const QString& reply, const QString& clientIp, const QString& clientId);

// Walks the children of the login document's root and sets the profile and policy values they
// carry; an absent element leaves its value as it was. False when the text is no XML document.
bool ApplyLoginReply(const QString& reply, UserProfile& profile, LoginPolicy& policy);

}  // namespace vlt::client
