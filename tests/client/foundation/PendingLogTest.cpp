#include "vlt/client/foundation/PendingLog.h"

#include <memory>
#include <thread>
#include <vector>

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "vlt/client/foundation/OnlineGate.h"
#include "vlt/core/AnsiCodec.h"

namespace {

using namespace Qt::StringLiterals;
using namespace vlt::client;

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class PendingLogTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString logPath() const { return m_dir.path() + u'/' + PendingLog::fileName(QDate(2024, 3, 15)); }

    QTemporaryDir m_dir;
    OnlineGate m_gate{true};
};

TEST_F(PendingLogTest, AppendsOneKeyedCp949LinePerRequest)
{
    EXPECT_TRUE(logPath().endsWith(u"/SEND202403.send"_s));
    const PendingLog log(m_gate, logPath());
    const QString key = u"0123456789abcdef0123456789abcdef"_s;
    EXPECT_TRUE(log.append(key, u"<LOG><USERNAME>홍길동</USERNAME></LOG>"_s));
    // A line break left in the text must not start a second record, and "]]>" is no line break.
    EXPECT_TRUE(log.append(key, u"<LOG>a\r\nb\nc]]></LOG>"_s));
    EXPECT_EQ(readAll(logPath()),
              vlt::ansi::fromUnicode(u"0123456789abcdef0123456789abcdef <LOG><USERNAME>홍길동</USERNAME></LOG>\r\n"
                                     u"0123456789abcdef0123456789abcdef <LOG>a&#13;&#10;b&#10;c]]></LOG>\r\n"_s));

    const PendingLog nowhere(m_gate, m_dir.path() + u"/missing/SEND202403.send"_s);
    EXPECT_FALSE(nowhere.append(key, u"<LOG/>"_s));
}

TEST_F(PendingLogTest, RefusesKeysOfAnotherForm)
{
    const PendingLog log(m_gate, logPath());
    for (const QString& key : {u""_s,
                               u"0123456789abcdef0123456789abcde"_s,
                               u"0123456789abcdef0123456789abcdef0"_s,
                               u"0123456789ABCDEF0123456789abcdef"_s,
                               u"0123456789abcdef0123456789abcdeg"_s,
                               u"0123456789abcdef 123456789abcdef"_s,
                               u"0123456789abcdef\n123456789abcdef"_s}) {
        EXPECT_FALSE(log.append(key, u"<LOG/>"_s)) << key.toStdString();
    }
    EXPECT_FALSE(QFile::exists(logPath()));
}

TEST_F(PendingLogTest, FreshKeysAreLowerHexAndDistinct)
{
    const QRegularExpression form(u"^[0-9a-f]{32}$"_s);
    QSet<QString> seen;
    for (int i = 0; i < 1000; ++i) {
        const QString key = PendingLog::newRecordKey();
        ASSERT_TRUE(form.match(key).hasMatch()) << key.toStdString();
        seen.insert(key);
    }
    EXPECT_EQ(seen.size(), 1000);

    const PendingLog log(m_gate, logPath());
    EXPECT_TRUE(log.append(u"<LOG/>"_s));
    EXPECT_TRUE(log.append(u"<LOG/>"_s));
    const QList<QByteArray> lines = readAll(logPath()).split('\n');
    ASSERT_EQ(lines.size(), 3);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(lines.at(i).size(), 32 + 1 + 6 + 1);
        EXPECT_TRUE(form.match(QString::fromLatin1(lines.at(i).left(32))).hasMatch());
        EXPECT_EQ(lines.at(i).mid(32), QByteArray(" <LOG/>\r"));
    }
    EXPECT_NE(lines.at(0).left(32), lines.at(1).left(32));
}

TEST_F(PendingLogTest, ClosedGateWritesNothing)
{
    OnlineGate offline;
    EXPECT_FALSE(offline.allows());
    const PendingLog log(offline, logPath());
    EXPECT_FALSE(log.append(u"<LOG/>"_s));
    EXPECT_FALSE(QFile::exists(logPath()));
}

TEST_F(PendingLogTest, AppendsFromManyThreadsStayWhole)
{
    constexpr int kThreads = 8;
    constexpr int kRecords = 150;
    const QString record = u"<SEARCHLOG><FILE_NAME>검출 파일 이름</FILE_NAME>"_s.repeated(30) + u"</SEARCHLOG>"_s;
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        // Each thread holds its own log object: the lock is shared by the process, not the object.
        threads.emplace_back([this, &record] {
            const PendingLog log(m_gate, logPath());
            for (int i = 0; i < kRecords; ++i) {
                log.append(record);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    QList<QByteArray> lines = readAll(logPath()).split('\n');
    ASSERT_EQ(lines.takeLast(), QByteArray());
    ASSERT_EQ(lines.size(), kThreads * kRecords);
    const QByteArray expected = ' ' + vlt::ansi::fromUnicode(record) + '\r';
    QSet<QByteArray> keys;
    for (const QByteArray& line : lines) {
        ASSERT_EQ(line.mid(32), expected);
        keys.insert(line.left(32));
    }
    EXPECT_EQ(keys.size(), kThreads * kRecords);
}

}  // namespace
