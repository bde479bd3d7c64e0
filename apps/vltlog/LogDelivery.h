#pragma once

#include <functional>
#include <string_view>

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vlt::vltlog {

// What became of one record handed to the server.
enum class SendOutcome
{
    Delivered,  // the server stored it (or had stored it under the same key before)
    Refused,    // the server will never take it as it is: it is set aside
    Failed,     // try again later: no connection, no session, the server busy
};

// Sends one record: the 32-hex-digit key and the request (CP949) as the pending log holds them.
using Sender = std::function<SendOutcome(const QByteArray& key, const QByteArray& request)>;
// Called at each named step of a delivery; lets a test end the process at a chosen point.
using StepHook = std::function<void(std::string_view step)>;
// Asked between records: true when the round must end now (the program is closing).
using StopCheck = std::function<bool()>;

// What one round did.
struct RoundReport
{
    int delivered = 0;
    int rejected = 0;
    int filesRemoved = 0;
    bool waiting = false;  // a failure left records for the next round
};

// Delivers the pending-log files of a folder ("SEND<yyyymm>.send"), oldest month first and line
// by line in order. Progress is kept in a side file per log ("<file>.offset": the offset of the
// first record not yet delivered, the log's device and inode and its first record's key),
// replaced atomically after each record;
// so a process killed at any point resumes at the first record whose delivery it had not
// recorded, and sends it again under the same key, which the server stores once. A fully
// delivered log is removed under the same exclusive flock that the client appends under.
// Records the server refuses for good are appended to "<file>.rejected".
class LogDelivery
{
public:
    LogDelivery(QString folder, Sender sender, StepHook hook = {}, StopCheck stop = {});

    // The folder's pending-log files, oldest month first.
    [[nodiscard]] QStringList pendingFiles() const;

    // One round over every pending-log file; stops at the first record that failed, so that no
    // record overtakes an earlier one.
    RoundReport deliver();

private:
    // False when the round must stop (a failure or a stop request).
    bool deliverFile(const QString& path, RoundReport& report);
    void step(std::string_view name) const;

    QString m_folder;
    Sender m_sender;
    StepHook m_hook;
    StopCheck m_stop;
};

}  // namespace vlt::vltlog
