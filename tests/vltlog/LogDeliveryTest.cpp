#include "LogDelivery.h"

#include <chrono>
#include <functional>
#include <thread>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace Qt::StringLiterals;
using vlt::vltlog::LogDelivery;
using vlt::vltlog::SendOutcome;

QByteArray key(int n)
{
    return QByteArray::number(n, 16).rightJustified(32, '0');
}

QByteArray line(int n, const QByteArray& request = {})
{
    return key(n) + ' ' + (request.isEmpty() ? "<request n=\"" + QByteArray::number(n) + "\"/>" : request) + "\r\n";
}

class LogDeliveryTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    void write(const QString& name, const QByteArray& bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly)
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(mode));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    QByteArray read(const QString& name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QStringList leftOver() const { return QDir(m_dir.path()).entryList(QDir::Files, QDir::Name); }

    // A sender that records what it got and answers from `answers` by key (default delivered).
    LogDelivery delivery()
    {
        return LogDelivery(m_dir.path(), [this](const QByteArray& k, const QByteArray& request) {
            m_sent << k;
            m_requests << request;
            if (m_onSend) {
                m_onSend(k);
            }
            return m_answers.value(k, SendOutcome::Delivered);
        });
    }

    QTemporaryDir m_dir;
    QList<QByteArray> m_sent;
    QList<QByteArray> m_requests;
    QHash<QByteArray, SendOutcome> m_answers;
    std::function<void(const QByteArray&)> m_onSend;
};

TEST_F(LogDeliveryTest, DeliversOldestMonthFirstInLineOrderAndRemovesTheLogs)
{
    write(u"SEND202402.send"_s, line(4) + line(5));
    write(u"SEND202312.send"_s, line(1) + line(2) + line(3, "<x>홍</x>"));
    write(u"SEND2024.send"_s, line(9));  // not a month's log
    write(u"notes.send"_s, line(9));
    auto round = delivery().deliver();
    EXPECT_EQ(m_sent, (QList<QByteArray>{key(1), key(2), key(3), key(4), key(5)}));
    EXPECT_EQ(m_requests.at(0), QByteArray("<request n=\"1\"/>"));
    EXPECT_EQ(m_requests.at(2), QByteArray("<x>홍</x>"));
    EXPECT_EQ(round.delivered, 5);
    EXPECT_EQ(round.filesRemoved, 2);
    EXPECT_FALSE(round.waiting);
    EXPECT_EQ(leftOver(), (QStringList{u"SEND2024.send"_s, u"notes.send"_s}));
}

TEST_F(LogDeliveryTest, AFailureStopsTheRoundAndTheNextResumesAtThatRecord)
{
    write(u"SEND202312.send"_s, line(1) + line(2) + line(3));
    write(u"SEND202401.send"_s, line(4));
    m_answers[key(2)] = SendOutcome::Failed;
    auto first = delivery().deliver();
    EXPECT_TRUE(first.waiting);
    EXPECT_EQ(first.delivered, 1);
    EXPECT_EQ(m_sent, (QList<QByteArray>{key(1), key(2)}));  // nothing overtakes record 2
    EXPECT_TRUE(QFile::exists(path(u"SEND202401.send"_s)));

    m_answers.clear();
    m_sent.clear();
    auto second = delivery().deliver();
    EXPECT_EQ(m_sent, (QList<QByteArray>{key(2), key(3), key(4)}));
    EXPECT_EQ(second.filesRemoved, 2);
    EXPECT_TRUE(leftOver().isEmpty());
}

TEST_F(LogDeliveryTest, RefusedAndMalformedLinesAreSetAsideAndTheRestGoesOn)
{
    const QByteArray malformed[] = {
        "no key at all\r\n",
        "0123456789ABCDEF0123456789ABCDEF <upper-case key/>\r\n",
        key(7) + "\r\n",  // a key without a request
        key(8) + "<no blank/>\r\n",
    };
    QByteArray content = line(1) + line(2);
    for (const QByteArray& bad : malformed) {
        content += bad;
    }
    content += line(3);
    write(u"SEND202312.send"_s, content);
    m_answers[key(2)] = SendOutcome::Refused;
    auto round = delivery().deliver();
    EXPECT_EQ(m_sent, (QList<QByteArray>{key(1), key(2), key(3)}));
    EXPECT_EQ(round.rejected, 5);
    QByteArray expected = line(2);
    for (const QByteArray& bad : malformed) {
        expected += bad;
    }
    EXPECT_EQ(read(u"SEND202312.send.rejected"_s), expected);
    EXPECT_EQ(leftOver(), QStringList{u"SEND202312.send.rejected"_s});
}

TEST_F(LogDeliveryTest, AnUnfinishedLastLineWaitsAndKeepsTheLog)
{
    write(u"SEND202312.send"_s, line(1) + key(2) + " <half");
    auto round = delivery().deliver();
    EXPECT_EQ(m_sent, QList<QByteArray>{key(1)});
    EXPECT_EQ(round.filesRemoved, 0);
    EXPECT_TRUE(QFile::exists(path(u"SEND202312.send"_s)));

    write(u"SEND202312.send"_s, "/>\r\n", QIODevice::Append);
    m_sent.clear();
    round = delivery().deliver();
    EXPECT_EQ(m_sent, QList<QByteArray>{key(2)});
    EXPECT_EQ(m_requests.last(), QByteArray("<half/>"));
    EXPECT_TRUE(leftOver().isEmpty());
}

TEST_F(LogDeliveryTest, LinesAppendedDuringTheRoundAreDeliveredBeforeTheLogGoes)
{
    write(u"SEND202312.send"_s, line(1));
    m_onSend = [this](const QByteArray& k) {
        if (k == key(1)) {
            write(u"SEND202312.send"_s, line(2), QIODevice::Append);
        }
    };
    auto round = delivery().deliver();
    EXPECT_EQ(m_sent, (QList<QByteArray>{key(1), key(2)}));
    EXPECT_EQ(round.filesRemoved, 1);
}

TEST_F(LogDeliveryTest, AnAppendHeldUnderTheLockKeepsTheLog)
{
    // The client holds the log's lock while it writes; the log may not go until it is released,
    // and then the new line must still be delivered.
    write(u"SEND202312.send"_s, line(1));
    const QByteArray name = QFile::encodeName(path(u"SEND202312.send"_s));
    const int writer = ::open(name.constData(), O_WRONLY | O_APPEND);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);
    std::thread client([writer] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const QByteArray more = line(2);
        ASSERT_EQ(::write(writer, more.constData(), static_cast<size_t>(more.size())), more.size());
        ::close(writer);
    });
    auto round = delivery().deliver();
    client.join();
    EXPECT_EQ(m_sent, (QList<QByteArray>{key(1), key(2)}));
    EXPECT_EQ(round.filesRemoved, 1);
    EXPECT_TRUE(leftOver().isEmpty());
}

TEST_F(LogDeliveryTest, RecordedProgressCountsOnlyForTheSameLog)
{
    // The side file names the offset, the log's device and inode and its first record's key. Only
    // an exact match resumes; anything else (a log made anew, even on a reused inode, or a
    // damaged file) starts at the first record, so that no record is ever skipped.
    const QString log = u"SEND202312.send"_s;
    const auto sideFor = [&](qint64 offset, const QByteArray& first, bool sameInode) -> QByteArray {
        struct stat info
        {};
        EXPECT_EQ(::stat(QFile::encodeName(path(log)).constData(), &info), 0);
        return QByteArray::number(offset) + ' ' + QByteArray::number(info.st_dev) + ' '
               + QByteArray::number(sameInode ? info.st_ino : info.st_ino + 1) + ' ' + first + '\n';
    };
    const qint64 afterFirst = line(1).size();

    struct Case
    {
        const char* what;
        std::function<QByteArray()> side;
        QList<QByteArray> expected;
    };

    const Case cases[] = {
        {"exact", [&] { return sideFor(afterFirst, key(1), true); }, {key(2)}},
        {"another first record", [&] { return sideFor(afterFirst, key(9), true); }, {key(1), key(2)}},
        {"another inode", [&] { return sideFor(afterFirst, key(1), false); }, {key(1), key(2)}},
        {"beyond the end", [&] { return sideFor(10'000, key(1), true); }, {key(1), key(2)}},
        {"negative", [&] { return sideFor(-5, key(1), true); }, {key(1), key(2)}},
        {"garbage", [] { return QByteArray("garbage"); }, {key(1), key(2)}},
    };
    for (const Case& c : cases) {
        write(log, line(1) + line(2));
        write(log + u".offset"_s, c.side());
        m_sent.clear();
        delivery().deliver();
        EXPECT_EQ(m_sent, c.expected) << c.what;
        EXPECT_TRUE(leftOver().isEmpty()) << c.what;
    }
    // A side file left without its log is cleared away.
    write(u"SEND202311.send.offset"_s, "10 1 1 -\n");
    delivery().deliver();
    EXPECT_TRUE(leftOver().isEmpty());
}

}  // namespace
