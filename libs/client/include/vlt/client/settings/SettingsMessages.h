#pragma once

#include <QString>

// The fixed texts of the settings pages and their save.
namespace vlt::client::settingsmsg {

using namespace Qt::StringLiterals;

inline const QString NoPatternSelected = u"선택된 패턴이 없습니다. 자동으로 최상위 패턴이 선택됩니다."_s;
inline const QString DefaultPatternKept = u"기본검사 패턴은 제외 시킬수 없습니다."_s;
inline const QString ExclusionsFull = u"더 이상 추가할 수 없습니다.(최대 10개)"_s;
inline const QString Saved = u"저장되었습니다."_s;
inline const QString FastScanNoArchives = u"빠른검사시 압축파일은 검사대상에서 제외됩니다."_s;
// Place numbers of the settings page's save messages.
inline constexpr int kMainSaveFailure = 4;
inline constexpr int kServerSaveFailure = 4;
inline constexpr int kCommSaveFailure = 5;

// Texts for input the pages refuse; "%1" is the offending entry or value.
inline const QString ExclusionNotFolder = u"폴더가 아니거나 존재하지 않는 경로는 제외할 수 없습니다.\r\n%1"_s;
inline const QString ExclusionNotAbsolute = u"제외할 폴더는 전체 경로로 입력해 주십시오.\r\n%1"_s;
inline const QString ExclusionBadExtension = u"확장자 제외는 *.확장자 형식으로 입력해 주십시오.(예: *.tmp)\r\n%1"_s;
inline const QString EncryptPathMissing = u"별도 보관(암호화) 파일 경로를 입력해 주십시오."_s;
inline const QString EncryptPathNotFolder = u"별도 보관(암호화) 파일 경로가 폴더가 아닙니다.\r\n%1"_s;
inline const QString DefaultActionOutOfRange = u"기본조치 값이 올바르지 않습니다.(%1)"_s;
inline const QString ScheduleDayOutOfRange = u"예약검사 요일 값이 올바르지 않습니다.(%1)"_s;
inline const QString ScheduleTimeOutOfRange = u"예약검사 시간 값이 올바르지 않습니다.(%1)"_s;
inline const QString PriorityOutOfRange = u"검사 우선순위 값이 올바르지 않습니다.(%1)"_s;
inline const QString ScheduleUnreadable =
    u"저장된 예약검사 설정을 읽을 수 없습니다.(%1)\r\n예약 검사를 끄고 매일 오전 12:00으로 표시합니다."_s;
inline const QString AutostartFailed = u"컴퓨터 시작할 때 실행하기를 등록하지 못했습니다.\r\n%1"_s;

}  // namespace vlt::client::settingsmsg
