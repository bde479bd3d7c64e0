/*
 * Runs the archive worker end to end on real archives written into a temporary folder. The fixture
 * wires the link store, filter link, logs and one ScanPipelineFactory, and scan() asks that
 * factory for a worker, so the index and the summary carry over between scans of the same test. A
 * scan is judged from several sides: the returned FileResult, the hit counts read back from the
 * pending log, the factory's summary, and a sweep of the work folder for plain numbers or
 * extraction remains.
 */
#include <mutex>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <vlt/client/foundation/InterfaceTemplates.h>
#include <vlt/client/foundation/OnlineGate.h>
#include <vlt/client/foundation/PendingLog.h>
#include <vlt/client/scan/FilterLink.h>
#include <vlt/client/scan/ScanPipelineFactory.h>
#include <vlt/core/AnsiCodec.h>
#include <vlt/core/TraceLog.h>
#include <vlt/link/LinkState.h>
#include <vlt/platform/QtProcessLauncher.h>

#include "ArchiveBuilder.h"

namespace vlt::client {
namespace {

using namespace Qt::StringLiterals;
using archive::test::writeArchive;
using engine::FileOutcome;
using engine::WorkerKind;

// YYMMDD-GNNNNNN with the check digit made right or wrong on purpose.
QString residentNumber(const QString& first12, bool valid)
{
    // Weighted sum over the first 12 digits. For 900101123456 it is 124, 124 % 11 is 3 and 11 - 3
    // gives 8, so the valid number is 900101-1234568 and the invalid one ends in 9.
    static const int weights[] = {2, 3, 4, 5, 6, 7, 8, 9, 2, 3, 4, 5};
    int sum = 0;
    for (int i = 0; i < 12; ++i) {
        // Expects at least 12 characters, all digits: digitValue() returns -1 for anything else
        // and would silently skew the sum.
        sum += first12[i].digitValue() * weights[i];
    }
    // 11 minus the remainder runs from 1 to 11; the outer % 10 folds 10 to 0 and 11 to 1 so that
    // one digit is left.
    const int check = (11 - sum % 11) % 10;
    // The wrong digit wraps from 9 to 0, so an invalid number keeps its length and still matches
    // the regular expression in kResident.
    return first12.left(6) + u'-' + first12.mid(6) + QString::number(valid ? check : (check + 1) % 10);
}

// The expression accepts the number with or without the hyphen and needs a word boundary at both
// ends. It knows nothing of the check digit.
const QString kResident = u"1;1012;\\b\\d{6}-?\\d{7}\\b;주민등록번호;주민번호;0"_s;

// pendingCounts() reads the hit count back out of the PATTERNDETECTCNT element, so that tag has to
// stay the same in both places.
const QString kTemplates = u"[SendSearchLog]<LOG><PATTERNID>value</PATTERNID><PATTERNDETECTCNT>value"
                           "</PATTERNDETECTCNT><SEARCHPATH>value</SEARCHPATH></LOG>[SendSearchLog]"_s;

class ArchiveWorkerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal assertion in SetUp makes googletest skip the test body, though TearDown still
        // runs.
        ASSERT_TRUE(m_dir.isValid());
        // The same key literal is passed to m_factory below; change both together.
        m_link.setDataKey("lumidrop7358cask.ferrowindolem");
        ASSERT_TRUE(m_link.openStore(path(u"vltindex.sqlite"_s)));
        // QFile does not create parent folders, so the log folder and the folder for the test
        // archives must exist before anything is written to them.
        QDir().mkpath(path(u"prog/Log"_s));
        QDir().mkpath(path(u"data"_s));
        m_trace.setContext({Edition::ServerLinked, path(u"prog/"_s), path(u"common"_s), u"veltrana"_s});
        m_env.indexRoot = path(u"work/index/"_s);
        m_env.outputRoot = path(u"work/output/"_s);
        m_request.searchDate = u"20240102030405"_s;
        m_request.searchId = u"S0001"_s;
    }

    // Closes the store while m_dir still exists; the folder is removed later, when the fixture's
    // members are destroyed.
    void TearDown() override { m_link.closeStore(); }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Scans one file with the single pattern kResident. A test that scans more than once passes
    // its own sequence numbers.
    engine::FileResult scan(const QString& file, int sequence = 1)
    {
        const QStringList patterns{kResident};
        engine::WorkerContext context{m_env, m_request, patterns, {}, {}, {}};
        return m_factory.create(WorkerKind::Archives)->process({file, WorkerKind::Archives, sequence}, context);
    }

    // The pending-log lines as hit counts.
    QList<int> pendingCounts() const
    {
        QFile file(m_pending.filePath());
        QList<int> counts;
        static const QRegularExpression re(u"<PATTERNDETECTCNT>(\\d+)<"_s);
        // A log that is missing or cannot be opened gives an empty list, so a scan that logged
        // nothing compares equal to an empty QList.
        for (const QByteArray& line : file.open(QIODevice::ReadOnly) ? file.readAll().split('\n') : QByteArrayList()) {
            // Lines without digits in the count element are skipped, and a line adds at most one
            // count, so the list length is the number of matching log lines.
            if (const auto m = re.match(ansi::toUnicode(line)); m.hasMatch()) {
                counts.append(m.captured(1).toInt());
            }
        }
        return counts;
    }

    // Files under the work folder that hold a number in the clear, and anything left in Extract/.
    QStringList leftovers(const QStringList& numbers) const
    {
        QStringList found;
        // Covers the work folder alone. The archives in data, the index store and the pending log
        // lie outside it and are not searched.
        QDirIterator it(path(u"work"_s), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            QFile in(file);
            const QByteArray bytes = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
            // Looks for the number exactly as residentNumber() writes it, hyphen included, in
            // single-byte text.
            const bool clear = std::any_of(
                numbers.cbegin(), numbers.cend(), [&](const QString& n) { return bytes.contains(n.toLatin1()); });
            // A file below Extract is reported whatever it contains.
            if (clear || file.contains(u"/Extract/"_s)) {
                found.append(file);
            }
        }
        // The first loop sees files only, so an extraction folder left behind empty is caught
        // here. If Extract does not exist, the loop finds nothing.
        QDirIterator dirs(path(u"work/Extract"_s), QDir::Dirs | QDir::NoDotAndDotDot);
        while (dirs.hasNext()) {
            found.append(dirs.next());
        }
        return found;
    }

    // Must stay the first member: the log, the trace and the factory build their paths from it
    // during construction, and being destroyed last it outlives them.
    QTemporaryDir m_dir;
    platform::QtProcessLauncher m_launcher;
    // Takes the folder that holds the filter binary, not the path of the binary itself.
    FilterLink m_filter{m_launcher, QFileInfo(QStringLiteral(VLT_FILTER_LINK_BINARY)).absolutePath()};
    InterfaceTemplates m_templates{kTemplates};
    OnlineGate m_gate{true};
    PendingLog m_pending{m_gate, m_dir.filePath(u"prog/Log/SEND202401.send"_s)};
    TraceLog m_trace{m_dir.filePath(u"fallback"_s)};
    std::mutex m_indexLock;
    link::LinkState m_link;
    // Declared after the members it is given, since C++ initialises members in declaration order.
    // This happens before SetUp, so the store is not yet open at this point.
    ScanPipelineFactory m_factory{m_link,
                                  m_filter,
                                  "lumidrop7358cask.ferrowindolem",
                                  m_templates,
                                  m_gate,
                                  m_pending,
                                  m_trace,
                                  m_indexLock,
                                  {u"C01"_s, u"u01"_s, u"김"_s, u"D1"_s, u"개발"_s, u"1"_s},
                                  path(u"work"_s)};
    engine::ScanEnvironment m_env;
    engine::LaunchRequest m_request;
};

// Members at two levels hit the same pattern: one merged search-log line carries all their numbers.
TEST_F(ArchiveWorkerTest, MembersOfEveryLevelAreTestedAndMerged)
{
    const QString a = residentNumber(u"900101123456"_s, true);
    const QString b = residentNumber(u"851231234567"_s, true);
    const QString c = residentNumber(u"020304312345"_s, true);
    // Has the right shape but fails the check digit: the sum is 213, which calls for 7, and the
    // number ends in 8. Counting it would make the hits 4.
    const QString broken = residentNumber(u"770707123456"_s, false);
    const QString inner = path(u"inner.zip"_s);
    // Built outside data and then embedded as bytes, which puts c one archive level below a and b.
    ASSERT_TRUE(writeArchive(inner, {"zip"}, {{"깊은/more.csv", ansi::fromUnicode(u"번호," + c + u"\r\n")}}));
    const QString outer = path(u"data/명단 모음.zip"_s);
    ASSERT_TRUE(writeArchive(outer,
                             {"zip"},
                             {{"list.txt", ansi::fromUnicode(u"고객 " + a + u" 와 " + b + u", 틀림 " + broken)},
                              {"inner.zip", archive::test::readAll(inner)},
                              {"readme.bin", "\x01\x02"}}));

    const auto first = scan(outer);
    EXPECT_EQ(first.outcome, FileOutcome::Detected);
    // Two numbers from list.txt plus one from inner.zip.
    EXPECT_EQ(first.hits, 3);
    EXPECT_EQ(pendingCounts(), QList<int>{3});
    EXPECT_EQ(leftovers({a, b, c}), QStringList());

    // With the old log gone, the count read below can come only from the second scan.
    QFile(m_pending.filePath()).remove();
    // The file is unchanged, so the index answers for it, yet the hits are still returned and a
    // log line is written again.
    const auto again = scan(outer, 2);
    EXPECT_EQ(again.outcome, FileOutcome::SkippedByIndex);
    EXPECT_EQ(again.hits, 3);
    EXPECT_EQ(pendingCounts(), QList<int>{3});
    EXPECT_TRUE(m_factory.summary().memberShortfalls().empty());
}

TEST_F(ArchiveWorkerTest, UnreadableArchivesAreNotFullyScanned)
{
    const QString number = residentNumber(u"900101123456"_s, true);
    const QString good = path(u"data/good.zip"_s);
    ASSERT_TRUE(writeArchive(good, {"zip"}, {{"a.txt", QByteArray(50000, 'x') + number.toLatin1()}}));
    const QByteArray bytes = archive::test::readAll(good);

    const struct
    {
        QString name;
        QByteArray content;
        // Selects how the file is made: empty entries mean content is written as raw bytes,
        // otherwise a tar is built from the entries.
        std::vector<archive::test::Entry> entries;
    } cases[] = {
        {u"truncated.zip"_s, bytes.left(bytes.size() / 2), {}},
        {u"not-a-zip.zip"_s, "plain words, no archive", {}},
        {u"linked.tar"_s, {}, {{"clean.txt", "nothing"}, {"escape.txt", 0120000, "/etc/passwd"}}},
    };

    int sequence = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString file = path(u"data/"_s + c.name);
        if (c.entries.empty()) {
            // Scoped to this block so that the destructor flushes and closes the file before
            // scan() opens it.
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(c.content) == c.content.size());
        } else {
            ASSERT_TRUE(writeArchive(file, {"pax"}, c.entries));
        }
        const auto result = scan(file, ++sequence);
        EXPECT_EQ(result.outcome, FileOutcome::NotFullyScanned);
        EXPECT_FALSE(result.reason.isEmpty());
    }
    EXPECT_EQ(leftovers({number}), QStringList());
    // One factory served the three scans, so its summary adds them up.
    EXPECT_EQ(m_factory.summary().notFullyScanned(), 3);
}

// The middle member's data is damaged: the number in the member after it is still found, and the
// archive is reported with the damaged member as its shortfall, never as clean.
TEST_F(ArchiveWorkerTest, NumberAfterADamagedMemberIsFound)
{
    const QString lost = residentNumber(u"880808123456"_s, true);
    const QString found = residentNumber(u"930415234567"_s, true);
    // Ends in a space, which gives the number appended to b.txt the word boundary the pattern
    // needs.
    const QByteArray filler = ansi::fromUnicode(u"회의 내용 정리 "_s).repeated(300);
    const QString zip = path(u"data/분기 자료.zip"_s);
    ASSERT_TRUE(writeArchive(zip,
                             {"zip"},
                             {{"a.txt", filler},
                              {"b.txt", filler + lost.toLatin1()},
                              {"c.txt", filler + ansi::fromUnicode(u"담당자 번호 "_s + found)}}));
    // The index counts from zero, so 1 is b.txt, the member that holds lost.
    ASSERT_TRUE(archive::test::damageZipMember(zip, 1));

    const auto result = scan(zip);
    EXPECT_EQ(result.outcome, FileOutcome::Detected);
    // The one hit is the number in c.txt; lost sits in the damaged member and is not counted.
    EXPECT_EQ(result.hits, 1);
    // A detected file can carry a reason too: the hit decides the outcome and the shortfall is
    // reported beside it.
    EXPECT_EQ(result.reason, u"damaged archive member"_s);
    EXPECT_EQ(pendingCounts(), QList<int>{1});
    const auto shortfalls = m_factory.summary().memberShortfalls();
    EXPECT_EQ(shortfalls, (std::map<QString, int>{{u"damaged archive member"_s, 1}}));
    EXPECT_EQ(leftovers({lost, found}), QStringList());
}

}  // namespace
}  // namespace vlt::client
