#include "WalCheckpointer.h"

#include <chrono>
#include <thread>

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "Sqlite.h"

namespace {

using vlt::link::WalCheckpointer;

constexpr qint64 kPage = 4096;

// A connection in WAL mode to a new file with one table of rows of about a page each.
vlt::link::sqlite::Connection openLogged(const QString& path)
{
    sqlite3* raw = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
              SQLITE_OK);
    vlt::link::sqlite::Connection db(raw);
    EXPECT_EQ(sqlite3_exec(db.get(),
                           "PRAGMA page_size = 4096; PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;"
                           "CREATE TABLE t (v BLOB)",
                           nullptr,
                           nullptr,
                           nullptr),
              SQLITE_OK);
    return db;
}

// Commits `count` rows, one transaction each.
void commitRows(sqlite3* db, int count)
{
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO t (v) VALUES (zeroblob(3000))", -1, &insert, nullptr), SQLITE_OK);
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
}

qint64 rowCount(sqlite3* db)
{
    sqlite3_stmt* count = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM t", -1, &count, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_step(count), SQLITE_ROW);
    const qint64 rows = sqlite3_column_int64(count, 0);
    sqlite3_finalize(count);
    return rows;
}

TEST(WalCheckpointerTest, CopiesTheLogOnItsOwnThreadOnceItPassesTheMark)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("store.sqlite"));
    const auto db = openLogged(path);
    WalCheckpointer checkpointer(path, 100, 100000);
    checkpointer.attach(db.get());

    // Below the mark (a commit of a row writes two or three pages) nothing is copied: the rows
    // stay in the log.
    commitRows(db.get(), 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(checkpointer.copies(), 0);
    EXPECT_LT(QFileInfo(path).size(), 10 * kPage);

    // Past it the thread copies the log into the database file; the committing connection never
    // does (its mark is far away), and SQLite's own copy inside the commit is off.
    commitRows(db.get(), 40);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (checkpointer.copies() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GE(checkpointer.copies(), 1);
    EXPECT_GT(QFileInfo(path).size(), 20 * kPage);
    EXPECT_EQ(rowCount(db.get()), 60);
}

TEST(WalCheckpointerTest, WithoutTheThreadTheCommitsStillAskOncePerMarkAndKeepTheLogShort)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("store.sqlite"));
    const auto db = openLogged(path);
    // The thread's connection cannot open its file: only the committing connection copies.
    WalCheckpointer checkpointer(dir.filePath(QStringLiteral("missing/store.sqlite")), 100, 1000);
    checkpointer.attach(db.get());

    // 300 commits of two or three pages each pass the mark of 100 pages six to nine times; a copy
    // is asked for each time, not at every commit past it.
    commitRows(db.get(), 300);
    EXPECT_GE(checkpointer.requests(), 5);
    EXPECT_LE(checkpointer.requests(), 9);

    // Without a copy the log would hold every one of these pages; copied to its end each time it
    // reaches the committing connection's mark, it starts again from its beginning and stays
    // near that mark's size.
    commitRows(db.get(), 1000);
    EXPECT_EQ(checkpointer.copies(), 0);
    EXPECT_LT(QFileInfo(path + QStringLiteral("-wal")).size(), 1100 * (kPage + 24));
    EXPECT_GT(QFileInfo(path).size(), 500 * kPage);
    EXPECT_EQ(rowCount(db.get()), 1300);
}

}  // namespace
