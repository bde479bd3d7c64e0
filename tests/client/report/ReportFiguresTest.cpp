/*
 * Checks how reportFigures turns a result list, a detected-files label, per-category hits and
 * category names into the numbers of a report, and how patternCategoryNames derives such names
 * from pattern rows. The lists are loaded from XML on disk; the grouping test passes an unloaded
 * list because its sums come from the hits and names alone.
 */
#include "vlt/client/report/ReportFigures.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "vlt/client/results/ResultListDocument.h"
#include "vlt/client/session/PatternList.h"

using namespace Qt::StringLiterals;
using vlt::client::ReportFigures;
using vlt::client::ResultListDocument;

namespace {

TEST(ReportFigures, CountsTheFixtureList)
{
    ResultListDocument list;
    ASSERT_TRUE(list.load(QStringLiteral(VLT_REPORT_FIXTURES) + u"/result-list.xml"_s)) << "fixture missing";
    const ReportFigures figures = vlt::client::reportFigures(list, u"4"_s, {}, {}, u"/r/Report"_s);
    // The whole struct is compared, so fields not set here, such as the hit sums, must keep their
    // defaults. By type the files add up to 2 + 1 + 1 = 4, by state only to 3: a record can count
    // by type without counting as encrypted, deleted or untreated.
    ReportFigures expected;
    expected.scanTitle = u"2026년 12월 16일 - 09시 05분 07초"_s;
    expected.reportFolder = u"/r/Report"_s;
    expected.total = 120;
    expected.target = 7;
    expected.detectedFiles = 4;
    // The record in state 5 (a document) counts nowhere.
    expected.documents = 2;
    expected.images = 1;
    expected.others = 1;
    expected.encrypted = 1;
    expected.deleted = 1;
    expected.untreated = 1;
    EXPECT_EQ(figures, expected);
}

TEST(ReportFigures, UnreadableNumbersAre0)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.path() + u"/l.list"_s;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The total "12a" must give 0, not 12, and the target attribute is absent. Type 7 counts among
    // the others and state 0 as untreated.
    ASSERT_GT(file.write("<?xml version=\"1.0\"?><L date=\"20260102030405\" total=\"12a\">"
                         "<R><FILE_STATE>0</FILE_STATE><FILE_TYPE>7</FILE_TYPE></R></L>"),
              0);
    // Closing flushes the buffered bytes, so load() sees the complete XML.
    file.close();
    ResultListDocument list;
    ASSERT_TRUE(list.load(path));
    // The detected-files figure comes from this label, not from the records: it is 0 although one
    // record is counted below.
    const ReportFigures figures = vlt::client::reportFigures(list, u"확인 중..."_s, {}, {}, {});
    EXPECT_EQ(figures.total, 0);
    EXPECT_EQ(figures.target, 0);
    EXPECT_EQ(figures.detectedFiles, 0);
    EXPECT_EQ(figures.others, 1);
    EXPECT_EQ(figures.untreated, 1);
}

TEST(ReportFigures, GroupsPositiveCategoriesByTheFirstNameThatFits)
{
    const QStringList names{
        u"주민등록번호"_s,  // resident
        u"여권번호"_s,      // passport
        u"운전면허번호"_s,  // driver licence
        u"주민 여권"_s,     // resident before passport
        u"여권 운전"_s,     // passport before driver licence
        u"신용카드"_s,      // negative: takes no part
        u"운전경력"_s,      // driver licence
        u"계좌번호"_s,      // rest
    };
    const vlt::client::CategoryHitCounts hits{2, 3, 5, 7, 11, -4, 13, 19, 17};  // the last has no name
    ResultListDocument empty;
    const ReportFigures figures = vlt::client::reportFigures(empty, {}, hits, names, {});
    // Resident is 2 + 7, passport 3 + 11, driver licence 5 + 13. The rest is 19 + 17 = 36; adding
    // the -4 would make it 32.
    EXPECT_EQ(figures.residentHits, 9);
    EXPECT_EQ(figures.passportHits, 14);
    EXPECT_EQ(figures.driverLicenceHits, 18);
    EXPECT_EQ(figures.otherHits, 36);
}

TEST(PatternCategoryNames, CollapsesRepeatsInARowOnly)
{
    QList<vlt::client::PatternRow> rows;
    for (const QString& category : {u"주민"_s, u"주민"_s, u"여권"_s, u"기타"_s, u"기타"_s, u"주민"_s}) {
        // The category is the fourth sub-item; the last row's category returns in the result
        // because other categories stand between it and the first two.
        rows.append({.caption = u"1-1"_s,
                     .subItems = {u"name"_s, u"expr"_s, u"f5"_s, category, u"f7"_s, u"1"_s, u"f9"_s},
                     .selected = true});
    }
    EXPECT_EQ(vlt::client::patternCategoryNames(rows), (QStringList{u"주민"_s, u"여권"_s, u"기타"_s, u"주민"_s}));
    EXPECT_TRUE(vlt::client::patternCategoryNames({}).isEmpty());
}

}  // namespace
