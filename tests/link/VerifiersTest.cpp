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
    const QDate today(2024, 6, 1);
    for (const Case& c : cases) {
        EXPECT_EQ(isResidentNumber(QByteArrayView(c.number), today), c.valid) << c.number << ": " << c.why;
    }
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

TEST(VerifiersTest, CardNumbersFollowTheLuhnCheckDigitFrom13To19Digits)
{
    const Case cases[] = {
        {"4111111111119", true, "13 digits"},
        {"4111111111118", false, "wrong check digit"},
        {"5555555555554444", true, "16 digits"},
        {"5555555555554443", false, "wrong check digit"},
        {"3566002020360505", true, "16 digits"},
        {"3566002020360506", false, "wrong check digit"},
        {"3656002020360505", false, "second and third digits swapped"},
        {"6011000990139424", true, "16 digits"},
        {"6101000990139424", false, "second and third digits swapped"},
        {"621234567890123457", true, "18 digits"},
        {"612234567890123457", false, "second and third digits swapped"},
        {"1234567890123456785", true, "19 digits"},
        {"1234567890123456786", false, "wrong check digit"},
        {"1324567890123456785", false, "second and third digits swapped"},
        {"411111111117", false, "12 digits with a right check digit"},
        {"41111111111111111115", false, "20 digits with a right check digit"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VLT_VerifyCreditCard(c.number), c.valid ? 1 : 0) << c.number << ": " << c.why;
    }
}

}  // namespace
