/*
 * Fills the user-log request template with the profile, type and data of one event and sends it to
 * the server, or hands the request to the pending log when the send fails. The outcome tells the
 * caller which of these happened. A closed gate or an absent template ends the call early, and
 * then nothing is queued.
 */
#include "vlt/client/session/UserLog.h"

#include "vlt/client/foundation/InterfaceTemplates.h"
#include "vlt/client/foundation/OnlineGate.h"
#include "vlt/client/foundation/PendingLog.h"
#include "vlt/client/foundation/RequestHeaders.h"
#include "vlt/client/session/ServerLink.h"
#include "vlt/client/session/SessionState.h"
#include "vlt/core/TraceLog.h"

namespace vlt::client {

using namespace Qt::StringLiterals;

UserLogSender::UserLogSender(const OnlineGate& gate,
                             const InterfaceTemplates& templates,
                             ServerLink& link,
                             const PendingLog& pending,
                             TraceLog& trace)
    : m_gate(gate)
    , m_templates(templates)
    , m_link(link)
    , m_pending(pending)
    , m_trace(trace)
{}

UserLogOutcome UserLogSender::send(const UserProfile& profile, QStringView logType, const QString& logData)
{
    if (!m_gate.allows()) {
        return UserLogOutcome::Offline;
    }
    const QString body = m_templates.section(request_header::kSendUserLog);
    if (body.isEmpty()) {
        m_trace.trace(0, u"SendUserLog"_s, u"no template"_s);
        return UserLogOutcome::NoTemplate;
    }
    const QString request = FillPlaceholders(body,
                                             {{u"COMPANYID", profile.companyId},
                                              {u"DEPTCODE", profile.deptCode},
                                              {u"DEPTNAME", profile.deptName},
                                              {u"USERID", profile.userId},
                                              {u"USERNAME", profile.userName},
                                              {u"USERTYPE", profile.userType},
                                              {u"LOGTYPE", logType.toString()},
                                              {request_field::kLogData, logData}});
    // Made before the send, so that the request goes out and is queued under one and the same key.
    const QString key = PendingLog::newRecordKey();
    // Only the low byte of the result decides: 0x101 counts as delivered, 0x100 does not.
    if ((m_link.sendLog(request, key) & 0xFF) != 0) {
        return UserLogOutcome::Delivered;
    }
    m_trace.trace(0, u"SendUserLog"_s, u"kept for the log sender: type "_s + logType.toString());
    // Lost means that neither the server nor the pending log took the request.
    return m_pending.append(key, request) ? UserLogOutcome::Pending : UserLogOutcome::Lost;
}

}  // namespace vlt::client
