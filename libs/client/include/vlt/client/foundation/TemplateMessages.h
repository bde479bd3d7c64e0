#pragma once

#include <QString>

namespace vlt::client {

// Where a request found its template empty; the number is shown to the user.
enum class EmptyTemplatePlace : int
{
    CheckMessage = 1,
    ForceSearch = 2,
    RequestPattern = 3,
    SendSearchLogAtScanStart = 4,
    SendSearchDate = 5,
    UserLogin = 6,
    UpdatePasswordPage = 7,
    UpdatePasswordPartnerLogin = 9,
    LoginStatus = 77,
};

// "인터페이스 정보를 가져오지 못했습니다.(n)" with the place's number.
[[nodiscard]] QString EmptyTemplateMessage(EmptyTemplatePlace place);

// "인터페이스 정보를 가져오지 못했습니다.[SendSearchLogUpdate]" for the search-log update.
[[nodiscard]] QString EmptySearchLogUpdateTemplateMessage();

}  // namespace vlt::client
