/*
 * Builds Korean sentences for the ways a server request can fail, as inline functions, so that
 * several source files can include the header. QStringLiteral lays the text out at compile time,
 * so a call without arguments copies no characters. Texts about a status or a path fill it in
 * through arg(), and the caller passes the finished text on as an answer's message or as the
 * reason of a refusal.
 */
#pragma once

#include <QString>

// The fixed texts the server requests report as the last message.
namespace vlt::link::msg {

inline QString noServerInfo()
{
    return QStringLiteral("서버 정보가 설정되지 않았습니다.");
}

inline QString badServerAddress()
{
    return QStringLiteral("서버 주소가 올바르지 않습니다.");
}

inline QString unreachable()
{
    return QStringLiteral("서버에 연결할 수 없습니다.");
}

inline QString timedOut()
{
    return QStringLiteral("서버의 응답 시간이 초과되었습니다.");
}

inline QString tlsRefused()
{
    return QStringLiteral("서버와 보안 연결을 맺을 수 없습니다: 서버의 인증서를 신뢰할 수 없습니다.");
}

inline QString requestTooLarge()
{
    return QStringLiteral("요청이 너무 큽니다.");
}

inline QString replyTooLarge()
{
    return QStringLiteral("서버의 응답이 너무 커서 받을 수 없습니다.");
}

// Covers a missing or non-numeric X-Vlt-Result header as well as a login whose job, flag or
// session header is unusable.
inline QString badReply()
{
    return QStringLiteral("서버의 응답이 올바르지 않습니다.");
}

inline QString serverRefused(int status)
{
    return QStringLiteral("서버가 요청을 거부했습니다(HTTP %1).").arg(status);
}

// A refusal of the server with its own text; the status lets the log sender tell a refusal for
// good (400, 403, 413) from one worth trying again.
inline QString serverRefusedWithText(const QString& text, int status)
{
    return QStringLiteral("%1 (HTTP %2)").arg(text).arg(status);
}

inline QString notLoggedIn()
{
    return QStringLiteral("서버에 로그인되어 있지 않습니다.");
}

inline QString requestFailed()
{
    return QStringLiteral("서버가 요청을 처리하지 못했습니다.");
}

inline QString badLogKey()
{
    return QStringLiteral("로그 키는 16진수 32자리여야 합니다.");
}

inline QString noRandom()
{
    return QStringLiteral("로그 키를 만들지 못했습니다.");
}

inline QString trustAnchorUnreadable(const QString& path)
{
    return QStringLiteral("인증 기관 파일을 읽을 수 없습니다: %1").arg(path);
}

inline QString sessionFileWrite(const QString& path)
{
    return QStringLiteral("세션 파일을 저장하지 못했습니다: %1").arg(path);
}

// Also reported when the file exists but cannot be opened or read.
inline QString sessionFileMissing(const QString& path)
{
    return QStringLiteral("세션 파일을 읽을 수 없습니다: %1").arg(path);
}

// Also covers a symbolic link, anything that is not a regular file and a file over the size limit.
inline QString sessionFileNotPrivate(const QString& path)
{
    return QStringLiteral("세션 파일이 이 사용자만 읽을 수 있는 파일이 아닙니다: %1").arg(path);
}

inline QString sessionFileDamaged(const QString& path)
{
    return QStringLiteral("세션 파일의 내용이 올바르지 않습니다: %1").arg(path);
}

}  // namespace vlt::link::msg
