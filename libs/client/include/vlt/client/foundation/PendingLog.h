#pragma once

#include <QDate>
#include <QString>

namespace vlt::client {

class OnlineGate;

// The file of requests waiting for the log sender: one record per CP949 line, ended by CR LF, as
// "<key> <request>" with a 32-hex-digit record key that the server stores once. Appends from every
// thread of the process take one process-wide lock, and every process (the client and the log
// sender) takes an exclusive flock on the file, so that a line is written whole and a file that
// the log sender removes never swallows a line.
class PendingLog
{
public:
    // `filePath` is the log folder + fileName(start date). The gate must outlive the log.
    PendingLog(const OnlineGate& gate, QString filePath);

    // "SEND" + yyyyMM of `startDate` + ".send".
    [[nodiscard]] static QString fileName(const QDate& startDate);

    // A fresh record key: 32 lower-case hex digits from the system's random source. Empty when
    // the system cannot give random bytes.
    [[nodiscard]] static QString newRecordKey();

    // True when `key` has the record key's form (32 lower-case hex digits).
    [[nodiscard]] static bool isRecordKey(QStringView key);

    [[nodiscard]] const QString& filePath() const { return m_filePath; }

    // Appends `requestText` as one line under a fresh record key, creating the file when missing.
    // False when nothing was written: the gate is closed or the file cannot be written.
    bool append(const QString& requestText) const;

    // As append(requestText) under `key`, which must be a record key. A CR or LF still left in the
    // text becomes a character reference, so a line can neither be broken nor grow a field. The
    // line reaches the disk (fdatasync) before true is returned; on a failed write the file is
    // cut back to where it was, so no partial line stays behind.
    bool append(const QString& key, const QString& requestText) const;

private:
    const OnlineGate& m_gate;
    QString m_filePath;
};

}  // namespace vlt::client
