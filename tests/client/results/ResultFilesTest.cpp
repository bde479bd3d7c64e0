/*
 * Tests the list, counter, chart and last-log files of the results code against real files in a
 * temporary folder. Some tests put hand-written XML on disk, load it and compare the parsed
 * counters; others let the code write first and then read the result back. Each test gets its own
 * folder from the fixture, so a file that a test did not write is absent.
 */
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "vlt/client/results/ResultCounters.h"
#include "vlt/client/results/ResultListDocument.h"
#include "vlt/core/TraceLog.h"

namespace vlt::client {
namespace {

// The file closes when this helper returns, so the bytes are on disk before a test loads them.
// ASSERT_TRUE needs a void function and leaves just this helper, not the calling test.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Builds one ITEM per state, and nullptr leaves FILE_STATE out. The total attribute stays 12
// whatever the number of items, so a record count of 8 can come from the items alone.
QByteArray listWithStates(std::initializer_list<const char*> states)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                     "<LIST id=\"S1\" date=\"20261216093000\" pattern=\"1-1011;4-4011;\" total=\"12\" target=\"0\">";
    for (const char* state : states) {
        xml += "<ITEM><FILE_NAME>/home/u/문서/a.txt</FILE_NAME>";
        if (state != nullptr) {
            xml += QByteArray("<FILE_STATE>") + state + "</FILE_STATE>";
        }
        xml += "<FILE_TYPE>0</FILE_TYPE></ITEM>";
    }
    return xml + "</LIST>";
}

class ResultFilesTest : public ::testing::Test
{
protected:
    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir m_dir;
    // Declared after m_dir because its initializer uses the folder's path.
    TraceLog m_trace{m_dir.path() + u'/'};
};

TEST_F(ResultFilesTest, CountsRecordsByStateAndIgnoresOthers)
{
    // States 0 to 3 are counted, giving 2, 1, 1 and 1. The items with 5, x or no state still
    // belong to the 8 records but add to no counter.
    writeFile(path("LIST.list"), listWithStates({"0", "0", "1", "2", "3", "5", nullptr, "x"}));
    ResultListDocument list;
    ASSERT_TRUE(list.load(path("LIST.list")));
    EXPECT_EQ(list.recordCount(), 8);
    EXPECT_EQ(list.attribute(QStringLiteral("pattern")), u"1-1011;4-4011;");
    EXPECT_EQ(ActionResultCount(list), (ResultCounters{2, 1, 1, 1}));

    ResultListDocument missing;
    EXPECT_FALSE(missing.load(path("absent.list")));
    EXPECT_FALSE(missing.hasRecords());
    EXPECT_EQ(ActionResultCount(missing), ResultCounters{});
}

TEST_F(ResultFilesTest, RecordChangesAreSavedAtOnce)
{
    writeFile(path("LIST.list"), listWithStates({"0", "0"}));
    ResultListDocument list;
    ASSERT_TRUE(list.load(path("LIST.list")));
    EXPECT_TRUE(list.insertNode(1, QStringLiteral("ENCRYPT_FILE")));
    EXPECT_FALSE(list.insertNode(1, QStringLiteral("ENCRYPT_FILE")));
    EXPECT_TRUE(list.setNodeValue(1, QStringLiteral("ENCRYPT_FILE"), QStringLiteral("a.txt.vlt")));
    EXPECT_TRUE(list.setNodeValue(1, QStringLiteral("FILE_STATE"), QStringLiteral("1")));
    // Records are indexed from 0, so 5 is out of range with two records.
    EXPECT_FALSE(list.setNodeValue(5, QStringLiteral("FILE_STATE"), QStringLiteral("1")));

    // No save call comes before this, so a second document reading from disk shows that the
    // changes were already written. Record 0 keeps state 0 and record 1 now has 1, hence {1, 1, 0,
    // 0}.
    ResultListDocument reloaded;
    ASSERT_TRUE(reloaded.load(path("LIST.list")));
    EXPECT_EQ(reloaded.nodeValue(1, QStringLiteral("ENCRYPT_FILE")), u"a.txt.vlt");
    EXPECT_EQ(reloaded.nodeValue(0, QStringLiteral("FILE_NAME")), u"/home/u/문서/a.txt");
    EXPECT_TRUE(reloaded.nodeAll(1).contains(QStringLiteral("<FILE_STATE>1</FILE_STATE>")));
    EXPECT_EQ(ActionResultCount(reloaded), (ResultCounters{1, 1, 0, 0}));
}

TEST_F(ResultFilesTest, CounterFileRoundTripsWithZeroBasedCategoryNames)
{
    const QString counterFile = path("LIST.list.cnt");
    ASSERT_TRUE(SetNumbersFromResultLog(counterFile, ResultCounters{4, 3, 2, 1}, CategoryHitCounts{7, 0, 5}, m_trace));
    QFile file(counterFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("<PID-0>7</PID-0>"));
    EXPECT_LT(text.indexOf("CNT_DELETE"), text.indexOf("PID-0"));

    ResultCounters counters;
    CategoryHitCounts hits(2, 0);  // a shorter pattern list reads only its own categories
    ASSERT_TRUE(GetNumbersFromResultLog(counterFile, counters, hits, m_trace));
    EXPECT_EQ(counters, (ResultCounters{4, 3, 2, 1}));
    EXPECT_EQ(hits, (CategoryHitCounts{7, 0}));
}

TEST_F(ResultFilesTest, CounterFileWithoutCategoriesKeepsThem)
{
    writeFile(path("c.cnt"),
              "<?xml version=\"1.0\"?><RESULT><CNT_NORMAL>9</CNT_NORMAL><CNT_DELETE>x</CNT_DELETE></RESULT>");
    // The starting values show what is kept: 9 replaces 0, while the non-numeric CNT_DELETE and
    // the two absent counters leave their 1s alone.
    ResultCounters counters{0, 1, 1, 1};
    CategoryHitCounts hits{3, 3};
    ASSERT_TRUE(GetNumbersFromResultLog(path("c.cnt"), counters, hits, m_trace));
    EXPECT_EQ(counters, (ResultCounters{9, 1, 1, 1}));
    EXPECT_EQ(hits, (CategoryHitCounts{3, 3}));
    EXPECT_FALSE(GetNumbersFromResultLog(path("absent.cnt"), counters, hits, m_trace));
}

TEST_F(ResultFilesTest, ChartFileAddsToTheCategoriesItNames)
{
    writeFile(path("c.chr"),
              "<CHART total=\"20\"><P val=\"0\">2</P><P val=\"1\">3</P><P val=\"3\">4</P><P val=\"9\">100</P>"
              "<P val=\"2\">bad</P></CHART>");
    // Values 0 and 1 both land in the first category (2 + 3 = 5) and 3 lands in the third (4).
    // Value 9 lies beyond three categories and "bad" is no number, so neither adds anything.
    CategoryHitCounts hits(3, 0);
    ReadChartFile(path("c.chr"), hits, m_trace);
    EXPECT_EQ(hits, (CategoryHitCounts{5, 0, 4}));
    ReadChartFile(path("absent.chr"), hits, m_trace);
    EXPECT_EQ(hits, (CategoryHitCounts{5, 0, 4}));
}

TEST_F(ResultFilesTest, LastLogHoldsTheCompletionTime)
{
    ASSERT_TRUE(WriteLastLog(path("LastLog.txt"), QDateTime(QDate(2026, 12, 16), QTime(9, 5, 7))));
    EXPECT_EQ(ReadLastLog(path("LastLog.txt")), u"2026-12-16, 09:05:07");
    EXPECT_TRUE(ReadLastLog(path("absent.txt")).isEmpty());
}

}  // namespace
}  // namespace vlt::client
