#pragma once

#include <optional>

#include <QDateTime>
#include <QString>

namespace vlt::client {

class DataKey;
class SettingsWriter;

// What an offline login takes from the last-login record.
struct OfflineLogin
{
    QString reply;  // the whole record, read as a login reply
    QString jobType;
    QString firstFlag;
};

// Why the record did not allow an offline login (for the trace; the user sees the link's message).
enum class OfflineRefusal
{
    None,
    NoRecord,   // missing, unreadable or not in the encrypted form
    Malformed,  // no response root or no LastLoginDate
    OtherUser,  // made by another user id
    WrongPassword,
    OutOfWindow,  // outside the day-and-hour window or older than 25 hours
};

// The last-login record "LastLoginfo.ini": the reply of the last online login with its time, the
// user id and a verifier of the password appended, kept only in the encrypted form of the settings
// files.
class LastLoginRecord
{
public:
    static const QString kFileName;

    LastLoginRecord(QString path, const DataKey& key, SettingsWriter& writer);

    [[nodiscard]] bool exists() const;

    // Replaces the record after an online login at `now`. False when it could not be written (then
    // no record is left).
    bool store(const QString& reply,
               const QString& userId,
               const QString& password,
               const QString& jobType,
               const QString& firstFlag,
               const QDateTime& now);

    // The record when it allows an offline login of `userId` with `password` at `now`.
    [[nodiscard]] std::optional<OfflineLogin>
    offline(const QString& userId, const QString& password, const QDateTime& now, OfflineRefusal* why = nullptr) const;

private:
    QString m_path;
    const DataKey& m_key;
    SettingsWriter& m_writer;
};

// Whether a login recorded at `lastLoginDate` ("yyyyMMddhh") still allows an offline login at
// `now`: the day-and-hour number (ddhh) of now minus that of the record lies in 0..100.
[[nodiscard]] bool OfflineWindowAllows(const QString& lastLoginDate, const QDateTime& now);

}  // namespace vlt::client
