/*
 * Checks how rows are saved to and loaded from semicolon-separated CP949 text. Saving is compared
 * byte for byte, so encoding and line ends count too. Loading depends on the session kind: online,
 * the first two fields are joined into the caption, while offline the first field alone is the
 * caption.
 */
#include "vlt/client/foundation/ListFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "vlt/core/AnsiCodec.h"

namespace {

using namespace Qt::StringLiterals;
using namespace vlt::client;

// A file that cannot be opened reads as empty, which fails the comparisons below because they
// expect content.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class ListFileTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString path(const QString& name) const { return m_dir.path() + u'/' + name; }

    QTemporaryDir m_dir;
};

TEST_F(ListFileTest, SavesCp949LinesWithCrLfAndLeavesTheFileAloneForAnEmptyList)
{
    // The second row has no cells and must be written without a semicolon.
    const QList<ListRow> rows = {{u"1-1011"_s, {u"주민등록번호"_s, u"3"_s}}, {u"똠"_s, {}}};
    ASSERT_TRUE(SaveListToFile(path(u"list.txt"_s), rows));
    EXPECT_EQ(readAll(path(u"list.txt"_s)), vlt::ansi::fromUnicode(u"1-1011;주민등록번호;3\r\n똠\r\n"_s));

    // Saving an empty list succeeds without touching the disk: old content stays, and a new file
    // is not created.
    EXPECT_TRUE(SaveListToFile(path(u"list.txt"_s), {}));
    EXPECT_EQ(readAll(path(u"list.txt"_s)), vlt::ansi::fromUnicode(u"1-1011;주민등록번호;3\r\n똠\r\n"_s));
    EXPECT_TRUE(SaveListToFile(path(u"none.txt"_s), {}));
    EXPECT_FALSE(QFile::exists(path(u"none.txt"_s)));

    // The missing parent folder is not created, so saving fails.
    EXPECT_FALSE(SaveListToFile(path(u"missing/list.txt"_s), rows));
}

TEST_F(ListFileTest, LoadsCaptionsBySessionKind)
{
    // The lines end in CR LF, LF, CR and nothing at all, and one has a semicolon at its end.
    writeAll(path(u"list.txt"_s),
             vlt::ansi::fromUnicode(u"1;1011;주민등록번호;3\r\n"
                                    u"4;4011\r\n"
                                    u"solo\n"
                                    u"a;b;c;\r"
                                    u"last;x"_s));

    struct Case
    {
        bool offline;
        QList<ListRow> expected;
    };

    // Online, "1;1011;주민등록번호;3" gives the caption "1-1011" and two cells; "solo" has no second
    // field and becomes "solo-". In both modes the last semicolon of "a;b;c;" adds no empty cell.
    const Case cases[] = {
        {false,
         {{u"1-1011"_s, {u"주민등록번호"_s, u"3"_s}},
          {u"4-4011"_s, {}},
          {u"solo-"_s, {}},
          {u"a-b"_s, {u"c"_s}},
          {u"last-x"_s, {}}}},
        {true,
         {{u"1"_s, {u"1011"_s, u"주민등록번호"_s, u"3"_s}},
          {u"4"_s, {u"4011"_s}},
          {u"solo"_s, {}},
          {u"a"_s, {u"b"_s, u"c"_s}},
          {u"last"_s, {u"x"_s}}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LoadListFromFile(path(u"list.txt"_s), c.offline), c.expected) << (c.offline ? "offline" : "online");
    }
    EXPECT_TRUE(LoadListFromFile(path(u"missing.txt"_s), true).isEmpty());
}

TEST_F(ListFileTest, RoundTrips)
{
    // The empty cell in the middle must survive. The list is read back offline, since online the
    // first cell would be merged into the caption.
    const QList<ListRow> rows = {{u"캡션"_s, {u"하나"_s, QString(), u"셋"_s}}, {u"두번째"_s, {u"x"_s}}};
    ASSERT_TRUE(SaveListToFile(path(u"list.txt"_s), rows));
    EXPECT_EQ(LoadListFromFile(path(u"list.txt"_s), true), rows);
}

}  // namespace
