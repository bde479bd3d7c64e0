/*
 * Builds the Korean texts that go with link errors, one small function per text. No state is
 * shared: a call returns a QString made from a QStringLiteral, with the variable parts put in at
 * %1 and %2. LinkState.cpp passes such a text to fail() next to a LinkErrc code, so the code is
 * there for callers to branch on and the text for people to read.
 */
#pragma once

#include <QString>

#include "vlt/link/LinkError.h"

// Every fixed text the link library reports as its last message.
namespace vlt::link::msg {

inline QString serverHost()
{
    return QStringLiteral("서버 정보가 올바르지 않습니다: 서버 주소가 비어 있거나 공백 또는 제어 문자가 있습니다");
}

inline QString serverObject()
{
    return QStringLiteral("서버 정보가 올바르지 않습니다: 서버 경로가 비어 있거나 제어 문자가 있습니다");
}

inline QString serverPort(int port)
{
    return QStringLiteral("서버 정보가 올바르지 않습니다: 포트(%1)는 1부터 65535 사이여야 합니다").arg(port);
}

inline QString invalidArgument()
{
    return QStringLiteral("인자가 올바르지 않습니다");
}

inline QString unsupportedMode(int mode)
{
    return QStringLiteral("지원하지 않는 암호화 방식입니다(모드 %1)").arg(mode);
}

inline QString emptyKey()
{
    return QStringLiteral("데이터 키가 비어 있습니다");
}

inline QString cipherFailure()
{
    return QStringLiteral("암호화 모듈 오류가 발생했습니다");
}

inline QString damaged()
{
    return QStringLiteral("데이터를 복호화하지 못했습니다: 손상되었거나 다른 키로 암호화된 데이터입니다");
}

inline QString outputTooSmall()
{
    return QStringLiteral("복호화 결과를 담을 버퍼가 작습니다");
}

inline QString storeFolder(const QString& folder)
{
    return QStringLiteral("인덱스 저장소 폴더를 만들지 못했습니다: %1").arg(folder);
}

inline QString storeOpen(const QString& path, const QString& reason)
{
    // Both values go into one arg() call, which replaces %1 and %2 in a single pass. With two
    // chained calls, a path that itself contains "%2" would have the reason written into it.
    return QStringLiteral("인덱스 저장소를 열지 못했습니다: %1 (%2)").arg(path, reason);
}

inline QString storeNewer(int version)
{
    return QStringLiteral("인덱스 저장소의 버전(%1)이 이 프로그램보다 새롭습니다").arg(version);
}

inline QString storeVersion(int version)
{
    return QStringLiteral("인덱스 저장소의 버전(%1)이 현재 버전과 다릅니다").arg(version);
}

inline QString storeTable(const QString& table)
{
    return QStringLiteral("인덱스 저장소에 %1 테이블이 없거나 올바르지 않습니다").arg(table);
}

inline QString storeNotSqlite(const QString& reason)
{
    return QStringLiteral("인덱스 저장소 파일이 올바르지 않습니다 (%1)").arg(reason);
}

inline QString storeQuery(const QString& reason)
{
    return QStringLiteral("인덱스 저장소 작업에 실패했습니다 (%1)").arg(reason);
}

inline QString resultListWrite(const QString& path, const QString& reason)
{
    return QStringLiteral("검색 결과 목록을 저장하지 못했습니다: %1 (%2)").arg(path, reason);
}

inline QString patternRejected(const QString& reason)
{
    return QStringLiteral("검색 패턴이 올바르지 않습니다 (%1)").arg(reason);
}

inline QString patternTooLarge()
{
    return QStringLiteral("검색 패턴이 너무 큽니다");
}

inline QString fileRead(const QString& path, const QString& reason)
{
    return QStringLiteral("파일을 읽지 못했습니다: %1 (%2)").arg(path, reason);
}

inline QString fileWrite(const QString& path, const QString& reason)
{
    return QStringLiteral("파일을 쓰지 못했습니다: %1 (%2)").arg(path, reason);
}

// LinkState::patternHits() reports this when the stored key is empty, before it tries to build a
// cipher.
inline QString noDataKey()
{
    return QStringLiteral("데이터 키가 설정되지 않았습니다");
}

inline QString notEncryptedFile()
{
    return QStringLiteral("암호화 된 파일이 아닙니다");
}

// Names the seed as a possible cause besides the key, because file encryption takes both;
// damaged() speaks of the key alone.
inline QString fileDamaged()
{
    return QStringLiteral("파일을 복호화하지 못했습니다: 손상되었거나 다른 키 또는 시드로 암호화된 파일입니다");
}

inline QString statementRefused()
{
    return QStringLiteral("허용되지 않은 저장소 명령입니다");
}

inline QString storeNotOpen()
{
    return QStringLiteral("인덱스 저장소가 열려 있지 않습니다");
}

inline QString indexPathTooLong()
{
    return QStringLiteral("인덱스 결과 경로가 버퍼보다 깁니다");
}

inline QString unexpected()
{
    return QStringLiteral("예기치 않은 오류가 발생했습니다");
}

}  // namespace vlt::link::msg
