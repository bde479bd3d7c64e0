#include "vlt/link/Verifiers.h"

#include <algorithm>
#include <array>

namespace vlt::link {
namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}

bool allDigits(QByteArrayView text)
{
    return std::all_of(text.begin(), text.end(), isDigit);
}

int digit(QByteArrayView text, qsizetype index)
{
    return text[index] - '0';
}

bool isPassportType(char c)
{
    constexpr QByteArrayView kTypes{"MSRODG"};
    return kTypes.contains(c);
}

// Birth year's century from the seventh digit: 9 and 0 for the 1800s, 1, 2, 5 and 6 for the
// 1900s, 3, 4, 7 and 8 for the 2000s.
int century(int genderDigit)
{
    switch (genderDigit) {
    case 9:
    case 0:
        return 1800;
    case 1:
    case 2:
    case 5:
    case 6:
        return 1900;
    default:
        return 2000;
    }
}

}  // namespace

bool isResidentNumber(QByteArrayView candidate, QDate today)
{
    if (candidate.size() != 13 || !allDigits(candidate)) {
        return false;
    }
    const int gender = digit(candidate, 6);
    const QDate birth(century(gender) + digit(candidate, 0) * 10 + digit(candidate, 1),
                      digit(candidate, 2) * 10 + digit(candidate, 3),
                      digit(candidate, 4) * 10 + digit(candidate, 5));
    if (!birth.isValid() || birth > today) {
        return false;
    }
    if (birth >= residentNumberChecksumEnd()) {
        return true;
    }
    constexpr std::array kWeights{2, 3, 4, 5, 6, 7, 8, 9, 2, 3, 4, 5};
    int sum = 0;
    for (size_t i = 0; i < kWeights.size(); ++i) {
        sum += digit(candidate, static_cast<qsizetype>(i)) * kWeights[i];
    }
    // Foreigner numbers (5 to 8) take 13 where resident numbers take 11.
    const bool foreigner = gender >= 5 && gender <= 8;
    const int check = ((foreigner ? 13 : 11) - sum % 11) % 10;
    return check == digit(candidate, 12);
}

bool isPassportNumber(QByteArrayView candidate)
{
    if (candidate.size() != 9 || !isPassportType(candidate[0])) {
        return false;
    }
    const QByteArrayView rest = candidate.sliced(1);
    if (allDigits(rest)) {
        return true;
    }
    return allDigits(rest.first(3)) && isUpper(rest[3]) && allDigits(rest.sliced(4));
}

bool isBusinessNumber(QByteArrayView candidate)
{
    if (candidate.size() != 10 || !allDigits(candidate)) {
        return false;
    }
    constexpr std::array kWeights{1, 3, 7, 1, 3, 7, 1, 3, 5};
    int sum = 0;
    for (size_t i = 0; i < kWeights.size(); ++i) {
        sum += digit(candidate, static_cast<qsizetype>(i)) * kWeights[i];
    }
    sum += digit(candidate, 8) * 5 / 10;
    return (10 - sum % 10) % 10 == digit(candidate, 9);
}

bool isCardNumber(QByteArrayView candidate)
{
    if (candidate.size() < 13 || candidate.size() > 19 || !allDigits(candidate)) {
        return false;
    }
    int sum = 0;
    bool doubled = false;
    for (qsizetype i = candidate.size() - 1; i >= 0; --i) {
        int value = digit(candidate, i);
        if (doubled) {
            value *= 2;
            if (value > 9) {
                value -= 9;
            }
        }
        sum += value;
        doubled = !doubled;
    }
    return sum % 10 == 0;
}

}  // namespace vlt::link
