/*
 * Checks the recognisers of resident, passport, business and card numbers against tables of
 * numbers with a known verdict. Two sets of functions are called: the VLT_Verify functions take a
 * C string and return 1 or 0, while the is...Number functions take a byte view and return a bool,
 * the resident one with today's date passed in. The last tests cover which separators may stand
 * between the characters and which make a number invalid. Each loop prints the number at hand, so
 * a failure names its row.
 */
#include "vlt/link/Verifiers.h"

#include <gtest/gtest.h>

#include "vlt/link/VltLink.h"

namespace {

using namespace vlt::link;

// Synthetic numbers only. Their check digits were computed outside this code and are kept as
// literals; each number marked invalid fails its check digit, its date or its length on purpose.
// Resident numbers (foreigners, seventh digit 5 to 8, take the same digit plus 2, modulo 10):
//   python3 -c 'from stdnum.kr import rrn; f="900101123456"; print(f + rrn.calc_check_digit(f))'
// Card numbers:
//   python3 -c 'from stdnum import luhn; b="411111111111"; print(b + luhn.calc_check_digit(b))'
// Business numbers, each confirmed by stdnum.KR.brn.validate of the npm package stdnum:
//   python3 -c 'f="123456789";s=sum(int(d)*w for d,w in zip(f,[1,3,7]*2+[1,3,5]))+int(f[8])//2;print(f+str(-s%10))'

struct Case
{
    const char* number;
    bool valid;
    const char* why;
};

// The seventh digit selects the century, which decides whether 29 February exists: 000229 is a
// date with a 3 (2000) but not with a 1 (1900). The check digit weighs the first twelve digits
// with 2 to 9, then 2 to 5. For 900101123456 the sum is 124, 124 mod 11 is 3, and 11 - 3 gives 8.
// For the foreigner's 991231500001 the sum is 129, which gives 3, and the added 2 makes it 5; the
// row ending in 3 must therefore fail.
TEST(VerifiersTest, ResidentNumbersNeedARealDateAndBeforeOctober2020TheCheckDigit)
{
    const Case cases[] = {
        {"9001011234568", true, "1900s, seventh digit 1"},
        {"9001011234567", false, "wrong check digit"},
        {"8402292345674", true, "29 February of a leap year"},
        {"8402292345675", false, "wrong check digit"},
        {"0002293123454", true, "2000s, 29 February 2000"},
        {"9912319222227", true, "1800s, seventh digit 9"},
        {"0001010333337", true, "1800s, seventh digit 0"},
        {"2009304123453", true, "the last birth date with a check digit"},
        {"2009304123454", false, "30 September 2020 still needs the check digit"},
        {"9013011234565", false, "month 13"},
        {"8502291234560", false, "1985 is not a leap year"},
        {"0002291234568", false, "1900 is not a leap year"},
        {"9001002234567", false, "day 0"},
        {"2406023234566", false, "born after today"},
        {"2010013123458", true, "born 1 October 2020"},
        {"2010013123451", true, "from 1 October 2020 any last digit"},
        {"2401018543210", true, "from 1 October 2020 any last digit"},
        {"9912315000015", true, "foreigner, 1900s"},
        {"9912315000013", false, "foreigner with the resident check digit"},
        {"7505056123451", true, "foreigner, seventh digit 6"},
        {"0101017111117", true, "foreigner, 2000s"},
        {"0101017111115", false, "foreigner with the resident check digit"},
        {"0505058123459", true, "foreigner, seventh digit 8"},
        {"8808085123455", true, "foreigner, seventh digit 5"},
        {"8808085123453", false, "foreigner with the resident check digit"},
    };
    // A fixed date keeps the verdicts stable. The row born on 2 June 2024 is one day ahead of it
    // and would turn valid under the real clock.
    const QDate today(2024, 6, 1);
    for (const Case& c : cases) {
        EXPECT_EQ(isResidentNumber(QByteArrayView(c.number), today), c.valid) << c.number << ": " << c.why;
    }
}

TEST(VerifiersTest, MalformedCandidatesAreRefusedByEveryVerifier)
{
    // None of these may fit any of the four kinds. The two with a separator hold twelve digits
    // once it is skipped, one short of a resident number. The full-width letters take nine bytes
    // in UTF-8, as many as a passport number has characters, so a test of length alone would let
    // them through.
    for (const char* candidate : {"", "12345", "9001011234567890", "900101-123456", "90010112345 6", "ＭＡＸ"}) {
        EXPECT_EQ(VLT_VerifyJuminNumber(candidate), 0) << candidate;
        EXPECT_EQ(VLT_VerifyBusinessNum(candidate), 0) << candidate;
        EXPECT_EQ(VLT_VerifyCreditCard(candidate), 0) << candidate;
        EXPECT_EQ(VLT_VerifyPassportNum(candidate), 0) << candidate;
    }
    // A null pointer has to give 0 like any other bad input, without being read.
    EXPECT_EQ(VLT_VerifyJuminNumber(nullptr), 0);
}

// Two shapes pass: a type letter with eight digits, or a type letter, three digits, a capital
// letter and four digits, as in M123A4567. Position matters, so M12A34567 fails although it has
// the same mix of characters.
TEST(VerifiersTest, PassportNumbersInTheOldAndTheNewForm)
{
    const Case cases[] = {
        {"M12345678", true, "old form"},
        {"S00000001", true, "old form"},
        {"D98765432", true, "old form"},
        {"M123A4567", true, "new form"},
        {"G001Z0000", true, "new form"},
        {"X12345678", false, "unknown type letter"},
        {"m12345678", false, "lower-case type letter"},
        {"M1234567", false, "too short"},
        {"M123a4567", false, "lower-case letter"},
        {"M12A34567", false, "letter in the wrong place"},
        {"MM2345678", false, "two letters in front"},
        {"M123A456Z", false, "letter at the end"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VLT_VerifyPassportNum(c.number), c.valid ? 1 : 0) << c.number << ": " << c.why;
    }
}

// The first nine digits are weighted 1, 3, 7, 1, 3, 7, 1, 3, 5, and half the ninth digit, rounded
// down, is added. For 220812345 that is 73 + 2 = 75, so the check digit is 5; without the added 2
// it would be 7, which the fourth row refuses. A sum that ends in 0, such as 160 for 314159265,
// needs check digit 0 and not 10.
TEST(VerifiersTest, BusinessNumbersFollowTheirCheckDigit)
{
    const Case cases[] = {
        {"1234567891", true, ""},
        {"1234567892", false, "wrong check digit"},
        {"2208123455", true, "ninth digit 5 carries into the sum"},
        {"2208123457", false, "check digit without the ninth digit's carry"},
        {"2208123450", false, "wrong check digit"},
        {"9999999997", true, ""},
        {"9999999998", false, "wrong check digit"},
        {"1010101051", true, ""},
        {"3141592650", true, "check digit 0"},
        {"3141592651", false, "wrong check digit"},
        {"2718281824", true, ""},
        {"2718281825", false, "wrong check digit"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VLT_VerifyBusinessNum(c.number), c.valid ? 1 : 0) << c.number << ": " << c.why;
    }
}

// The Luhn sum doubles every second digit from the right, beginning beside the check digit, and
// must be a multiple of 10: 4111111111119 gives 9 + 12 + 5 + 4 = 30. The refused rows not marked
// as having a wrong check digit have a right one, so that prefix or length alone must turn them
// down.
TEST(VerifiersTest, CardNumbersNeedTheLuhnCheckDigitAndAnIssuersPrefixAndLength)
{
    const Case cases[] = {
        {"4111111111119", true, "Visa, 13 digits"},
        {"4111111111118", false, "Visa, wrong check digit"},
        {"4000123456789012343", true, "Visa, 19 digits"},
        {"400012345678909", false, "Visa has no 15-digit numbers"},
        {"5555555555554444", true, "Mastercard"},
        {"5555555555554443", false, "Mastercard, wrong check digit"},
        {"5524123456789012341", false, "Mastercard has no 19-digit numbers"},
        {"2221000000000009", true, "Mastercard 2-series, first of the range"},
        {"2730000000000003", false, "past the Mastercard 2-series"},
        {"22001234567890122", true, "Mir, 17 digits"},
        {"378282246310005", true, "American Express, 15 digits"},
        {"3400000000000000", false, "American Express has only 15-digit numbers"},
        {"30569309025904", true, "Diners Club, 14 digits"},
        {"30951234567897", true, "Diners Club 3095"},
        {"35301113333000", false, "JCB has no 14-digit numbers"},
        {"3566002020360505", true, "JCB"},
        {"3566002020360506", false, "JCB, wrong check digit"},
        {"6011000990139424", true, "Discover"},
        {"6212345678901232", true, "UnionPay, 16 digits"},
        {"621234567890123457", true, "UnionPay, 18 digits"},
        {"5012345678908", true, "Maestro, 13 digits"},
        {"9410612345678905", true, "Korean domestic card"},
        {"9500123456789011", true, "Korean domestic card"},
        {"930012345678908", false, "9 outside the domestic range"},
        {"1234567890123452", false, "Luhn right, no issuer starts with 1"},
        {"7000123456789010", false, "Luhn right, no issuer starts with 7"},
        {"8800123456789010", false, "Luhn right, no issuer starts with 88"},
        {"411111111117", false, "12 digits with a right check digit"},
        {"41111111111111111115", false, "20 digits with a right check digit"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VLT_VerifyCreditCard(c.number), c.valid ? 1 : 0) << c.number << ": " << c.why;
    }
}

// The number splits into three digits, two, four and the check digit: 1200012343 reads
// 120-00-1234-3 and fails for its 00. As the check digits are right, these rows fail if the test
// of the parts is dropped.
TEST(VerifiersTest, BusinessNumbersNeedATaxOfficeCodeAndNonZeroParts)
{
    // Each has a right check digit; stdnum.kr.brn refuses the same three.
    const Case cases[] = {
        {"0101234567", false, "tax office code below 101"},
        {"1200012343", false, "type code 00"},
        {"1234500003", false, "serial number 0000"},
        {"1010101051", true, "tax office code 101"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isBusinessNumber(QByteArrayView(c.number)), c.valid) << c.number << ": " << c.why;
    }
}

// The verifiers take a match as the default patterns find it: the scan removes its hyphens, and
// blanks and dots are left for the verifier to skip.
TEST(VerifiersTest, NumbersAreAcceptedInEveryWrittenForm)
{
    const QDate today(2024, 6, 1);
    const char* const residents[] = {"8503151234566", "850315-1234566", "850315 1234566", "850315.1234566"};
    for (const char* written : residents) {
        EXPECT_TRUE(isResidentNumber(QByteArrayView(written), today)) << written;
    }
    const char* const businesses[] = {"2208123455", "220-81-23455", "220 81 23455", "220.81.23455"};
    for (const char* written : businesses) {
        EXPECT_TRUE(isBusinessNumber(QByteArrayView(written))) << written;
    }
    const char* const cards[] = {"5555555555554444",
                                 "5555-5555-5555-4444",
                                 "5555 5555 5555 4444",
                                 "5555.5555.5555.4444",
                                 "3782 822463 10005",
                                 "3782-822463-10005",
                                 "3056 930902 5904",
                                 "3056.930902.5904"};
    for (const char* written : cards) {
        EXPECT_TRUE(isCardNumber(QByteArrayView(written))) << written;
    }
    const char* const passports[] = {"M12345678", "M 12345678", "M.123A4567", "G-001Z0000"};
    for (const char* written : passports) {
        EXPECT_TRUE(isPassportNumber(QByteArrayView(written))) << written;
    }
}

// The same digits pass with a hyphen, blank or dot in the test above, so the separator alone
// causes the refusal here. A tab does not count as a blank.
TEST(VerifiersTest, OnlyHyphensBlanksAndDotsAreSkipped)
{
    const QDate today(2024, 6, 1);
    for (const char* written : {"850315/1234566", "850315_1234566", "850315\t1234566", "850315,1234566"}) {
        EXPECT_FALSE(isResidentNumber(QByteArrayView(written), today)) << written;
    }
    for (const char* written : {"5555/5555/5555/4444", "5555,5555,5555,4444", "5555+5555+5555+4444"}) {
        EXPECT_FALSE(isCardNumber(QByteArrayView(written))) << written;
    }
    // Separators do not lengthen a number past the buffer of any verifier.
    const QByteArray padded = QByteArray(1000, ' ') + "5555555555554444" + QByteArray(1000, '.');
    EXPECT_TRUE(isCardNumber(padded));
    // A hundred fours start like a valid card and have a Luhn sum of 50 * 8 + 50 * 4 = 600, so
    // just the length can refuse them.
    EXPECT_FALSE(isCardNumber(QByteArray(100, '4')));
}

}  // namespace
