/*
 * Checks the SQLite index store through three layers: the exported VLT_ functions, a LinkState,
 * and IndexStore itself. Stores are made in a temporary folder, then inspected or damaged with raw
 * SQL through execRaw and queryRaw. Opening creates the folder, file and schema, and scan results
 * and per-file index records are written and read only after it. The VLT_ functions share one
 * process-wide state, including the last message, so a store they open has to be closed before the
 * next test.
 */
#include "vlt/link/IndexStore.h"

#include <functional>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "StoreTestSupport.h"
#include "vlt/core/AnsiCodec.h"
#include "vlt/link/LinkError.h"
#include "vlt/link/LinkState.h"
#include "vlt/link/VltLink.h"

namespace {

using namespace vlt::link;
using vlt::link::test::execRaw;
using vlt::link::test::queryRaw;

class IndexStoreTest : public ::testing::Test
{
protected:
    // Runs before m_dir deletes its folder, so a store opened through the VLT_ functions is closed
    // while its file still exists. For tests that opened none, the call has to be harmless.
    void TearDown() override { VLT_CloseDB(); }

    QString storePath() const { return m_dir.filePath(QStringLiteral("data/idx/vltindex.sqlite")); }

    // Paths reach the module in the file system's encoding.
    QByteArray storePathAnsi() const { return QFile::encodeName(storePath()); }

    QTemporaryDir m_dir;
};

void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

void createStore(const QString& path)
{
    ASSERT_TRUE(IndexStore::open(path).has_value());
}

TEST_F(IndexStoreTest, CreateMakesTheFolderAndACurrentWalStore)
{
    ASSERT_NE(VLT_CreateDbFile(storePathAnsi().constData()), 0);
    EXPECT_TRUE(QFile::exists(storePath()));
    // The mask keeps the read bits of group and others, and both have to be absent: only the owner
    // may read the store.
    EXPECT_EQ(QFile::permissions(storePath()) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
    EXPECT_EQ(queryRaw(storePath(), "PRAGMA user_version"), QString::number(IndexStore::kSchemaVersion));
    EXPECT_EQ(queryRaw(storePath(), "PRAGMA journal_mode"), QStringLiteral("wal"));
    EXPECT_EQ(VLT_TabelUpdateCheck(storePathAnsi().constData()), 1) << "checked while open";

    VLT_CloseDB();
    // The second close finds nothing open and must do no harm.
    VLT_CloseDB();
    EXPECT_EQ(VLT_TabelUpdateCheck(storePathAnsi().constData()), 1) << "checked after close";
    EXPECT_NE(VLT_CreateDbFile(storePathAnsi().constData()), 0) << "reopened";
}

TEST_F(IndexStoreTest, PathsKeepNamesTheCodePageCannotHold)
{
    // "똠" exists only in CP949's extension, "日本" and the emoji not at all: all must survive.
    const QString path = m_dir.filePath(QStringLiteral("똠 日本 😀/vltindex.sqlite"));
    ASSERT_NE(VLT_CreateDbFile(QFile::encodeName(path).constData()), 0);
    EXPECT_TRUE(QFile::exists(path));
    const QString list = m_dir.filePath(QStringLiteral("똠 日本 😀/LIST202612.list"));
    // No scan has been recorded in this new store, yet the list file is still expected. Its folder
    // exists because the store was created there first.
    VLT_ListLastSearchRecord(QFile::encodeName(list).constData());
    EXPECT_TRUE(QFile::exists(list));
}

TEST_F(IndexStoreTest, CheckTellsWhetherTheStoreNeedsRebuilding)
{
    struct Case
    {
        const char* name;
        std::function<void(const QString&)> prepare;
        int expected;
    };

    // A result of 1 covers a usable store and one that does not exist yet; 0 asks for a rebuild.
    // Dropping a table, or reducing file_index to two columns, leaves user_version correct, so the
    // version alone cannot decide.
    const Case cases[] = {
        {"missing file", [](const QString&) {}, 1},
        {"current store", createStore, 1},
        {"old version",
         [](const QString& path) {
             createStore(path);
             execRaw(path, "PRAGMA user_version = 0");
         },
         0},
        {"newer version",
         [](const QString& path) {
             createStore(path);
             execRaw(path, "PRAGMA user_version = 99");
         },
         0},
        {"table missing",
         [](const QString& path) {
             createStore(path);
             execRaw(path, "DROP TABLE search_run");
         },
         0},
        {"column missing",
         [](const QString& path) {
             createStore(path);
             execRaw(path, "DROP TABLE file_index; CREATE TABLE file_index (file_path TEXT, pattern_key TEXT)");
         },
         0},
        {"garbage file", [](const QString& path) { writeFile(path, QByteArray(4096, '\x7F')); }, 0},
        {"empty file", [](const QString& path) { writeFile(path, QByteArray()); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = m_dir.filePath(QString::fromUtf8(c.name) + QStringLiteral("/vltindex.sqlite"));
        c.prepare(path);
        EXPECT_EQ(VLT_TabelUpdateCheck(QFile::encodeName(path).constData()), c.expected);
        if (c.expected == 0) {
            EXPECT_FALSE(processLinkState().lastMessage().isEmpty());
        }
    }
}

TEST_F(IndexStoreTest, OpenUpgradesAnEmptyDatabaseAndRefusesOthers)
{
    const QString empty = m_dir.filePath(QStringLiteral("empty.sqlite"));
    // Creating and dropping a table makes SQLite write a real database file that has no tables and
    // user_version 0, which open may fill with the schema.
    execRaw(empty, "CREATE TABLE IF NOT EXISTS scratch (x); DROP TABLE scratch");
    ASSERT_TRUE(IndexStore::open(empty).has_value());
    EXPECT_EQ(IndexStore::check(empty).verdict, StoreCheck::Verdict::Current);

    const QString newer = m_dir.filePath(QStringLiteral("newer.sqlite"));
    createStore(newer);
    // The tables stay intact and only the number is ahead, so the refusal below rests on the
    // version alone.
    execRaw(newer, "PRAGMA user_version = 99");
    const auto refused = IndexStore::open(newer);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, LinkErrc::StoreSchema);

    const QString garbage = m_dir.filePath(QStringLiteral("garbage.sqlite"));
    writeFile(garbage, QByteArray(4096, '\x7F'));
    EXPECT_EQ(VLT_CreateDbFile(QFile::encodeName(garbage).constData()), 0);
    EXPECT_FALSE(processLinkState().lastMessage().isEmpty());
    EXPECT_EQ(processLinkState().store(), nullptr);
}

TEST_F(IndexStoreTest, LatestResultListHoldsTheDetectedFilesOfTheLastScan)
{
    const auto store = IndexStore::open(storePath());
    ASSERT_TRUE(store.has_value());
    // The result has two levels: the outer value tells whether the query worked, the inner one
    // whether there is a scan to report. An empty store is therefore a success without a list.
    const auto none = (*store)->latestResultList();
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value()) << "no scan yet";

    const SearchRun first{QStringLiteral("S1"), QStringLiteral("20240101090000"), QStringLiteral("1-1012;"), 0, 0};
    // The run is passed with a total of 0 and a target of 7, so the total of 3 expected below has
    // to come from the rows recorded for it.
    const SearchRun second{
        QStringLiteral("S2"), QStringLiteral("20240102090000"), QStringLiteral("1-1012;4-4011;"), 0, 7};
    auto row = [](qint64 seq, qint64 count) {
        ResultRow r;
        r.fileName = QStringLiteral("/home/u/문서/f%1.txt").arg(seq);
        r.searchSeq = seq;
        r.searchCount = count;
        return r;
    };
    ASSERT_TRUE((*store)->recordResult(first, row(1, 3)).has_value());
    // Rows go in as 3, 2, 1 while the list is expected as 1, 3, which shows ordering by searchSeq.
    // Number 2 has no hits, so it adds to the total but is not listed. Number 1 has 3 hits in S1
    // and 5 in S2, so the 5 below proves which run was read.
    ASSERT_TRUE((*store)->recordResult(second, row(3, 2)).has_value());
    ASSERT_TRUE((*store)->recordResult(second, row(2, 0)).has_value());
    ASSERT_TRUE((*store)->recordResult(second, row(1, 5)).has_value());

    const auto latest = (*store)->latestResultList();
    ASSERT_TRUE(latest.has_value() && latest->has_value());
    const ResultListData& list = **latest;
    EXPECT_EQ(list.run.searchId, QStringLiteral("S2"));
    EXPECT_EQ(list.run.pattern, QStringLiteral("1-1012;4-4011;"));
    EXPECT_EQ(list.run.total, 3) << "every processed file counts";
    EXPECT_EQ(list.run.target, 7);
    ASSERT_EQ(list.rows.size(), 2U) << "files without hits are not listed";
    EXPECT_EQ(list.rows[0].searchSeq, 1);
    EXPECT_EQ(list.rows[0].searchCount, 5);
    EXPECT_EQ(list.rows[1].fileName, QStringLiteral("/home/u/문서/f3.txt"));
}

}  // namespace

namespace {

TEST_F(IndexStoreTest, OneFilesRecordsAreReadInOneQueryAndWrittenInOneTransaction)
{
    using Verdict = vlt::link::IndexVerdict;
    LinkState link;
    ASSERT_TRUE(link.openStore(storePath()).has_value());
    const QString file = QStringLiteral("/home/u/문서/a.txt");
    ASSERT_TRUE(link.putIndex(
        file, QStringLiteral("1-1011"), {QStringLiteral("20261201093000"), 100, 2, QStringLiteral("/h/1-1011.txt")}));
    // Stored with size 99 while the lookup below asks with 100, which yields SizeDiffers.
    ASSERT_TRUE(link.putIndex(file, QStringLiteral("6-6011"), {QStringLiteral("20261201093000"), 99, 0, QString()}));
    // Records of other files, one whose path starts with this one's, stay out of its answers.
    ASSERT_TRUE(link.putIndex(
        file + QStringLiteral("x"), QStringLiteral("7-7011"), {QStringLiteral("20261201093000"), 100, 1, QString()}));

    // The keys are asked in another order than they were stored, and the answers must follow the
    // asked order. 7-7011 is indexed only for the longer path ending in a.txtx, so a prefix match
    // would wrongly find it.
    const auto lookups =
        link.searchFileIndex(file,
                             {QStringLiteral("7-7011"), QStringLiteral("1-1011"), QStringLiteral("6-6011")},
                             QStringLiteral("20261201093000"),
                             100);
    ASSERT_TRUE(lookups.has_value());
    ASSERT_EQ(lookups->size(), 3U);
    EXPECT_EQ((*lookups)[0].verdict, Verdict::NotIndexed);
    EXPECT_EQ((*lookups)[1].verdict, Verdict::Existing);
    EXPECT_EQ((*lookups)[1].record->hitCount, 2);
    EXPECT_EQ((*lookups)[1].record->resultPath, QStringLiteral("/h/1-1011.txt"));
    EXPECT_EQ((*lookups)[2].verdict, Verdict::SizeDiffers);
    // The same answers as one search per key.
    for (const QString& key : {QStringLiteral("7-7011"), QStringLiteral("1-1011"), QStringLiteral("6-6011")}) {
        // The time given is later than the stored one, unlike in the lookup above. The test does
        // not fix which verdict that gives, only that both ways agree.
        const auto single = link.searchIndex(file, key, QStringLiteral("20261202000000"), 100);
        ASSERT_TRUE(single.has_value());
        const auto many = link.searchFileIndex(file, {key}, QStringLiteral("20261202000000"), 100);
        ASSERT_TRUE(many.has_value());
        EXPECT_EQ(single->verdict, many->front().verdict) << key.toStdString();
    }

    // A store refusing the second record keeps neither: the file's records go in together.
    execRaw(storePath(),
            "CREATE TRIGGER refuse BEFORE INSERT ON file_index WHEN NEW.pattern_key = 'bad' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // The trigger lets 3-3011 in and aborts on bad. RAISE(ABORT) undoes only the failing
    // statement, so the first record disappears only if putFileIndex rolls its transaction back.
    const std::vector<std::pair<QString, IndexRecord>> records = {
        {QStringLiteral("3-3011"), {QStringLiteral("20261201093000"), 100, 1, QStringLiteral("/h/3-3011.txt")}},
        {QStringLiteral("bad"), {QStringLiteral("20261201093000"), 100, 1, QString()}}};
    EXPECT_FALSE(link.putFileIndex(file, records).has_value());
    EXPECT_EQ(link.searchIndex(file, QStringLiteral("3-3011"), QStringLiteral("20261201093000"), 100)->verdict,
              Verdict::NotIndexed);

    // The failed transaction is over: the next ones are stored.
    EXPECT_TRUE(link.putFileIndex(file, {records.front()}).has_value());
    // SQLite does not nest transactions, so one left open by the failed call would make the next
    // BEGIN fail and this record would be missing.
    EXPECT_EQ(link.searchIndex(file, QStringLiteral("3-3011"), QStringLiteral("20261201093000"), 100)->verdict,
              Verdict::Existing);
    link.closeStore();
}

}  // namespace
