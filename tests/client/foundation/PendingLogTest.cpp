/*
 * Checks the file that collects requests by month, one record per line: a key of 32 lower-case hex
 * digits, a space, the request in CP949, then CR LF. An append passes a gate, takes a lock on the
 * file and adds its line. The tests read the raw bytes back, because a reader depends on each
 * record being exactly one whole line. Threads, forked processes, a removed file and a record cut
 * short put that rule under strain.
 */
#include "vlt/client/foundation/PendingLog.h"

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "vlt/client/foundation/InterfaceTemplates.h"
#include "vlt/client/foundation/OnlineGate.h"
#include "vlt/core/AnsiCodec.h"

namespace {

using namespace Qt::StringLiterals;
using namespace vlt::client;

// An unreadable file gives no bytes. Splitting those still yields one empty element, so takeLast()
// in the tests below has something to take.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class PendingLogTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // The fixed date keeps the name independent of the day of the run. The day of the month is
    // dropped: 15 March 2024 gives SEND202403.send.
    QString logPath() const { return m_dir.path() + u'/' + PendingLog::fileName(QDate(2024, 3, 15)); }

    QTemporaryDir m_dir;
    // An open gate for the tests that write; the test of a closed gate makes its own.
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
    // CR and LF become the character references &#13; and &#10;, which keep the record on one line
    // and which an XML parser turns back into the original characters.
    EXPECT_EQ(readAll(logPath()),
              vlt::ansi::fromUnicode(u"0123456789abcdef0123456789abcdef <LOG><USERNAME>홍길동</USERNAME></LOG>\r\n"
                                     u"0123456789abcdef0123456789abcdef <LOG>a&#13;&#10;b&#10;c]]></LOG>\r\n"_s));

    // The folder does not exist and is not created, so the append reports failure.
    const PendingLog nowhere(m_gate, m_dir.path() + u"/missing/SEND202403.send"_s);
    EXPECT_FALSE(nowhere.append(key, u"<LOG/>"_s));
}

TEST_F(PendingLogTest, RefusesKeysOfAnotherForm)
{
    const PendingLog log(m_gate, logPath());
    // Each key breaks the form in one way: empty, 31 or 33 characters, capitals, a letter beyond
    // f, a space, a line break. A space or break would shift the fields of the line or split it,
    // although the length of 32 is right.
    for (const QString& key : {u""_s,
                               u"0123456789abcdef0123456789abcde"_s,
                               u"0123456789abcdef0123456789abcdef0"_s,
                               u"0123456789ABCDEF0123456789abcdef"_s,
                               u"0123456789abcdef0123456789abcdeg"_s,
                               u"0123456789abcdef 123456789abcdef"_s,
                               u"0123456789abcdef\n123456789abcdef"_s}) {
        EXPECT_FALSE(log.append(key, u"<LOG/>"_s)) << key.toStdString();
    }
    // The key is checked before the file is created, so a refusal leaves no trace.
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
    // Without a key argument, append() draws a new key for each record.
    EXPECT_TRUE(log.append(u"<LOG/>"_s));
    EXPECT_TRUE(log.append(u"<LOG/>"_s));
    const QList<QByteArray> lines = readAll(logPath()).split('\n');
    // Two records give three pieces, since nothing follows the last LF.
    ASSERT_EQ(lines.size(), 3);
    for (int i = 0; i < 2; ++i) {
        // 32 for the key, 1 for the space, 6 for <LOG/> and 1 for the CR that split() leaves: 40
        // bytes.
        ASSERT_EQ(lines.at(i).size(), 32 + 1 + 6 + 1);
        EXPECT_TRUE(form.match(QString::fromLatin1(lines.at(i).left(32))).hasMatch());
        EXPECT_EQ(lines.at(i).mid(32), QByteArray(" <LOG/>\r"));
    }
    EXPECT_NE(lines.at(0).left(32), lines.at(1).left(32));
}

TEST_F(PendingLogTest, ClosedGateWritesNothing)
{
    // A gate is closed unless it is opened.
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
    // The record takes 1452 bytes in CP949, long enough that a write mixed into another would show
    // as a damaged line.
    const QString record = u"<SEARCHLOG><FILE_NAME>검출 파일 이름</FILE_NAME>"_s.repeated(30) + u"</SEARCHLOG>"_s;
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        // Each thread holds its own log object: the lock is shared by the process, not the object.
        threads.emplace_back([this, &record] {
            const PendingLog log(m_gate, logPath());
            for (int i = 0; i < kRecords; ++i) {
                // The result is not checked here; a lost record shows in the line count below.
                log.append(record);
            }
        });
    }
    // The threads use record by reference, so they must end before it goes out of scope.
    for (auto& thread : threads) {
        thread.join();
    }
    QList<QByteArray> lines = readAll(logPath()).split('\n');
    ASSERT_EQ(lines.takeLast(), QByteArray());
    ASSERT_EQ(lines.size(), kThreads * kRecords);
    // The LF was used up by split(), so a whole line ends in CR.
    const QByteArray expected = ' ' + vlt::ansi::fromUnicode(record) + '\r';
    QSet<QByteArray> keys;
    for (const QByteArray& line : lines) {
        // Comparing all that follows the key finds lines that are torn, mixed or joined.
        ASSERT_EQ(line.mid(32), expected);
        keys.insert(line.left(32));
    }
    // All 1200 keys differ, so threads drawing keys at the same time do not repeat each other's.
    EXPECT_EQ(keys.size(), kThreads * kRecords);
}

TEST_F(PendingLogTest, AppendsFromTwoProcessesStayWhole)
{
    constexpr int kRecords = 300;
    const QString record = u"<SEARCHLOG><FILE_NAME>다른 프로세스</FILE_NAME>"_s.repeated(40) + u"</SEARCHLOG>"_s;
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child leaves through _exit(), which runs no destructors. Otherwise its copy of the
        // fixture would remove the temporary folder while the others still write to it.
        if (child == 0) {
            const PendingLog log(m_gate, logPath());
            int failures = 0;
            for (int i = 0; i < kRecords; ++i) {
                // Failures are counted and passed on in the exit status, because an assertion
                // failing in the child would not be recorded in the parent.
                failures += log.append(record) ? 0 : 1;
            }
            ::_exit(failures == 0 ? 0 : 1);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // WIFEXITED rules out a child killed by a signal, whose exit status would mean nothing.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    QList<QByteArray> lines = readAll(logPath()).split('\n');
    ASSERT_EQ(lines.takeLast(), QByteArray());
    ASSERT_EQ(lines.size(), 2 * kRecords);
    const QByteArray expected = ' ' + vlt::ansi::fromUnicode(record) + '\r';
    for (const QByteArray& line : lines) {
        ASSERT_EQ(line.mid(32), expected);
    }
}

TEST_F(PendingLogTest, ValuesCannotBreakALineOrForgeAField)
{
    // Values as a user may type them or a file name may hold them, filled into a template the
    // way every request is made.
    const InterfaceTemplates templates(
        u"[SendSearchLog]<request><USERNAME>value</USERNAME><SEARCHPATH>value</SEARCHPATH>"
        "</request>[SendSearchLog]"_s);
    const QString body = templates.section(u"[SendSearchLog]"_s);
    // The first value holds a line break followed by a well-formed key, which written raw would
    // read as a second record. The second tries to close a CDATA section and add an element.
    const QString filled = FillPlaceholders(body,
                                            {{u"USERNAME", u"kim\r\n0123456789abcdef0123456789abcdef <FORGED/>"_s},
                                             {u"SEARCHPATH", u"/home/u/a]]><FORGED/>\nb.txt"_s}});
    const PendingLog log(m_gate, logPath());
    ASSERT_TRUE(log.append(u"0123456789abcdef0123456789abcdef"_s, filled));
    const QByteArray content = readAll(logPath());
    EXPECT_EQ(content.count('\n'), 1);
    EXPECT_EQ(content.count('\r'), 1);
    // Key and space take the first 33 bytes and CR LF the last two; what lies between is the
    // request handed to the parser.
    EXPECT_TRUE(content.endsWith("</request>\r\n"));
    // The element a value tried to add is text, not markup, and each value reads back whole.
    QXmlStreamReader xml(vlt::ansi::toUnicode(content.mid(33).chopped(2)));
    QHash<QString, QString> values;
    // After the request tag the loop steps into its children. It ends when the parser meets the
    // closing tag of the request.
    while (xml.readNextStartElement()) {
        if (xml.name() == u"request") {
            continue;
        }
        const QString element = xml.name().toString();
        values.insert(element, xml.readElementText());
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(values.keys().size(), 2);
    EXPECT_EQ(values.value(u"USERNAME"_s), u"kim\r\n0123456789abcdef0123456789abcdef <FORGED/>"_s);
    EXPECT_EQ(values.value(u"SEARCHPATH"_s), u"/home/u/a]]><FORGED/>\nb.txt"_s);
}

TEST_F(PendingLogTest, AnAppendWaitingForTheLockFollowsARemovedLog)
{
    // The log sender removes a delivered log while holding its lock. An append that opened the
    // old file and waited for the lock must land in the new file, not in the removed one.
    const PendingLog log(m_gate, logPath());
    ASSERT_TRUE(log.append(u"<first/>"_s));
    const QByteArray name = QFile::encodeName(logPath());
    // flock() locks belong to an open file, not to the process, so this second open competes with
    // the append in the thread below.
    const int sender = ::open(name.constData(), O_RDWR);
    ASSERT_GE(sender, 0);
    ASSERT_EQ(::flock(sender, LOCK_EX), 0);
    std::thread client([&log] { EXPECT_TRUE(log.append(u"<second/>"_s)); });
    // This gives the thread time to open the old file and block on the lock. If it is slower than
    // that, it just opens the new file, and the checks still hold.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The file must be unlinked while the lock is held. Closing first would release the waiting
    // append to write into the old file.
    ASSERT_EQ(::unlink(name.constData()), 0);
    ::close(sender);
    client.join();
    const QByteArray content = readAll(logPath());
    EXPECT_TRUE(content.endsWith(" <second/>\r\n")) << content.toStdString();
    // One line is left: the first record went away with the removed file.
    EXPECT_EQ(content.count('\n'), 1);
}

TEST_F(PendingLogTest, ARecordCutShortBeforeEndsOnItsOwnLine)
{
    // What a crash of the machine can leave: the start of a record without its line end.
    const QByteArray cut = "0123456789abcdef0123456789abcdef <request type=\"SendUserLog\"><LOG";
    {
        // The block closes the file, so the cut record is on disk before the append looks at the
        // end of it.
        QFile file(logPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(cut), cut.size());
    }
    const PendingLog log(m_gate, logPath());
    // As the file does not end in a line break, append() adds CR LF first. The cut record is kept
    // as a line of its own and does not spoil the new one.
    ASSERT_TRUE(log.append(u"fedcba9876543210fedcba9876543210"_s, u"<next/>"_s));
    EXPECT_EQ(readAll(logPath()), cut + "\r\nfedcba9876543210fedcba9876543210 <next/>\r\n");
}

}  // namespace
