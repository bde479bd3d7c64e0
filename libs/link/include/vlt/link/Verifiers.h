#pragma once

#include <QByteArrayView>
#include <QDate>

namespace vlt::link {

// Checks of numbers found by the pattern search. Each takes the candidate as the pattern matched
// it, with or without its hyphens: hyphens, blanks and dots are separators and are skipped; what
// remains must be digits (and, for passports, upper-case letters) only.

// First birth date of registration numbers issued without a check digit.
[[nodiscard]] inline QDate residentNumberChecksumEnd()
{
    return {2020, 10, 1};
}

// A resident or foreigner registration number (13 digits, YYMMDD G NNNNN C): a real birth date
// no later than `today`, century from G, and the check digit, which a birth date on or after
// 2020-10-01 does not need.
[[nodiscard]] bool isResidentNumber(QByteArrayView candidate, QDate today = QDate::currentDate());

// A passport number: one type letter (M, S, R, O, D, G) and 8 digits, or, from 2021, the type
// letter, 3 digits, one upper-case letter and 4 digits.
[[nodiscard]] bool isPassportNumber(QByteArrayView candidate);

// A business registration number: 10 digits with its check digit, a tax office code from 101
// and neither the type code nor the serial number all zeros.
[[nodiscard]] bool isBusinessNumber(QByteArrayView candidate);

// A payment card number: 13 to 19 digits passing the Luhn check, with the prefix and a length of
// a card issuer (international brands and the Korean domestic range).
[[nodiscard]] bool isCardNumber(QByteArrayView candidate);

}  // namespace vlt::link
