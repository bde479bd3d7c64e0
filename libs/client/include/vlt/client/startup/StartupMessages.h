#pragma once

#include <QString>

// The fixed texts of start-up and of the settings files, word for word.
namespace vlt::client::msg {

using namespace Qt::StringLiterals;

inline QString numbered(const QString& text, int number)
{
    return text + u'(' + QString::number(number) + u')';
}

inline const QString TitleInstalled = u"Tessaly Service(VLT)"_s;
inline const QString TitlePortable = u"Veltrana - U"_s;
inline const QString TitleDeskaria = u"Orbis Deskaria (VLT)"_s;
inline const QString TitleQuintel = u"Quintel (VLT)"_s;
inline const QString CaptionInstalled = u"Veltrana"_s;
inline const QString CaptionPortable = u"Veltrana - U"_s;

// "기본 폴더를 생성하지 못했습니다.(n)", n = 1 … 9
inline const QString FolderCreateFailed = u"기본 폴더를 생성하지 못했습니다."_s;
inline const QString IndexNotCurrent = u"인덱스구성이 정상적이지 않습니다. 지금 수정하시겠습니까?"_s;
inline const QString IndexRepairDeclined = u"검색이 정상적이지 않을 수 있습니다.\r\n다음 실행시 재 점검을시도합니다"_s;
inline const QString IndexCreateFailed = u"인덱스 파일을 생성할 수 없습니다."_s;
// "프로그램을 정상적으로 설치하고 사용하십시오.(n)"
inline const QString InstallProperly = u"프로그램을 정상적으로 설치하고 사용하십시오."_s;
inline const QString SettingsMissing = u"설정파일이 존재하지 않습니다.\r\n재 설치 후 사용하십시요"_s;
inline const QString SettingsRestored = u"설정파일이 정상적이지 않아 복구합니다."_s;
inline const QString SettingsRestoredRestart =
    u"설정파일이 정상적이지 않아 복구합니다.\r\n잠시후 다시 시작해주십시요"_s;
inline const QString SettingsInvalid = u"설정파일이 정상적이지 않습니다.\r\n재 설치 후 사용하십시요"_s;
// "설정 파일 무결성 오류로 인해 동작할 수 없습니다.(n)"
inline const QString SettingsIntegrity = u"설정 파일 무결성 오류로 인해 동작할 수 없습니다."_s;
// "(서버)설정 파일 무결성 오류로 인해 동작할 수 없습니다.(n)"
inline const QString ServerSettingsIntegrity = u"(서버)설정 파일 무결성 오류로 인해 동작할 수 없습니다."_s;
inline const QString ClientVersionError = u"클라이언트 버전 오류."_s;
inline const QString SettingsDriveRemoved = u"설치폴더(USB등)을 제거하여 설정값을 저장할 수 없습니다."_s;
// "설정 내용을 저장하지 못했습니다.(n)" and "(서버)설정 내용을 저장하지 못했습니다.(n)"
inline const QString SaveFailed = u"설정 내용을 저장하지 못했습니다."_s;
inline const QString ServerSaveFailed = u"(서버)설정 내용을 저장하지 못했습니다."_s;

}  // namespace vlt::client::msg
