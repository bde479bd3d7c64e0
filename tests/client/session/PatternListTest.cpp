/*
 * Loads pattern files into a PatternList, applies saved selection strings and compares the rows,
 * the selection and the lines handed to the engine. Each test writes its own file through load()
 * first, because applySelection() can match only rows that are already there. The fixture's list
 * then holds that state until the test ends.
 */
#include "vlt/client/session/PatternList.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "vlt/core/AnsiCodec.h"
#include "vlt/core/TraceLog.h"

namespace vlt::client {
namespace {

class PatternListTest : public ::testing::Test
{
protected:
    // Writes `lines` as the CP949 pattern file and loads it.
    void load(const QStringList& lines, bool offline = false)
    {
        QFile file(m_path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(ansi::fromUnicode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
        file.close();
        ASSERT_TRUE(m_list.loadFile(m_path, offline));
    }

    // Must stay declared first: m_path and m_trace are initialised from it, in declaration order.
    QTemporaryDir m_dir;
    QString m_path = m_dir.filePath(QStringLiteral("PatternList.ini"));
    TraceLog m_trace{m_dir.path() + u'/'};
    PatternList m_list;
};

TEST_F(PatternListTest, StandaloneFileInServerFormBuildsTheEngineLines)
{
    load({QStringLiteral("1;1011;주민등록번호;\\d{6}-\\d{7};0;주민등록번호;0;1;X"),
          QStringLiteral("4;4011;사업자등록번호;\\d{3}-\\d{2}-\\d{5}")});
    ASSERT_EQ(m_list.rows().size(), 2);
    EXPECT_EQ(m_list.rows()[1].caption, u"4-4011");
    // The first two fields form the caption, so the nine fields of the first row fill seven
    // sub-items; this row's four fields give two, and five are padded.
    EXPECT_EQ(m_list.rows()[1].subItems.size(), 7);  // missing fields are empty

    m_list.applySelection(QStringLiteral("4-4011;1-1011;9-9999;"), true, m_trace);
    EXPECT_EQ(m_list.selection(), u"1-1011;4-4011;");  // list order; unknown entry dropped
    // Each line takes group, code, then sub-items 1, 0, 3 and 6.
    EXPECT_EQ(m_list.selectedPatternLines(),
              QStringLiteral("1;1011;\\d{6}-\\d{7};주민등록번호;주민등록번호;X\r\n"
                             "4;4011;\\d{3}-\\d{2}-\\d{5};사업자등록번호;;\r\n"));
    EXPECT_TRUE(m_list.allSelected());
}

TEST_F(PatternListTest, UnselectedRowsClearTheAllBoxAndServerModeTicksTheFirstRow)
{
    load({QStringLiteral("1;1011;a;x"), QStringLiteral("1;1012;b;y")});
    m_list.applySelection(QStringLiteral("1-1012;"), false, m_trace);
    EXPECT_EQ(m_list.selection(), u"1-1012;");
    EXPECT_FALSE(m_list.allSelected());
    // Ticked for display, not part of what the scan uses until the settings are saved.
    EXPECT_TRUE(m_list.rows()[0].selected);
    EXPECT_EQ(m_list.selectedPatternLines(), QStringLiteral("1;1012;y;b;;\r\n"));
}

TEST_F(PatternListTest, OfflineFileKeepsTheSavedCaptions)
{
    // The first field is already the joined caption, so sub-items start one field earlier than in
    // the server form.
    load({QStringLiteral("1-1011;주민등록번호;\\d+;0;주민등록번호;0;1;0")}, true);
    ASSERT_EQ(m_list.rows().size(), 1);
    EXPECT_EQ(m_list.rows()[0].caption, u"1-1011");
    EXPECT_EQ(m_list.rows()[0].subItem(0), u"주민등록번호");
}

TEST_F(PatternListTest, MissingFileLeavesTheListAsItIs)
{
    load({QStringLiteral("1;1011;a;x")});
    EXPECT_FALSE(m_list.loadFile(m_dir.filePath(QStringLiteral("absent.ini")), false));
    EXPECT_EQ(m_list.rows().size(), 1);
}

TEST_F(PatternListTest, TheInstalledDefaultSetHasTheKeysTheDefaultsName)
{
    QFile source(QStringLiteral(VLT_DEPLOY_DIR "/PatternList.txt"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    load(QString::fromUtf8(source.readAll()).trimmed().split(u'\n'));
    m_list.applySelection(QStringLiteral("1-1011;1-1012;1-1013;4-4011;6-6011;"), true, m_trace);
    // Unknown keys are dropped, so getting the string back whole proves that every key exists, in
    // this order.
    EXPECT_EQ(m_list.selection(), u"1-1011;1-1012;1-1013;4-4011;6-6011;");
}

}  // namespace
}  // namespace vlt::client
