#include <QDate>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include "vlt/core/AnsiCodec.h"
#include "vlt/link/PatternSearch.h"
#include "vlt/link/Verifiers.h"

// The default pattern set as the installer writes it, run the way a scan runs it: the patterns in
// list order, the matches of checked kinds verified with their hyphens removed, and the verified
// ones taken out of the text before the next pattern. Numbers are synthetic; their check digits
// come from python-stdnum (stdnum.luhn, stdnum.kr.rrn; foreigner numbers add 2 to the resident
// digit, modulo 10) or are the hand-worked ones of VerifiersTest.
namespace {

using vlt::link::PatternSearch;
using namespace Qt::StringLiterals;

struct DefaultPattern
{
    QString id;
    QString key;
    QString expression;
};

QList<DefaultPattern> defaultPatterns()
{
    QFile file(QStringLiteral(VLT_DEPLOY_DIR "/PatternList.txt"));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << VLT_DEPLOY_DIR "/PatternList.txt";
        return {};
    }
    QList<DefaultPattern> patterns;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QStringList fields = QString::fromUtf8(line.trimmed()).split(u';');
        if (fields.size() < 9) {
            continue;
        }
        // id;sub-id;name;expression;…five more fields; the expression may hold ';' itself.
        const QString expression = fields.mid(3, fields.size() - 8).join(u';');
        patterns.append({fields[0], fields[0] + u'-' + fields[1], expression});
    }
    return patterns;
}

bool checked(const DefaultPattern& pattern, const QByteArray& match)
{
    QByteArray candidate = match;
    candidate.replace('-', QByteArray());
    if (pattern.id == u"1") {
        return vlt::link::isResidentNumber(candidate, QDate(2024, 6, 1));
    }
    if (pattern.id == u"3") {
        return vlt::link::isPassportNumber(candidate);
    }
    if (pattern.id == u"4") {
        return vlt::link::isBusinessNumber(candidate);
    }
    if (pattern.id == u"6") {
        return vlt::link::isCardNumber(candidate);
    }
    return true;
}

// "key value" for every detection in `text`, in pattern order.
QStringList detections(QString text)
{
    QStringList found;
    for (const DefaultPattern& pattern : defaultPatterns()) {
        QByteArray utf8 = text.toUtf8();
        const auto matches =
            PatternSearch::searchUtf8(std::string_view(utf8.constData(), utf8.size()), pattern.expression, 1 << 16);
        if (!matches) {
            ADD_FAILURE() << pattern.key.toStdString() << ": " << matches.error().message.toStdString();
            continue;
        }
        for (const QByteArray& match : matches->lines.split('\n')) {
            if (match.isEmpty() || !checked(pattern, match)) {
                continue;
            }
            // Matches come back as CP949 lines.
            const QString value = vlt::ansi::toUnicode(match);
            found.append(pattern.key + u' ' + value);
            if (pattern.id == u"1" || pattern.id == u"3" || pattern.id == u"4" || pattern.id == u"6") {
                text.remove(value);
            }
        }
    }
    return found;
}

// For the failure messages.
std::string shown(const QStringList& list)
{
    return list.join(u" | "_s).toStdString();
}

struct Written
{
    const char* key;
    const char* value;
};

// Each value stands in a sentence and in a table cell, and is found once, by its own pattern.
TEST(DefaultPatternsTest, EveryWrittenFormIsFoundByItsPattern)
{
    const Written cases[] = {
        {"1-1011", "850315-1234566"},
        {"1-1011", "850315 1234566"},
        {"1-1011", "850315.1234566"},
        {"1-1011", "000229-3123454"},
        {"1-1012", "8503151234566"},
        {"1-1013", "850315-6234562"},
        {"1-1013", "850315 6234562"},
        {"1-1013", "850315.6234562"},
        {"1-1013", "8503156234562"},
        {"2-2011", "11-02-123456-78"},
        {"2-2011", "28 02 123456 78"},
        {"2-2011", "13.02.123456.78"},
        {"2-2011", "110212345678"},
        {"2-2011", "서울 02-123456-78"},
        {"2-2011", "부산02-123456-78"},
        {"2-2011", "경기-02 123456 78"},
        {"2-2011", "제주 02.123456.78"},
        {"3-3011", "M12345678"},
        {"3-3011", "G 12345678"},
        {"3-3011", "D.12345678"},
        {"3-3011", "S-12345678"},
        {"3-3012", "M123A4567"},
        {"3-3012", "R 001Z0000"},
        {"3-3012", "O-123B4567"},
        {"4-4011", "220-81-23455"},
        {"4-4011", "220 81 23455"},
        {"4-4011", "220.81.23455"},
        {"4-4011", "2208123455"},
        {"5-5011", "010-1234-5678"},
        {"5-5011", "010 1234 5678"},
        {"5-5011", "010.1234.5678"},
        {"5-5011", "01012345678"},
        {"5-5011", "011-123-4567"},
        {"5-5011", "0191234567"},
        {"5-5011", "+82 10-1234-5678"},
        {"5-5011", "+82-10-1234-5678"},
        {"5-5011", "+821012345678"},
        {"5-5011", "+82 010 1234 5678"},
        {"6-6011", "5555-5555-5555-4444"},
        {"6-6011", "5555 5555 5555 4444"},
        {"6-6011", "5555.5555.5555.4444"},
        {"6-6011", "5555555555554444"},
        {"6-6011", "3782-822463-10005"},
        {"6-6011", "3782 822463 10005"},
        {"6-6011", "3782.822463.10005"},
        {"6-6011", "378282246310005"},
        {"6-6011", "3056-930902-5904"},
        {"6-6011", "3056 930902 5904"},
        {"6-6011", "30569309025904"},
        {"6-6011", "4111111111119"},
        {"6-6011", "4000123456789012343"},
        {"6-6011", "9410-6123-4567-8905"},
        {"7-7011", "hong.gildong@example.co.kr"},
        {"7-7011", "a_b+tag@mail.example.com"},
    };
    for (const Written& c : cases) {
        const QString value = QString::fromUtf8(c.value);
        const QString expected = QString::fromLatin1(c.key) + u' ' + value;
        const QString texts[] = {u"고객 번호: "_s + value + u" 입니다."_s,
                                 u"홍길동,"_s + value + u",비고"_s,
                                 value,
                                 u"("_s + value + u")"_s};
        for (const QString& text : texts) {
            EXPECT_EQ(shown(detections(text)), expected.toStdString()) << text.toStdString();
        }
    }
}

// Look-alikes that must not be reported: failed checks, no issuer, unknown letters or regions, and
// numbers inside a longer run of digits or letters.
TEST(DefaultPatternsTest, LookAlikesAreNotReported)
{
    const char* const cases[] = {
        "850315-1234567",            // resident check digit fails
        "850231-1234566",            // 31 February
        "128503151234566345",        // resident number inside a longer run of digits
        "A8503151234566",            // ... after a letter
        "850315-1234566B",           // ... before a letter
        "850315-12345667",           // one digit too many
        "850315/1234566",            // not a separator
        "29-02-123456-78",           // no region 29
        "평양 02-123456-78",         // no such region
        "11-02-123456-789",          // licence with a digit too many
        "X12345678",                 // no type letter X
        "m12345678",                 // lower-case type letter
        "AM12345678",                // passport inside a word
        "M123456789",                // nine digits
        "M123a4567",                 // lower-case middle letter
        "220-81-23456",              // business check digit fails
        "010-12-34567",              // tax office code below 101
        "220-81.23455",              // mixed separators
        "020-1234-5678",             // not a mobile prefix
        "010-1234-56789",            // a digit too many
        "+83 10 1234 5678",          // not the Korean country code
        "1234-5678-9012-3452",       // Luhn passes, no issuer starts with 1
        "7000123456789010",          // Luhn passes, no issuer starts with 7
        "8800 1234 5678 9010",       // Luhn passes, no issuer starts with 88
        "3400-0000-0000-0000",       // American Express has no 16-digit numbers
        "5555-5555-5555-4443",       // Luhn fails
        "55555555555544441234",      // card inside a longer run of digits
        "2024 5555 5555 5555 4444",  // five groups are not a card
        "5555-5555 5555.4444",       // mixed separators
        "name@localhost",            // no top-level domain
    };
    for (const char* value : cases) {
        const QString text = u"값: "_s + QString::fromUtf8(value) + u" 끝"_s;
        EXPECT_EQ(shown(detections(text)), "") << value;
    }
}

}  // namespace
