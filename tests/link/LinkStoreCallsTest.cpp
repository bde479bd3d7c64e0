// The index, result-store and hash calls of the module interface, on a real store file.

#include <array>
#include <cstring>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "StoreTestSupport.h"
#include "vlt/core/AnsiCodec.h"
#include "vlt/link/ExpHash.h"
#include "vlt/link/LinkError.h"
#include "vlt/link/LinkState.h"
#include "vlt/link/StoreStatement.h"
#include "vlt/link/VltLink.h"

namespace {

using vlt::link::processLinkState;
using vlt::link::test::queryRaw;

// Set as the data key in SetUp and used again to encrypt an index file by hand; the two must
// agree, or the extended search could not read that file's hits.
constexpr char kKey[] = "lumidrop7358cask.ferrowindolem";

// Gives each test its own store file in its own temporary directory, while the exported calls work
// on the process-wide state. A test therefore has to end with the store closed, or the next one
// would start with it. TearDown runs before m_dir is destroyed, so the store is closed by the time
// its directory is removed.
class LinkStoreCallsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(VLT_CreateDbFile(QFile::encodeName(storePath()).constData()), 0);
        // Needed only where stored content is encrypted, but set for all tests so that each starts
        // from the same state.
        ASSERT_EQ(VLT_SetDataKey(kKey), 1);
    }

    void TearDown() override { VLT_CloseDB(); }

    QString storePath() const { return m_dir.filePath(QStringLiteral("vltindex.sqlite")); }

    // The exported calls take paths as bytes, so names go through the file system encoding, Hangul
    // included.
    QByteArray pathArg(const QString& name) const { return QFile::encodeName(m_dir.filePath(name)); }

    QTemporaryDir m_dir;
};

struct Lookup
{
    // The values start at -1 so that an output the call never wrote differs from a real count of
    // 0.
    int result = -1;
    int count = -1;
    std::array<char, 513> path{};
};

Lookup indexSearch(const QByteArray& file, const char* key, const char* date, int size)
{
    Lookup lookup;
    // The fill holds no terminator, so a path that reads as empty can only come from the call
    // having written one.
    lookup.path.fill('#');
    lookup.result = VLT_IndexSearch(file.constData(), key, date, size, &lookup.count, lookup.path.data());
    return lookup;
}

// The result codes seen here are 1 for a matching record, 2 for no record, 3 for another size and
// 4 for the same size with another date.
TEST_F(LinkStoreCallsTest, IndexSearchComparesSizeThenDate)
{
    // Hangul and an apostrophe in the path show that the name reaches the store intact and does
    // not end a quoted literal early.
    const QByteArray file = pathArg(QStringLiteral("문서/it's.hwp"));
    const QByteArray result = pathArg(QStringLiteral("hash/1-1012.txt"));
    EXPECT_EQ(indexSearch(file, "1-1012", "20240101120000", 10).result, 2);
    ASSERT_NE(VLT_IndexInsert(file.constData(), "1-1012", "20240101120000", 10, 2, result.constData()), 0);

    struct Case
    {
        const char* key;
        const char* date;
        int size;
        int result;
    };

    // In the third row both size and date differ and the answer is 3, so size is compared first.
    // NA skips the date but not the size: 10 gives 1, while 9 gives 3. The last row asks for
    // another key of the same file, which has no record.
    const Case cases[] = {
        {"1-1012", "20240101120000", 10, 1},
        {"1-1012", "20240101120001", 10, 4},
        {"1-1012", "20240101120001", 11, 3},
        {"1-1012", "NA", 10, 1},
        {"1-1012", "NA", 9, 3},
        {"1-1013", "20240101120000", 10, 2},
    };
    for (const Case& c : cases) {
        const Lookup lookup = indexSearch(file, c.key, c.date, c.size);
        EXPECT_EQ(lookup.result, c.result) << c.key << ' ' << c.date << ' ' << c.size;
        // Result 2 means there is no record, so there is no count or path to compare; the changed
        // results 3 and 4 still return the stored ones.
        if (c.result != 2) {
            EXPECT_EQ(lookup.count, 2);
            EXPECT_STREQ(lookup.path.data(), result.constData());
        }
    }

    // A second insert replaces the record.
    ASSERT_NE(VLT_IndexInsert(file.constData(), "1-1012", "20240202000000", 12, 0, ""), 0);
    // The old date and size would have matched nothing here; the count of 0 and the empty path
    // show that every field was replaced, not merged.
    const Lookup replaced = indexSearch(file, "1-1012", "20240202000000", 12);
    EXPECT_EQ(replaced.result, 1);
    EXPECT_EQ(replaced.count, 0);
    EXPECT_STREQ(replaced.path.data(), "");
}

TEST_F(LinkStoreCallsTest, IndexCallsFailWithoutAStore)
{
    // TearDown closes once more after this, so closing must also work when no store is open.
    VLT_CloseDB();
    EXPECT_EQ(indexSearch("/a", "1-1", "20240101000000", 1).result, 0);
    EXPECT_EQ(VLT_IndexInsert("/a", "1-1", "20240101000000", 1, 0, ""), 0);
    EXPECT_FALSE(processLinkState().lastMessage().isEmpty());
}

TEST_F(LinkStoreCallsTest, IndexSearchExReturnsTheKeptHitsOfTheFile)
{
    // The pattern index file as the scan writes it: two lines, encrypted with the data key.
    const QByteArray plain = vlt::ansi::fromUnicode(QStringLiteral("1;1012;주민번호;개인정보\r\n900101-1\t900102-2\t"));
    // Room for two characters per byte of the text and of 16 spare bytes, plus a terminator, all
    // zero at the start.
    std::vector<char> text(2 * (plain.size() + 16) + 1, '\0');
    ASSERT_NE(VLT_EncryptData(plain.constData(), text.data(), kKey, 1, static_cast<int>(plain.size())), 0);
    const QString indexFile = m_dir.filePath(QStringLiteral("1-1012.txt"));
    {
        // The inner scope closes the file, and so flushes it, before the search reads it.
        QFile out(indexFile);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // Writing from a bare pointer stops at the first NUL, which keeps the unused zero tail of
        // the buffer out of the file.
        out.write(text.data());
    }
    const QByteArray file = pathArg(QStringLiteral("a.txt"));
    ASSERT_NE(
        VLT_IndexInsert(file.constData(), "1-1012", "20240101120000", 5, 2, QFile::encodeName(indexFile).constData()),
        0);

    int count = 0;
    std::vector<char> path(513, '#');
    std::vector<char> hits(614401, '#');
    EXPECT_EQ(VLT_IndexSearchEx(file.constData(), "1-1012", "NA", 5, &count, path.data(), hits.data()), 1);
    EXPECT_EQ(count, 2);
    // Only the second line comes back; the header line with the pattern's names and its line break
    // are left out.
    EXPECT_STREQ(hits.data(), "900101-1\t900102-2\t");

    QFile::remove(indexFile);
    EXPECT_EQ(VLT_IndexSearchEx(file.constData(), "1-1012", "NA", 5, &count, path.data(), hits.data()), 0)
        << "a hit count without its file is an error";
}

// Three files are recorded with 3, 0 and 1 detections. The list's total counts all three, but only
// the two with detections become items.
TEST_F(LinkStoreCallsTest, ListRecordsMakeTheResultListAndStatementsUpdateTheirRows)
{
    const QByteArray first = pathArg(QStringLiteral("문서/first.txt"));
    const QByteArray second = pathArg(QStringLiteral("문서/o'brien.txt"));
    const QByteArray output = pathArg(QStringLiteral("out/first.txt.txt"));
    const QByteArray date = "20240301101500";
    const QByteArray keys = "1-1012;4-4011;";
    ASSERT_NE(VLT_ListInsertRecord(first.constData(),
                                   date,
                                   "S77",
                                   1,
                                   keys,
                                   "0",
                                   "0",
                                   output.constData(),
                                   "C1",
                                   vlt::ansi::fromUnicode(QStringLiteral("홍길동")).constData(),
                                   "",
                                   3),
              0);
    ASSERT_NE(
        VLT_ListInsertRecord(
            pathArg(QStringLiteral("clean.txt")).constData(), date, "S77", 2, keys, "1", "0", "", "C1", "u1", "", 0),
        0);
    ASSERT_NE(
        VLT_ListInsertRecord(second.constData(), date, "S77", 3, keys, "2", "1", "", "C1", "u1", "o'brien.txt", 1), 0);

    const QString listPath = m_dir.filePath(QStringLiteral("LIST202403.list"));
    // The call's outcome is judged by the file it leaves, which the next lines open and read.
    VLT_ListLastSearchRecord(QFile::encodeName(listPath).constData());
    QFile list(listPath);
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    const QString document = QString::fromUtf8(list.readAll());
    EXPECT_TRUE(document.contains(
        QStringLiteral(R"(<LIST id="S77" date="20240301101500" pattern="1-1012;4-4011;" total="3" target="0">)")));
    EXPECT_EQ(document.count(QStringLiteral("<ITEM>")), 2) << "the file without detections is not listed";
    EXPECT_TRUE(document.contains(QStringLiteral("<USER_ID>홍길동</USER_ID>")));
    EXPECT_TRUE(document.contains(QStringLiteral("<FILE_STATE>1</FILE_STATE>"))) << "kept at once";
    EXPECT_TRUE(document.contains(QStringLiteral("<SEARCH_COUNT>3</SEARCH_COUNT>")));

    // The client's update, with the path as an SQL literal.
    const QByteArray update =
        "UPDATE search_list SET file_state = '3' WHERE file_name = '" + QByteArray(second).replace("'", "''") + "'";
    // The apostrophe is doubled inside the literal, so o'brien becomes o''brien in the statement
    // and must be undone before the name is looked up.
    EXPECT_EQ(VLT_SqliteExecute(update.constData()), 1);
    // Reads the store file directly and in search order: the third row went from 1 to 3, and the
    // other two kept 0.
    EXPECT_EQ(queryRaw(storePath(), "SELECT group_concat(file_state, ',') FROM search_list ORDER BY search_seq"),
              QStringLiteral("0,0,3"));
}

TEST_F(LinkStoreCallsTest, StatementsOfAnyOtherShapeAreRefusedAndChangeNothing)
{
    ASSERT_NE(VLT_ListInsertRecord("/a.txt", "20240301101500", "S1", 1, "1-1;", "0", "0", "", "C", "U", "", 1), 0);
    // Each statement leaves the one accepted shape in one way, such as another verb or table, a
    // missing or widened condition, a second statement, a two-digit state, a column that may not
    // be set, a column set twice, an unclosed or empty name, or a trailing comment.
    const char* statements[] = {
        "DELETE FROM search_list",
        "DROP TABLE search_list",
        "UPDATE search_list SET file_state = '3'",
        "UPDATE search_list SET file_state = '3' WHERE file_name = '/a.txt' OR 1=1",
        "UPDATE search_list SET file_state = '3' WHERE file_name = '/a.txt'; DELETE FROM search_list",
        "UPDATE search_list SET file_state = '33' WHERE file_name = '/a.txt'",
        "UPDATE search_list SET run_no = '1' WHERE file_name = '/a.txt'",
        "UPDATE search_list SET file_state = '3', file_state = '2' WHERE file_name = '/a.txt'",
        "UPDATE file_index SET file_state = '3' WHERE file_name = '/a.txt'",
        "UPDATE search_list SET file_state = '3' WHERE file_name = '/a.txt",
        "UPDATE search_list SET file_state = '3' WHERE file_name = ''",
        "UPDATE search_list SET file_state = '3' WHERE file_name = '/a.txt' -- x",
    };
    for (const char* statement : statements) {
        EXPECT_EQ(VLT_SqliteExecute(statement), 0) << statement;
    }
    // Joins the row count and the state as text: one row still in state 0 gives 10. A deleted row
    // or a changed state would give something else.
    EXPECT_EQ(queryRaw(storePath(), "SELECT count(*) || file_state FROM search_list"), QStringLiteral("10"));
    EXPECT_EQ(processLinkState().lastMessage(), QStringLiteral("허용되지 않은 저장소 명령입니다"));

    // Shows how much freedom the accepted shape leaves: any letter case, an unquoted number,
    // uneven blanks, a doubled quote inside a literal and one closing semicolon.
    const auto parsed = vlt::link::parseStoreStatement(
        QStringLiteral("update SEARCH_LIST set FILE_STATE=1 , encrypt_file='x''y.txt' where FILE_NAME='/a.txt';"));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->fileState, QStringLiteral("1"));
    EXPECT_EQ(parsed->encryptFile, QStringLiteral("x'y.txt"));
    // A column the statement does not name stays unset, which keeps it apart from one set to an
    // empty text.
    EXPECT_FALSE(parsed->searchPath.has_value());
}

TEST(ExpHashTest, WritesTheLowerCaseSha256OfTheBytes)
{
    // 64 hexadecimal digits and the terminator.
    char output[65];
    std::memset(output, '#', sizeof output);
    EXPECT_EQ(Exp_GetHashStr("abc", 3, output), 64);
    EXPECT_STREQ(output, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // A null pointer with length 0 counts as empty input and gives the digest of no bytes, whereas
    // a negative length is refused with 0.
    EXPECT_EQ(Exp_GetHashStr(nullptr, 0, output), 64);
    EXPECT_STREQ(output, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Exp_GetHashStr("abc", -1, output), 0);
}

}  // namespace
