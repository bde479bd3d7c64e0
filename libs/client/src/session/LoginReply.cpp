/*
 * Turns the server's two XML replies into values for the session. ParseLoginStatus() reads the
 * login state and fills gaps from this PC's own identity, while ApplyLoginReply() copies the
 * children of the root element into the profile and policy. Values outside their expected form are
 * replaced by defaults, so one odd field does not reject a whole reply.
 */
#include <QDomDocument>
#include <QDomElement>

#include "vlt/client/session/PasswordVerifier.h"
#include "vlt/client/session/SessionState.h"

namespace vlt::client {

using namespace Qt::StringLiterals;

namespace {

// For example, with fallback 0 a value of 2 or an empty one becomes 0.
QString zeroOrOne(const QString& value, const QString& fallback)
{
    return (value == u"0"_s || value == u"1"_s) ? value : fallback;
}

// Text that is no number, or one too large for int, gives 0. Negative numbers pass unchanged.
int integerOf(const QString& value)
{
    bool ok = false;
    const int n = value.trimmed().toInt(&ok);
    return ok ? n : 0;
}

}  // namespace

// An unreadable reply gives an empty status with this PC's address and id, which ActionLogin()
// takes as no login elsewhere.
LoginStatusValues ParseLoginStatus(const QString& reply, const QString& clientIp, const QString& clientId)
{
    LoginStatusValues out;
    QDomDocument document;
    if (document.setContent(reply)) {
        const QDomElement root = document.documentElement();
        out.loginStatus = root.firstChildElement(u"loginstatus"_s).text().trimmed();
        out.lastAccessIp = root.firstChildElement(u"lastaccessipaddress"_s).text().trimmed();
        out.lastAccessClientId = root.firstChildElement(u"lastaccessclientid"_s).text().trimmed();
    }
    if (out.lastAccessIp.isEmpty()) {
        out.lastAccessIp = clientIp;
    }
    if (out.lastAccessClientId.isEmpty()) {
        out.lastAccessClientId = clientId;
    }
    return out;
}

// False means the XML could not be read and nothing was changed. Otherwise elements missing from
// the reply leave their fields as they were, unknown ones are skipped, and a repeated one
// overwrites the earlier value.
bool ApplyLoginReply(const QString& reply, UserProfile& profile, LoginPolicy& policy)
{
    QDomDocument document;
    if (!document.setContent(reply)) {
        return false;
    }
    for (QDomElement e = document.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        const QString name = e.tagName();
        const QString value = e.text().trimmed();
        if (name == u"username") {
            profile.userName = value;
        } else if (name == u"deptcode") {
            profile.deptCode = value;
        } else if (name == u"deptname") {
            profile.deptName = value;
        } else if (name == u"companyname") {
            profile.companyName = value;
        } else if (name == u"usertype") {
            profile.userType = zeroOrOne(value, u"0"_s);
        } else if (name == u"decordingpermissionflag") {
            // An empty element grants the permission, while an unexpected value such as 2 denies
            // it.
            policy.decryptPermission = value.isEmpty() ? u"1"_s : zeroOrOne(value, u"0"_s);
        } else if (name == u"forcedterminationflag") {
            policy.forcedTerminationFlag = zeroOrOne(value, u"0"_s);
        } else if (name == u"forcedterminationpwd") {
            // Only a verifier is kept; anything else leaves no password that could match.
            policy.forcedTerminationVerifier = IsPasswordVerifier(value) ? value : QString();
        } else if (name == u"realtimeobservationflag") {
            policy.realtimeObservation = value;
        } else if (name == u"needchangepasswordflag") {
            policy.needChangePassword = value;
        } else if (name == u"exclusionsearchfolders") {
            // The list becomes one folder per line: a;b turns into a and b separated by a line
            // break. The copy is needed because replace() changes the string it is called on.
            policy.exclusionFolders = QString(value).replace(u';', u"\r\n"_s);
        } else if (name == u"systempasswordsetupflag") {
            policy.systemPasswordSetup = value == u"1";
        } else if (name == u"systempasswordminlength") {
            policy.systemPasswordMinLength = integerOf(value);
        } else if (name == u"systempasswordexpirationperiod") {
            policy.systemPasswordExpirationPeriod = integerOf(value);
        } else if (name == u"screensaveractivationflag") {
            policy.screenSaverActivation = value == u"1";
        } else if (name == u"screensaverwaitingminutes") {
            policy.screenSaverWaitingMinutes = integerOf(value);
        }
    }
    return true;
}

}  // namespace vlt::client
