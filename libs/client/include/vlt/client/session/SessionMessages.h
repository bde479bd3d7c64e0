/*
 * Supplies the Korean wording that the login, password, company and settings-saving code shows to
 * the user. Fixed sentences are shared constants, while sentences carrying a count, an id or a
 * place number are built by small functions at each call. Nothing here decides when a text appears
 * or keeps state, so limits quoted in the wording must be kept equal to the rules by hand.
 */
#pragma once

#include <QString>

// The fixed texts of the login, the dialogs and the session services, each written once.
namespace vlt::client::session_text {

using namespace Qt::StringLiterals;

inline const QString UserDisabled =
    u"사용자가 사용중지 또는 삭제되었습니다\r\n관리자에게 문의후 정상 로그인하여 사용하시기 바랍니다. 실행이 종료됩니다."_s;
inline const QString OfflineLogin = u"서버연결이 원활하지 않아 오프라인 로그인합니다\r\n나중에 자동으로 연결됩니다."_s;
// The address goes between head and tail with no added blanks, since the brackets are split across
// the two.
inline const QString LoggedInElsewhereHead = u"IP ["_s;
inline const QString LoggedInElsewhereTail = u"]에서 이미 로그인했습니다.\r\n강제로그인 하시겠습니까?"_s;
inline const QString OtherId = u"다른 ID로 로그인하시겠습니까?"_s;
inline const QString LoggedInOnOtherPc = u"다른 PC에서 로그인상태"_s;
inline const QString LockedOut = u"로그인실패 5회 초과입니다\r\n5분후에 이용해 다시 시도해주십시요"_s;

inline const QString LogModuleMissing = u"로그 모듈이 존재하지 않습니다."_s;
inline const QString LogModuleBroken = u"로그 모듈이 정상적이지 않습니다."_s;

inline const QString PortNotNumber = u"Port는 숫자만 입력할 수 있습니다."_s;
inline const QString ServerInfoSaved = u"서버 연결 정보를 저장하였습니다."_s;
inline const QString ServerInfoNotSaved = u"서버 연결 정보를 저장하지 못했습니다."_s;
inline const QString ServerSettingsNotSaved = u"(서버)설정 내용을 저장하지 못했습니다."_s;

inline const QString PasswordTitle = u"비밀번호를 입력하십시오"_s;
inline const QString ExitPasswordTitle = u"종료를 위한 비밀번호를 입력해주세요"_s;
inline const QString PasswordLockedSuffix = u"까지 비활성화"_s;
// The 5 and the 10 are plain text; change them together with PasswordCheck::kLockAfter and
// kLockMinutes.
inline const QString PasswordNote = u"*5회 실패할 경우, 10분동안 비활성화 됩니다."_s;

inline const QString CompanyRejected = u"잘못된 사업자입니다\r\n확인후 다시 입력해주십시요"_s;
inline const QString SiteDiffers =
    u"사업자ID와 도메인정보가 다르게 되어있습니다\r\n사업자ID로 도메인정보를 동일하게 수정하시겠습니까?\r\n(암호화파일을 열 수 없을 수도 있으니, 확실한 경우에만 예를 눌러주십시요)"_s;
inline const QString AutoLoginRetryQuestion =
    u"자동로그인이 실패했습니다.(인터넷 연결 확인필요)\r\n다시 시도하시겠습니까?"_s;
inline const QString AutoLoginFailed =
    u"자동로그인이 실패했습니다.(인터넷 연결 또는 서버주소 등)\r\n확인 후 재 실행해 주십시요."_s;
inline const QString WyvexServerError = u"서버정보오류입니다(9)"_s;
inline const QString WyvexLoginFailed =
    u"정상적으로 로그인할 수 없습니다\r\nWyvex 사용자가 VLT에 등록되어있는지 확인해주십시요"_s;

// "비밀번호를 다시 확인하시기 바랍니다.(n번 실패)".
[[nodiscard]] inline QString PasswordRefused(int count)
{
    return u"비밀번호를 다시 확인하시기 바랍니다.("_s + QString::number(count) + u"번 실패)"_s;
}

// "사업자 ID 는 [ id ] 이(가) 맞습니까?".
[[nodiscard]] inline QString CompanyConfirm(const QString& id)
{
    // Joined rather than filled through arg(), so a typed id containing "%1" appears unchanged.
    return u"사업자 ID 는 [ "_s + id + u" ] 이(가) 맞습니까?"_s;
}

// "설정 내용을 저장하지 못했습니다.(n)" and "(서버)설정 내용을 저장하지 못했습니다.(n)".
[[nodiscard]] inline QString SettingsNotSaved(int place)
{
    return u"설정 내용을 저장하지 못했습니다.("_s + QString::number(place) + u')';
}

[[nodiscard]] inline QString ServerSettingsNotSavedAt(int place)
{
    // Place numbers may coincide with those of SettingsNotSaved, so the "(서버)" prefix tells the
    // two apart: 7 gives "(서버)설정 내용을 저장하지 못했습니다.(7)".
    return ServerSettingsNotSaved + u'(' + QString::number(place) + u')';
}

}  // namespace vlt::client::session_text
