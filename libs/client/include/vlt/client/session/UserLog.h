#pragma once

#include <QString>
#include <QStringView>

namespace vlt {
class TraceLog;
}

namespace vlt::client {

class InterfaceTemplates;
class OnlineGate;
class PendingLog;
class ServerLink;
struct UserProfile;

// The user events reported to the server, by their log type.
namespace user_log_type {
inline constexpr QStringView kLogin = u"0";
inline constexpr QStringView kExit = u"1";
inline constexpr QStringView kSettingsSaved = u"3";
inline constexpr QStringView kAbnormalEnd = u"5";
}  // namespace user_log_type

// What became of one user-log record.
enum class UserLogOutcome
{
    Offline,     // stand-alone: nothing built or sent
    NoTemplate,  // "[SendUserLog]" is empty: nothing sent
    Delivered,
    Pending,  // not delivered; waiting in the pending log under its key
    Lost,     // not delivered and the pending log could not be written
};

// Reports user events to the server. A record gets its key before it is sent, so that a record
// kept for the log sender after an uncertain failure is stored once at the server.
class UserLogSender
{
public:
    UserLogSender(const OnlineGate& gate,
                  const InterfaceTemplates& templates,
                  ServerLink& link,
                  const PendingLog& pending,
                  TraceLog& trace);

    UserLogOutcome send(const UserProfile& profile, QStringView logType, const QString& logData = {});

private:
    const OnlineGate& m_gate;
    const InterfaceTemplates& m_templates;
    ServerLink& m_link;
    const PendingLog& m_pending;
    TraceLog& m_trace;
};

}  // namespace vlt::client
