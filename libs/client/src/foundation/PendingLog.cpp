#include "vlt/client/foundation/PendingLog.h"

#include <mutex>
#include <utility>

#include <QFile>

#include "vlt/client/foundation/OnlineGate.h"
#include "vlt/core/AnsiCodec.h"

namespace vlt::client {
namespace {

using namespace Qt::StringLiterals;

// Why: one lock for the whole process, whatever PendingLog object a thread holds, because every
// writer of the month's file must take turns.
std::mutex s_appendLock;

}  // namespace

PendingLog::PendingLog(const OnlineGate& gate, QString filePath)
    : m_gate(gate)
    , m_filePath(std::move(filePath))
{}

QString PendingLog::fileName(const QDate& startDate)
{
    return u"SEND"_s + startDate.toString(u"yyyyMM"_s) + u".send"_s;
}

bool PendingLog::append(const QString& requestText) const
{
    if (!m_gate.allows()) {
        return false;
    }
    QString line = requestText;
    line.replace(u'\r', u' ').replace(u'\n', u' ');
    QByteArray bytes = ansi::fromUnicode(line);
    bytes += "\r\n";

    const std::lock_guard lock(s_appendLock);
    QFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        return false;
    }
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

}  // namespace vlt::client
