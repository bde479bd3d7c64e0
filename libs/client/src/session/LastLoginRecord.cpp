/*
 * Keeps the server's login reply as a record on disk that permits an offline login for about a
 * day. store() adds the user, a password verifier and the login time to the reply's XML and hands
 * the text to the SettingsWriter; offline() decrypts the file and refuses unless user, password
 * and time fit. Both depend on the element names below, and the time must pass two separate
 * limits.
 */
#include "vlt/client/session/LastLoginRecord.h"

#include <QDomDocument>
#include <QDomElement>
#include <QFile>

#include "vlt/client/session/PasswordVerifier.h"
#include "vlt/client/startup/SettingsFile.h"

namespace vlt::client {

using namespace Qt::StringLiterals;

const QString LastLoginRecord::kFileName = u"LastLoginfo.ini"_s;

namespace {

const QString kRoot = u"response"_s;
const QString kLastLoginDate = u"LastLoginDate"_s;
const QString kLastLoginTime = u"LastLoginTime"_s;  // seconds since the epoch, for the age limit
const QString kUserId = u"LastLoginUser"_s;
const QString kVerifier = u"LastLoginVerifier"_s;
const QString kJobType = u"jobprocessingtype"_s;
const QString kFirstFlag = u"firstflag"_s;

constexpr qint64 kMaxAgeSeconds = qint64{25} * 3600;

// An existing child is taken out and the new one added at the end of the root. The value goes in
// as a text node, so characters such as "<" are escaped on writing.
void setChild(QDomDocument& document, QDomElement& root, const QString& name, const QString& value)
{
    QDomElement old = root.firstChildElement(name);
    if (!old.isNull()) {
        root.removeChild(old);
    }
    QDomElement e = document.createElement(name);
    e.appendChild(document.createTextNode(value));
    root.appendChild(e);
}

// The day-and-hour number of a "yyyyMMddhh" text (its characters 7 to 10); nullopt when absent.
std::optional<int> dayHour(const QString& stamp)
{
    if (stamp.size() < 10) {
        return std::nullopt;
    }
    bool ok = false;
    // "2024031509" gives 1509, day 15 at 09 hours; year and month are dropped.
    const int value = stamp.mid(6, 4).toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

}  // namespace

bool OfflineWindowAllows(const QString& lastLoginDate, const QDateTime& now)
{
    const auto last = dayHour(lastLoginDate.trimmed());
    const auto current = dayHour(now.toString(u"yyyyMMddhh"_s));
    if (!last || !current) {
        return false;
    }
    // A day counts as 100, so 1509 to 1609, the same hour on the next day, passes, while 1610
    // gives 101 and fails. The month is not seen here: 1509 a month later gives 0, and the age
    // limit in offline() catches that.
    const int difference = *current - *last;
    return difference >= 0 && difference <= 100;
}

LastLoginRecord::LastLoginRecord(QString path, const DataKey& key, SettingsWriter& writer)
    : m_path(std::move(path))
    , m_key(key)
    , m_writer(writer)
{}

bool LastLoginRecord::exists() const
{
    return QFile::exists(m_path);
}

bool LastLoginRecord::store(const QString& reply,
                            const QString& userId,
                            const QString& password,
                            const QString& jobType,
                            const QString& firstFlag,
                            const QDateTime& now)
{
    // An old record must not outlive a login it no longer describes (another password, user).
    QFile::remove(m_path);
    // Both files go before the reply is checked, so a store that fails further down does not leave
    // the old record usable.
    QFile::remove(m_path + u".back"_s);

    QDomDocument document;
    if (!document.setContent(reply) || document.documentElement().tagName() != kRoot) {
        return false;
    }
    const QString verifier = MakePasswordVerifier(password);
    if (verifier.isEmpty()) {
        return false;
    }
    QDomElement root = document.documentElement();
    // The reply's own job type and first flag win, and the arguments only fill gaps. User,
    // verifier and times below replace what the reply holds.
    if (root.firstChildElement(kJobType).isNull()) {
        setChild(document, root, kJobType, jobType);
    }
    if (root.firstChildElement(kFirstFlag).isNull()) {
        setChild(document, root, kFirstFlag, firstFlag);
    }
    setChild(document, root, kUserId, userId);
    setChild(document, root, kVerifier, verifier);
    setChild(document, root, kLastLoginTime, QString::number(now.toSecsSinceEpoch()));
    setChild(document, root, kLastLoginDate, now.toString(u"yyyyMMddhh"_s));
    const QString text = u"<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"_s + document.toString(-1);
    return m_writer.create(m_path, text);
}

std::optional<OfflineLogin> LastLoginRecord::offline(const QString& userId,
                                                     const QString& password,
                                                     const QDateTime& now,
                                                     OfflineRefusal* why) const
{
    const auto refuse = [why](OfflineRefusal reason) -> std::optional<OfflineLogin> {
        if (why != nullptr) {
            *why = reason;
        }
        return std::nullopt;
    };
    // Only the encrypted form is read: a plain XML file in its place does not decrypt.
    const Result<QString> text = ReadSettingsFile(m_path, m_key);
    if (!text) {
        return refuse(OfflineRefusal::NoRecord);
    }
    QDomDocument document;
    if (!document.setContent(*text) || document.documentElement().tagName() != kRoot) {
        return refuse(OfflineRefusal::Malformed);
    }
    const QDomElement root = document.documentElement();
    const QDomElement date = root.firstChildElement(kLastLoginDate);
    if (date.isNull()) {
        return refuse(OfflineRefusal::Malformed);
    }
    // A missing element yields an empty text, which would equal an empty userId; hence the
    // separate test for it.
    if (userId.isEmpty() || root.firstChildElement(kUserId).text() != userId) {
        return refuse(OfflineRefusal::OtherUser);
    }
    if (!PasswordMatches(root.firstChildElement(kVerifier).text(), password)) {
        return refuse(OfflineRefusal::WrongPassword);
    }
    bool ok = false;
    const qint64 when = root.firstChildElement(kLastLoginTime).text().toLongLong(&ok);
    const qint64 age = now.toSecsSinceEpoch() - when;
    // Both limits must hold, and a negative age means the clock now stands before the login. A
    // login on day 15 at 09:30 and a try on day 16 at 10:15 are 89,100 seconds apart, under the
    // 90,000 allowed, but 1610 - 1509 is 101, so the try is refused.
    if (!ok || age < 0 || age > kMaxAgeSeconds || !OfflineWindowAllows(date.text(), now)) {
        return refuse(OfflineRefusal::OutOfWindow);
    }
    if (why != nullptr) {
        *why = OfflineRefusal::None;
    }
    // The caller gets the whole decrypted XML along with the two flags, each cut to its first
    // character; a missing element gives an empty flag.
    return OfflineLogin{*text,
                        root.firstChildElement(kJobType).text().trimmed().left(1),
                        root.firstChildElement(kFirstFlag).text().trimmed().left(1)};
}

}  // namespace vlt::client
