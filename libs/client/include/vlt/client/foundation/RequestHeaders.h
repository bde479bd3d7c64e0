#pragma once

#include <QStringView>

namespace vlt::client {

// The request template file beside the program.
inline constexpr QStringView kInterfaceFileName = u"Interface.txt";

// Section headers of the request templates. Each encloses its template: header, body, header.
namespace request_header {
inline constexpr QStringView kLoginStatus = u"[LoginStatus]";
inline constexpr QStringView kUserLogin = u"[UserLogin]";
inline constexpr QStringView kUpdatePassword = u"[UpdatePassword]";
inline constexpr QStringView kCheckMessage = u"[CheckMessage]";
inline constexpr QStringView kForceSearch = u"[ForceSearch]";
inline constexpr QStringView kRequestPattern = u"[RequestPattern]";
inline constexpr QStringView kSendSearchLog = u"[SendSearchLog]";
inline constexpr QStringView kSendSearchDate = u"[SendSearchDate]";
inline constexpr QStringView kSendSearchLogUpdate = u"[SendSearchLogUpdate]";
inline constexpr QStringView kSendUserLog = u"[SendUserLog]";
}  // namespace request_header

// Request fields whose values are wrapped in CDATA rather than escaped.
namespace request_field {
inline constexpr QStringView kSearchPath = u"SEARCHPATH";
inline constexpr QStringView kLogData = u"LOGDATA";
}  // namespace request_field

}  // namespace vlt::client
