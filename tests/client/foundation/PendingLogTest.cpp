#include "vlt/client/foundation/PendingLog.h"

#include <memory>
#include <thread>
#include <vector>

#include <QFile>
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

TEST_F(PendingLogTest, AppendsOneCp949LinePerRequest)
{
    EXPECT_TRUE(logPath().endsWith(u"/SEND202403.send"_s));
    const PendingLog log(m_gate, logPath());
    EXPECT_TRUE(log.append(u"<LOG><USERNAME>홍길동</USERNAME></LOG>"_s));
    EXPECT_TRUE(log.append(u"<LOG>a\r\nb\nc</LOG>"_s));
    EXPECT_EQ(readAll(logPath()),
              vlt::ansi::fromUnicode(u"<LOG><USERNAME>홍길동</USERNAME></LOG>\r\n<LOG>a  b c</LOG>\r\n"_s));

    const PendingLog nowhere(m_gate, m_dir.path() + u"/missing/SEND202403.send"_s);
    EXPECT_FALSE(nowhere.append(u"<LOG/>"_s));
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
    const QByteArray expected = vlt::ansi::fromUnicode(record) + '\r';
    for (const QByteArray& line : lines) {
        ASSERT_EQ(line, expected);
    }
}

}  // namespace
