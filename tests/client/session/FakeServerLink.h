/*
 * Replaces the server link in tests without any network. Requests go onto one shared list, and
 * their answers come from public fields that a test can set beforehand. A login test thus steers
 * the code under test through the result fields, and afterwards reads the list, whole or by kind,
 * to see what was sent and in which order.
 */
#pragma once

#include <QList>
#include <QString>

#include "vlt/client/session/ServerLink.h"

namespace vlt::client::testing_support {

// Answers every request from fixed values and records what was sent.
class FakeServerLink final : public ServerLink
{
public:
    struct Sent
    {
        // Compared exactly, upper and lower case included, by sentOf; a misspelt name gives an
        // empty list and no error.
        QString what;  // "setServerInfo", "loginState", "userCert", "checkPassword", "update", "log"
        QString request;
        // Second argument of the call: the key for "log", the user id for "userCert", otherwise a
        // null string.
        QString key;
    };

    LoginStateReply loginState{1, QStringLiteral("<response><loginstatus>0</loginstatus></response>")};
    UserCertReply userCert;
    int checkPasswordResult = 1;
    int updatePasswordResult = 1;
    int sendLogResult = 1;
    QString message = QStringLiteral("link message");
    QList<Sent> sent;

    int setServerInfo(const QString& host, const QString& serverObject, int port) override
    {
        sent.append(
            {QStringLiteral("setServerInfo"), host + u'|' + serverObject + u'|' + QString::number(port), QString()});
        return 1;
    }

    LoginStateReply requestLoginState(const QString& request) override
    {
        sent.append({QStringLiteral("loginState"), request, QString()});
        return loginState;
    }

    UserCertReply requestUserCert(const QString& request, const QString& userId) override
    {
        sent.append({QStringLiteral("userCert"), request, userId});
        return userCert;
    }

    int checkPassword(const QString& request) override
    {
        sent.append({QStringLiteral("checkPassword"), request, QString()});
        return checkPasswordResult;
    }

    int updatePassword(const QString& request) override
    {
        sent.append({QStringLiteral("update"), request, QString()});
        return updatePasswordResult;
    }

    int sendLog(const QString& request, const QString& key) override
    {
        sent.append({QStringLiteral("log"), request, key});
        return sendLogResult;
    }

    QString lastMessage() override { return message; }

    // Keeps the order of sending, so index 0 is the earliest call of that kind.
    [[nodiscard]] QList<Sent> sentOf(const QString& what) const
    {
        QList<Sent> out;
        for (const auto& s : sent) {
            if (s.what == what) {
                out.append(s);
            }
        }
        return out;
    }
};

}  // namespace vlt::client::testing_support
