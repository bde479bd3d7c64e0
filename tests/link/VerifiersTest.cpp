#include "vlt/link/Verifiers.h"

#include <array>
#include <string>

#include <gtest/gtest.h>

#include "vlt/link/VltLink.h"

namespace {

using namespace vlt::link;

// Synthetic numbers only: each is built here and given its check digit by the published rule.

std::string withResidentCheck(const std::string& first12)
{
    constexpr std::array kWeights{2, 3, 4, 5, 6, 7, 8, 9, 2, 3, 4, 5};
    int sum = 0;
    for (size_t i = 0; i < 12; ++i) {
        sum += (first12[i] - '0') * kWeights[i];
    }
    const int gender = first12[6] - '0';
    const bool foreigner = gender >= 5 && gender <= 8;
    return first12 + static_cast<char>('0' + ((foreigner ? 13 : 11) - sum % 11) % 10);
}

std::string withBusinessCheck(const std::string& first9)
{
    constexpr std::array kWeights{1, 3, 7, 1, 3, 7, 1, 3, 5};
    int sum = 0;
    for (size_t i = 0; i < 9; ++i) {
        sum += (first9[i] - '0') * kWeights[i];
    }
    sum += (first9[8] - '0') * 5 / 10;
    return first9 + static_cast<char>('0' + (10 - sum % 10) % 10);
}

std::string withLuhnCheck(const std::string& body)
{
    int sum = 0;
    bool doubled = true;  // the check digit is appended to the right
    for (auto it = body.rbegin(); it != body.rend(); ++it, doubled = !doubled) {
        int value = (*it - '0') * (doubled ? 2 : 1);
        sum += value > 9 ? value - 9 : value;
    }
    return body + static_cast<char>('0' + (10 - sum % 10) % 10);
}

// The same number with its check digit changed.
std::string wrongCheck(std::string number)
{
    number.back() = static_cast<char>('0' + (number.back() - '0' + 1) % 10);
    return number;
}

const QDate kToday(2024, 6, 1);

bool resident(const std::string& number)
{
    return isResidentNumber(QByteArrayView(number.data(), static_cast<qsizetype>(number.size())), kToday);
}

TEST(VerifiersTest, ResidentNumbersNeedARealDateAndBeforeOctober2020TheCheckDigit)
{
    // Birth dates with the century each gender digit stands for.
    const std::string valid[] = {"900101"
                                 "1"
                                 "23456",
                                 "840229"
                                 "2"
                                 "34567",
                                 "000229"
                                 "3"
                                 "12345",
                                 "200930"
                                 "4"
                                 "99999",
                                 "991231"
                                 "5"
                                 "00001",
                                 "010101"
                                 "7"
                                 "11111",
                                 "991231"
                                 "9"
                                 "22222",
                                 "000101"
                                 "0"
                                 "33333"};
    for (const std::string& first12 : valid) {
        const std::string number = withResidentCheck(first12);
        EXPECT_TRUE(resident(number)) << number;
        EXPECT_FALSE(resident(wrongCheck(number))) << "check digit before 2020-10: " << number;
    }
    const std::string badDates[] = {
        "901301"
        "1"
        "23456",  // month 13
        "850229"
        "1"
        "23456",  // 1985 is not a leap year
        "000229"
        "1"
        "23456",  // 1900 is not a leap year (1 = 1900s)
        "240602"
        "3"
        "23456",  // after today
        "900100"
        "2"
        "23456",  // day 0
    };
    for (const std::string& first12 : badDates) {
        EXPECT_FALSE(resident(withResidentCheck(first12))) << first12;
    }
}

TEST(VerifiersTest, NumbersBornFromOctober2020AreAcceptedWhateverTheirLastDigit)
{
    for (const std::string first12 : {"201001"
                                      "3"
                                      "12345",
                                      "240101"
                                      "8"
                                      "54321"}) {
        const std::string number = withResidentCheck(first12);
        EXPECT_TRUE(resident(number));
        EXPECT_TRUE(resident(wrongCheck(number))) << number;
    }
    EXPECT_FALSE(resident(wrongCheck(withResidentCheck("200930"
                                                       "4"
                                                       "12345"))))
        << "the day before";
}

TEST(VerifiersTest, ForeignerNumbersUseTheirOwnCheckDigit)
{
    const std::string number = withResidentCheck("880808"
                                                 "5"
                                                 "12345");
    EXPECT_TRUE(resident(number));
    // The resident rule's digit differs from the foreigner rule's by 2 (mod 10).
    std::string residentRule = number;
    residentRule.back() = static_cast<char>('0' + (number.back() - '0' + 8) % 10);
    EXPECT_FALSE(resident(residentRule));
}

TEST(VerifiersTest, MalformedCandidatesAreRefusedByEveryVerifier)
{
    for (const char* candidate : {"", "12345", "9001011234567890", "900101-123456", "90010112345 6", "ＭＡＸ"}) {
        EXPECT_EQ(VLT_VerifyJuminNumber(candidate), 0) << candidate;
        EXPECT_EQ(VLT_VerifyBusinessNum(candidate), 0) << candidate;
        EXPECT_EQ(VLT_VerifyCreditCard(candidate), 0) << candidate;
        EXPECT_EQ(VLT_VerifyPassportNum(candidate), 0) << candidate;
    }
    EXPECT_EQ(VLT_VerifyJuminNumber(nullptr), 0);
}

TEST(VerifiersTest, PassportNumbersInTheOldAndTheNewForm)
{
    struct Case
    {
        const char* candidate;
        int valid;
    };

    const Case cases[] = {
        {"M12345678", 1},
        {"S00000001", 1},
        {"D98765432", 1},
        {"M123A4567", 1},
        {"G001Z0000", 1},
        {"X12345678", 0},
        {"m12345678", 0},
        {"M1234567", 0},
        {"M123a4567", 0},
        {"M12A34567", 0},
        {"MM2345678", 0},
        {"M123A456Z", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VLT_VerifyPassportNum(c.candidate), c.valid) << c.candidate;
    }
}

TEST(VerifiersTest, BusinessNumbersAndCardNumbersFollowTheirCheckDigits)
{
    for (const std::string first9 : {"123456789", "000000000", "220812345", "999999999", "101010105"}) {
        const std::string number = withBusinessCheck(first9);
        EXPECT_EQ(VLT_VerifyBusinessNum(number.c_str()), 1) << number;
        EXPECT_EQ(VLT_VerifyBusinessNum(wrongCheck(number).c_str()), 0) << number;
    }
    for (const std::string body : {"411111111111",
                                   "555555555555444",
                                   "356600202036050",
                                   "62123456789012345",
                                   "601100099013942",
                                   "123456789012345678"}) {
        const std::string number = withLuhnCheck(body);
        EXPECT_EQ(VLT_VerifyCreditCard(number.c_str()), 1) << number;
        EXPECT_EQ(VLT_VerifyCreditCard(wrongCheck(number).c_str()), 0) << number;
        std::string swapped = number;  // a transposition of two different neighbours is caught
        if (swapped[1] != swapped[2] && std::abs(swapped[1] - swapped[2]) != 9) {
            std::swap(swapped[1], swapped[2]);
            EXPECT_EQ(VLT_VerifyCreditCard(swapped.c_str()), 0) << swapped;
        }
    }
    EXPECT_EQ(VLT_VerifyCreditCard(withLuhnCheck("41111111111").c_str()), 0) << "12 digits";
    EXPECT_EQ(VLT_VerifyCreditCard(withLuhnCheck("4111111111111111111").c_str()), 0) << "20 digits";
}

}  // namespace
