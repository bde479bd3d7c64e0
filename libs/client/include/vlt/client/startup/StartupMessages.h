#pragma once

#include <QString>

// The fixed texts of start-up and of the settings files, word for word.
namespace vlt::client::msg {

inline QString numbered(const QString& text, int number)
{
    return text + u'(' + QString::number(number) + u')';
}

inline const QString TitleInstalled = QStringLiteral("Tessaly Service(VLT)");
inline const QString TitlePortable = QStringLiteral("Veltrana - U");
inline const QString TitleDeskaria = QStringLiteral("Orbis Deskaria (VLT)");
inline const QString TitleQuintel = QStringLiteral("Quintel (VLT)");
inline const QString CaptionInstalled = QStringLiteral("Veltrana");
inline const QString CaptionPortable = QStringLiteral("Veltrana - U");

// "기본 폴더를 생성하지 못했습니다.(n)", n = 1 … 9
inline const QString FolderCreateFailed = QStringLiteral("기본 폴더를 생성하지 못했습니다.");
inline const QString IndexNotCurrent = QStringLiteral("인덱스구성이 정상적이지 않습니다. 지금 수정하시겠습니까?");
inline const QString IndexRepairDeclined =
    QStringLiteral("검색이 정상적이지 않을 수 있습니다.\r\n다음 실행시 재 점검을시도합니다");
inline const QString IndexCreateFailed = QStringLiteral("인덱스 파일을 생성할 수 없습니다.");
// "프로그램을 정상적으로 설치하고 사용하십시오.(n)"
inline const QString InstallProperly = QStringLiteral("프로그램을 정상적으로 설치하고 사용하십시오.");
inline const QString SettingsMissing = QStringLiteral("설정파일이 존재하지 않습니다.\r\n재 설치 후 사용하십시요");
inline const QString SettingsRestored = QStringLiteral("설정파일이 정상적이지 않아 복구합니다.");
inline const QString SettingsRestoredRestart =
    QStringLiteral("설정파일이 정상적이지 않아 복구합니다.\r\n잠시후 다시 시작해주십시요");
inline const QString SettingsInvalid = QStringLiteral("설정파일이 정상적이지 않습니다.\r\n재 설치 후 사용하십시요");
// "설정 파일 무결성 오류로 인해 동작할 수 없습니다.(n)"
inline const QString SettingsIntegrity = QStringLiteral("설정 파일 무결성 오류로 인해 동작할 수 없습니다.");
// "(서버)설정 파일 무결성 오류로 인해 동작할 수 없습니다.(n)"
inline const QString ServerSettingsIntegrity = QStringLiteral("(서버)설정 파일 무결성 오류로 인해 동작할 수 없습니다.");
inline const QString ClientVersionError = QStringLiteral("클라이언트 버전 오류.");
inline const QString SettingsDriveRemoved = QStringLiteral("설치폴더(USB등)을 제거하여 설정값을 저장할 수 없습니다.");
// "설정 내용을 저장하지 못했습니다.(n)" and "(서버)설정 내용을 저장하지 못했습니다.(n)"
inline const QString SaveFailed = QStringLiteral("설정 내용을 저장하지 못했습니다.");
inline const QString ServerSaveFailed = QStringLiteral("(서버)설정 내용을 저장하지 못했습니다.");

}  // namespace vlt::client::msg
