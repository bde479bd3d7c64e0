#pragma once

#include <QDate>
#include <QString>

namespace vlt::client {

class OnlineGate;

// The file of requests waiting for the log sender: one filled request per CP949 line, ended by
// CR LF. Appends from every thread of the process are serialised by one process-wide lock.
class PendingLog
{
public:
    // `filePath` is the log folder + fileName(start date). The gate must outlive the log.
    PendingLog(const OnlineGate& gate, QString filePath);

    // "SEND" + yyyyMM of `startDate` + ".send".
    [[nodiscard]] static QString fileName(const QDate& startDate);

    [[nodiscard]] const QString& filePath() const { return m_filePath; }

    // Appends `requestText` as one line, creating the file when missing. Line breaks in the text
    // become blanks so that an entry stays one line. False when nothing was written: the gate is
    // closed or the file cannot be written.
    bool append(const QString& requestText) const;

private:
    const OnlineGate& m_gate;
    QString m_filePath;
};

}  // namespace vlt::client
