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

// The candidate without the separators people write inside numbers: hyphens, blanks and dots.
// Room for any number a verifier accepts; a longer candidate becomes empty and fails every check.
class Compact
{
public:
    explicit Compact(QByteArrayView candidate)
    {
        for (const char c : candidate) {
            if (c == '-' || c == ' ' || c == '.') {
                continue;
            }
            if (m_size == std::ssize(m_text)) {
                m_overflow = true;
                return;
            }
            m_text[static_cast<size_t>(m_size++)] = c;
        }
    }

    [[nodiscard]] QByteArrayView view() const
    {
        return m_overflow ? QByteArrayView() : QByteArrayView(m_text.data(), m_size);
    }

private:
    std::array<char, 24> m_text{};
    qsizetype m_size = 0;
    bool m_overflow = false;
};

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

// Issuer ranges on the first six digits, with the lengths each issuer gives out (bit n set:
// n digits). A number outside every range is a tracking, order or account number that happens
// to pass the Luhn check.
struct IssuerRange
{
    int first;
    int last;
    unsigned lengths;
};

constexpr unsigned lengthBits(int from, int to)
{
    unsigned bits = 0;
    for (int n = from; n <= to; ++n) {
        bits |= 1U << static_cast<unsigned>(n);
    }
    return bits;
}

constexpr unsigned kAny = lengthBits(13, 19);
constexpr unsigned k16 = 1U << 16U;
constexpr unsigned k16To19 = lengthBits(16, 19);

constexpr std::array kIssuers{
    IssuerRange{400000, 499999, (1U << 13U) | k16 | (1U << 19U)},  // Visa
    IssuerRange{510000, 559999, k16},                              // Mastercard
    IssuerRange{222100, 272099, k16},                              // Mastercard, 2-series
    IssuerRange{220000, 220499, k16To19},                          // Mir
    IssuerRange{340000, 349999, 1U << 15U},                        // American Express
    IssuerRange{370000, 379999, 1U << 15U},                        // American Express
    IssuerRange{300000, 305999, lengthBits(14, 19)},               // Diners Club
    IssuerRange{309500, 309599, lengthBits(14, 19)},               // Diners Club
    IssuerRange{360000, 369999, lengthBits(14, 19)},               // Diners Club
    IssuerRange{380000, 399999, lengthBits(14, 19)},               // Diners Club
    IssuerRange{352800, 358999, k16To19},                          // JCB
    IssuerRange{601100, 601199, k16To19},                          // Discover
    IssuerRange{644000, 659999, k16To19},                          // Discover
    IssuerRange{620000, 629999, k16To19},                          // UnionPay
    IssuerRange{500000, 509999, kAny},                             // Maestro
    IssuerRange{560000, 699999, kAny},                             // Maestro and others from 6
    IssuerRange{940000, 959999, k16},                              // Korean domestic cards
};

bool hasIssuerPrefix(QByteArrayView digits)
{
    int prefix = 0;
    for (qsizetype i = 0; i < 6; ++i) {
        prefix = prefix * 10 + digit(digits, i);
    }
    const unsigned length = 1U << static_cast<unsigned>(digits.size());
    return std::any_of(kIssuers.begin(), kIssuers.end(), [&](const IssuerRange& issuer) {
        return prefix >= issuer.first && prefix <= issuer.last && (issuer.lengths & length) != 0;
    });
}

}  // namespace

bool isResidentNumber(QByteArrayView written, QDate today)
{
    const Compact compact(written);
    const QByteArrayView candidate = compact.view();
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

bool isPassportNumber(QByteArrayView written)
{
    const Compact compact(written);
    const QByteArrayView candidate = compact.view();
    if (candidate.size() != 9 || !isPassportType(candidate[0])) {
        return false;
    }
    const QByteArrayView rest = candidate.sliced(1);
    if (allDigits(rest)) {
        return true;
    }
    return allDigits(rest.first(3)) && isUpper(rest[3]) && allDigits(rest.sliced(4));
}

bool isBusinessNumber(QByteArrayView written)
{
    const Compact compact(written);
    const QByteArrayView candidate = compact.view();
    if (candidate.size() != 10 || !allDigits(candidate)) {
        return false;
    }
    // Tax office codes start at 101; neither the type code nor the serial number is all zeros.
    if (candidate.first(3) < QByteArrayView("101") || candidate.sliced(3, 2) == QByteArrayView("00")
        || candidate.sliced(5, 4) == QByteArrayView("0000")) {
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

bool isCardNumber(QByteArrayView written)
{
    const Compact compact(written);
    const QByteArrayView candidate = compact.view();
    if (candidate.size() < 13 || candidate.size() > 19 || !allDigits(candidate) || !hasIssuerPrefix(candidate)) {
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
