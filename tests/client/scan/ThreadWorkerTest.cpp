/*
 * Runs document workers made by the factory on small text files in a temporary folder and checks
 * what they leave behind: outcomes, store records, pending-log lines, work files and protected
 * copies. A test writes its input with writeData(), hands it to run() with a pattern list and
 * reads the effects back through the fixture's helpers. Store, index folders, pending log and
 * summary last for a whole test, so a second run on a file meets the index left by the first.
 * Tests that judge one run alone therefore clear the pending log and m_detected before it.
 */
#include <functional>
#include <mutex>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <vlt/client/foundation/InterfaceTemplates.h>
#include <vlt/client/foundation/OnlineGate.h>
#include <vlt/client/foundation/PendingLog.h>
#include <vlt/client/foundation/UserPrompt.h>
#include <vlt/client/protect/FileProtection.h>
#include <vlt/client/results/ResultListDocument.h>
#include <vlt/client/scan/FilterLink.h>
#include <vlt/client/scan/ScanPipelineFactory.h>
#include <vlt/core/AnsiCodec.h>
#include <vlt/core/TraceLog.h>
#include <vlt/link/LinkState.h>
#include <vlt/platform/QtProcessLauncher.h>

namespace vlt::client {
namespace {

using namespace Qt::StringLiterals;
using engine::FileOutcome;
using engine::WorkerKind;

// --- synthetic numbers ------------------------------------------------------------------------

int digit(const QString& s, qsizetype i)
{
    // digitValue() gives -1 for a character that is no digit, which would quietly spoil a
    // checksum, so the callers pass digits only, without hyphens.
    return s[i].digitValue();
}

// YYMMDD G NNNNN + check digit of a resident registration number; `valid` false breaks it.
QString residentNumber(const QString& first12, bool valid)
{
    // Weighted sum modulo 11. For 900101123456 the sum is 124, 124 % 11 is 3 and the check digit
    // 8, giving 900101-1234568.
    static const int weights[] = {2, 3, 4, 5, 6, 7, 8, 9, 2, 3, 4, 5};
    int sum = 0;
    for (int i = 0; i < 12; ++i) {
        sum += digit(first12, i) * weights[i];
    }
    // The outer % 10 folds the two-digit results: a remainder of 0 gives 11 and so 1, a remainder
    // of 1 gives 10 and so 0.
    const int check = (11 - sum % 11) % 10;
    // The broken digit is the right one plus one, with 9 wrapping to 0, so it stays a single digit
    // and differs from the right one.
    return first12.left(6) + u'-' + first12.mid(6) + QString::number(valid ? check : (check + 1) % 10);
}

// Takes nine digits, appends the check digit and groups the ten as 3-2-5. For 123456789 the
// weighted sum is 165, the extra term below adds 4, and 169 gives the check digit 1: 123-45-67891.
QString businessNumber(const QString& first9, bool valid)
{
    static const int weights[] = {1, 3, 7, 1, 3, 7, 1, 3, 5};
    int sum = 0;
    for (int i = 0; i < 9; ++i) {
        sum += digit(first9, i) * weights[i];
    }
    // The ninth digit counts a second time, with the tens of its product with 5. The
    // multiplication has to come before the integer division: 9 * 5 / 10 is 4, while 9 * (5 / 10)
    // would be 0.
    sum += digit(first9, 8) * 5 / 10;
    const int check = (10 - sum % 10) % 10;
    const QString all = first9 + QString::number(valid ? check : (check + 1) % 10);
    return all.left(3) + u'-' + all.mid(3, 2) + u'-' + all.mid(5);
}

// Luhn check digit over fifteen digits, grouped 4-4-4-4 with the check digit last. For
// 453201511283036 the sum is 44 and the check digit 6, giving 4532-0151-1283-0366.
QString cardNumber(const QString& first15, bool valid)
{
    int sum = 0;
    for (int i = 0; i < 15; ++i) {
        // Walks from the right, because the digit next to the check digit is the first one
        // doubled.
        int d = digit(first15, 14 - i);
        if (i % 2 == 0) {
            d *= 2;
            // Taking 9 from a two-digit product equals adding its digits: 6 doubles to 12 and
            // counts as 3, as 1 + 2 does.
            d -= d > 9 ? 9 : 0;
        }
        sum += d;
    }
    // The outer % 10 turns the 10 that a sum ending in 0 would give into the digit 0.
    const int check = (10 - sum % 10) % 10;
    const QString all = first15 + QString::number(valid ? check : (check + 1) % 10);
    return all.left(4) + u'-' + all.mid(4, 4) + u'-' + all.mid(8, 4) + u'-' + all.mid(12);
}

// Semicolon-separated pattern definitions. The first field is the id that pendingCounts() reads
// from PATTERNID; the first two joined by a hyphen, here 1-1012, are the key used by indexed() and
// the name of the pattern's index file. A changed id must be changed in the tests that spell these
// out.
const QString kResident = u"1;1012;\\b\\d{6}-?\\d{7}\\b;주민등록번호;주민번호;0"_s;
const QString kPassport = u"3;3011;\\b[A-Za-z]\\d{8}\\b;여권번호;여권;0"_s;
const QString kBusiness = u"4;4011;\\b\\d{3}-\\d{2}-\\d{5}\\b;사업자번호;사업자;0"_s;
const QString kCard = u"6;6011;\\b\\d{4}-\\d{4}-\\d{4}-\\d{4}\\b;카드번호;카드;0"_s;

struct Numbers
{
    QStringList valid;
    QStringList invalid;
};

// Two valid resident numbers, one passport, two business numbers and one card; one broken of each.
Numbers makeNumbers()
{
    // The valid lists feed both the expected hit counts and the search for leaked numbers, so
    // adding or removing one here also changes expectedCounts() and the literal 6, 3 and 2 in the
    // tests.
    Numbers n;
    n.valid = {residentNumber(u"900101123456"_s, true),
               residentNumber(u"851231234567"_s, true),
               u"M12345678"_s,
               businessNumber(u"123456789"_s, true),
               businessNumber(u"220811234"_s, true),
               cardNumber(u"453201511283036"_s, true)};
    // Each of these still has the shape its pattern asks for, so a worker that trusted the
    // expression alone would count ten hits instead of six. Changing the seventh digit of the
    // resident number from 1 to 2 does not mend it by chance: the sum rises from 124 to 132, which
    // asks for check digit 1, and the number ends in 9.
    n.invalid = {residentNumber(u"900101123456"_s, false).replace(u"-1"_s, u"-2"_s),
                 u"X12345678"_s,
                 businessNumber(u"123456780"_s, false),
                 cardNumber(u"453201511283037"_s, false)};
    return n;
}

// PATTERNDETECTCNT has to follow PATTERNID directly, because the expression in pendingCounts()
// matches the two tags as one piece.
const QString kTemplates = u"[SendSearchLog]<LOG><COMPANYID>value</COMPANYID><USERNAME>value</USERNAME>"
                           "<PATTERNID>value</PATTERNID><PATTERNDETECTCNT>value</PATTERNDETECTCNT>"
                           "<SEARCHWORD>value</SEARCHWORD><SEARCHPATH>value</SEARCHPATH></LOG>[SendSearchLog]"_s;

// Every test gets a new fixture from GoogleTest and with it an empty folder, store and summary, so
// counts start at zero and no test sees the index of another.
class ThreadWorkerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here or at openStore() ends SetUp() and keeps the test body from
        // running; TearDown() is still called.
        ASSERT_TRUE(m_dir.isValid());
        // The same string is passed to m_factory below; change both together.
        m_link.setDataKey("lumidrop7358cask.ferrowindolem");
        ASSERT_TRUE(m_link.openStore(path(u"vltindex.sqlite"_s)));
        QDir().mkpath(path(u"prog/Log"_s));
        QDir().mkpath(path(u"data"_s));
        m_trace.setContext({Edition::ServerLinked, path(u"prog/"_s), path(u"common"_s), u"veltrana"_s});
        // These three folders are only named here, not created. workFiles() lists nothing for a
        // root that does not exist, and the test that needs the encrypt folder beforehand creates
        // it itself.
        m_env.indexRoot = path(u"work/index/"_s);
        m_env.outputRoot = path(u"work/output/"_s);
        m_env.encryptFolder = path(u"work/encrypt/"_s);
        m_env.ipAddress = u"10.0.0.7"_s;
        m_request.searchDate = u"20240102030405"_s;
        m_request.searchId = u"S0001"_s;
    }

    // Closes the store before m_dir is destroyed and deletes the folder that holds it.
    void TearDown() override { m_link.closeStore(); }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Replaces a file of the same name and returns its full path. The file is closed, and its
    // buffer written out, when `out` is destroyed on return, so a scan may read it at once. Inputs
    // go under data/, which filesWith() leaves out because they hold the numbers in the clear by
    // design.
    QString writeData(const QString& name, const QByteArray& bytes) const
    {
        QString file = path(u"data/"_s + name);
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
        return file;
    }

    // A text holding every number, valid and broken, between Korean words.
    QString sampleText() const
    {
        QString text = u"고객 명단 (시험용 자료)\r\n"_s;
        // Ten lines, one number each: six valid ones to be found and four broken ones to be passed
        // over.
        for (const QString& n : m_numbers.valid + m_numbers.invalid) {
            text += u"이름: 홍길동, 번호: "_s + n + u" 끝\r\n"_s;
        }
        return text;
    }

    // Scans one file as the Documents kind and returns the worker's result. The worker is new for
    // each call, so whatever a later run knows of an earlier one comes from the store, the work
    // folders and the other objects the fixture shares. Reported detections are appended to
    // m_detected, which run() does not clear.
    engine::FileResult run(const QString& file, const QStringList& patterns, int sequence = 1)
    {
        engine::WorkerContext context{m_env,
                                      m_request,
                                      patterns,
                                      {},
                                      [this](const QString& step) {
                                          // Looked up at each step rather than when the context is
                                          // built, and skipped while no test has set it; calling
                                          // an empty std::function would throw.
                                          if (m_onStep) {
                                              m_onStep(step);
                                          }
                                      },
                                      [this](const QString& p) {
                                          m_detected.append(p);
                                      }};
        const auto worker = m_factory.create(WorkerKind::Documents);
        return worker->process({file, WorkerKind::Documents, sequence}, context);
    }

    // The search counts of the result records of `file`, oldest first.
    QList<int> recordCounts(const QString& file) const
    {
        // Reads through a read-only connection of its own while m_link keeps the store open. If
        // opening or preparing fails the list stays empty, which does not equal the single 0 a
        // test expects for a vanished file.
        QList<int> counts;
        sqlite3* db = nullptr;
        const QByteArray store = QFile::encodeName(path(u"vltindex.sqlite"_s));
        if (sqlite3_open_v2(store.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* rows = nullptr;
            const char* sql = "SELECT search_count FROM search_list WHERE file_name = ?1 ORDER BY row_no";
            if (sqlite3_prepare_v2(db, sql, -1, &rows, nullptr) == SQLITE_OK) {
                const QByteArray name = file.toUtf8();
                sqlite3_bind_text(rows, 1, name.constData(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
                while (sqlite3_step(rows) == SQLITE_ROW) {
                    counts.append(sqlite3_column_int(rows, 0));
                }
            }
            // Must come before sqlite3_close(), which refuses to close a connection with an
            // unfinalized statement. On a null statement, left by a failed prepare, it does
            // nothing.
            sqlite3_finalize(rows);
        }
        // Also needed after a failed open, since SQLite usually hands out a handle even then.
        sqlite3_close(db);
        return counts;
    }

    // What the index says of `file` and the pattern `key`, whatever the file's date.
    link::IndexVerdict indexed(const QString& file, const QString& key) const
    {
        const auto lookup = m_link.searchIndex(file, key, QString(link::kAnyFileDate), 0);
        // A lookup without a value becomes Error, so a failed query cannot pass for the NotIndexed
        // that some tests expect.
        return lookup ? lookup->verdict : link::IndexVerdict::Error;
    }

    // The pending-log lines as (pattern id, hit count) pairs.
    QList<std::pair<QString, int>> pendingCounts() const
    {
        QFile file(m_pending.filePath());
        QList<std::pair<QString, int>> counts;
        // A missing log counts as no lines, which is what the tests expect when nothing was
        // reported.
        if (!file.open(QIODevice::ReadOnly)) {
            return counts;
        }
        static const QRegularExpression re(u"<PATTERNID>(\\d+)</PATTERNID><PATTERNDETECTCNT>(\\d+)<"_s);
        // Splitting the raw bytes before decoding cuts no character, as 0x0A is never the second
        // byte of a CP949 pair. Each line gives at most one pair, kept in file order.
        for (const QByteArray& line : file.readAll().split('\n')) {
            const auto m = re.match(ansi::toUnicode(line));
            if (m.hasMatch()) {
                counts.append({m.captured(1), m.captured(2).toInt()});
            }
        }
        return counts;
    }

    // Every file under the temporary folder except the scanned inputs and the store.
    QStringList filesWith(const QStringList& needles) const
    {
        // Collects the files that hold one of the needles. A file appears once for each needle it
        // holds, and one that cannot be opened is read as empty and so gives no hit.
        QStringList hits;
        QDirIterator it(m_dir.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            // The second test matches the name of the store and also of any side file SQLite puts
            // beside it under the same name.
            if (file.contains(u"/data/"_s) || file.contains(u"vltindex"_s)) {
                continue;
            }
            QFile in(file);
            const QByteArray bytes = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
            for (const QString& needle : needles) {
                // remove() changes the string in place, so it works on a copy. The number is
                // looked for in both forms: 900101-1234568 and 9001011234568. Its characters are
                // ASCII and have the same bytes in CP949 and UTF-8.
                QString bare = needle;
                if (bytes.contains(needle.toLatin1()) || bytes.contains(bare.remove(u'-').toLatin1())) {
                    hits.append(file);
                }
            }
        }
        return hits;
    }

    QStringList workFiles(const QString& root) const
    {
        QStringList files;
        // Folders are listed too, so an empty folder left behind also counts as a leftover.
        // Without NoDotAndDotDot the entries for the folder itself and its parent would keep the
        // list from ever being empty.
        QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            files.append(it.next());
        }
        return files;
    }

    // Members are built in this order and destroyed in reverse. m_dir has to stay first, since
    // later initializers build paths from it, and its folder is deleted only after everything
    // using it is gone. m_factory has to follow the objects it is given.
    QTemporaryDir m_dir;
    Numbers m_numbers = makeNumbers();
    platform::QtProcessLauncher m_launcher;
    // The build supplies the path of the filter binary; absolutePath() strips the file name and
    // leaves its folder.
    FilterLink m_filter{m_launcher, QFileInfo(QStringLiteral(VLT_FILTER_LINK_BINARY)).absolutePath()};
    InterfaceTemplates m_templates{kTemplates};
    OnlineGate m_gate{true};
    PendingLog m_pending{m_gate, m_dir.filePath(u"prog/Log/SEND202401.send"_s)};
    TraceLog m_trace{m_dir.filePath(u"fallback"_s)};
    std::mutex m_indexLock;
    link::LinkState m_link;
    ScanPipelineFactory m_factory{m_link,
                                  m_filter,
                                  "lumidrop7358cask.ferrowindolem",
                                  m_templates,
                                  m_gate,
                                  m_pending,
                                  m_trace,
                                  m_indexLock,
                                  {u"C01"_s, u"u01"_s, u"김&이"_s, u"D1"_s, u"개발"_s, u"1"_s},
                                  path(u"work"_s)};
    engine::ScanEnvironment m_env;
    engine::LaunchRequest m_request;
    QStringList m_detected;
    std::function<void(const QString& step)> m_onStep;  // sees every progress step of a run
};

// The order matters: the pending log is compared pair by pair in this order, and the test that
// loses index files names the first and the last of these patterns.
QStringList allPatterns()
{
    return {kResident, kPassport, kBusiness, kCard};
}

// Pattern id and hits for one sampleText(), adding up to 6. Only valid numbers count, in the order
// of allPatterns().
QList<std::pair<QString, int>> expectedCounts()
{
    return {{u"1"_s, 2}, {u"3"_s, 1}, {u"4"_s, 2}, {u"6"_s, 1}};
}

TEST_F(ThreadWorkerTest, CountsOnlyVerifiedNumbersInEitherEncoding)
{
    // The same text once in CP949 and once in UTF-8; the first name also carries Korean, blanks
    // and an ampersand.
    const QString texts[] = {writeData(u"고객 & 명단.txt"_s, ansi::fromUnicode(sampleText())),
                             writeData(u"utf8.csv"_s, sampleText().toUtf8())};
    int sequence = 0;
    for (const QString& file : texts) {
        SCOPED_TRACE(file.toStdString());
        // The log grows from run to run, so without this the second file would be compared against
        // the lines of both.
        QFile(m_pending.filePath()).remove();
        const auto result = run(file, allPatterns(), ++sequence);
        EXPECT_EQ(result.outcome, FileOutcome::Detected);
        EXPECT_EQ(result.hits, 6);
        EXPECT_EQ(pendingCounts(), expectedCounts());
    }
    // The summary, unlike the log, is not reset between the files: two files of six hits each.
    EXPECT_EQ(m_factory.summary().detected(), 2);
    EXPECT_EQ(m_factory.summary().hits(), 12);
    // Matched numbers stay out of every trace, work file and pending-log line in the clear.
    ASSERT_TRUE(QFile::exists(m_trace.traceFilePath(0)));
    EXPECT_EQ(filesWith(m_numbers.valid), QStringList());
}

// A detection is removed from the CP949 working text before the next pattern is tested, and the
// next pattern sees that text decoded, whatever the bytes around the removed value.
TEST_F(ThreadWorkerTest, NextPatternSeesTheWorkingTextAsDecodedAfterARemoval)
{
    const QString resident = residentNumber(u"900101123456"_s, true);  // 900101-123456x
    // Its first eight digits make the passport value M90010112 of the first case. Removing those
    // nine bytes behind 0x81 takes them from M9001011234568 and leaves 34568, too few digits for
    // the resident pattern, hence one hit and not two.
    const QByteArray residentDigits = QString(resident).remove(u'-').toLatin1();

    struct Case
    {
        const char* name;
        QByteArray text;
        QStringList patterns;
        int hits;
    };

    const Case cases[] = {
        // The passport value also stands after the lead byte 0x81, which pairs with its "M": there
        // it is no passport, yet its bytes go with the removal, and the resident number that the
        // decoded text showed right after them goes too.
        {"value that is also the second half of a character",
         ansi::fromUnicode(u"여권: M"_s) + residentDigits.left(8) + ansi::fromUnicode(u" 끝\r\n기타: "_s) + "\x81M"
             + residentDigits + ansi::fromUnicode(u" 끝\r\n"_s),
         {kPassport, kResident},
         1},
        // Right after a double-byte character: taken from both texts alike, the rest still found.
        {"value right after a double-byte character",
         ansi::fromUnicode(u"번호："_s) + businessNumber(u"123456789"_s, true).toLatin1() + " M12345678"
             + ansi::fromUnicode(u" 끝\r\n"_s),
         {kBusiness, kPassport},
         2},
        // Plain values after ASCII: removed from both texts alike, the rest still found.
        {"values after blanks",
         ansi::fromUnicode(u"번호: "_s) + businessNumber(u"123456789"_s, true).toLatin1() + " M12345678 "
             + resident.toLatin1() + ansi::fromUnicode(u" 끝\r\n"_s),
         {kBusiness, kPassport, kResident},
         3},
    };
    int sequence = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The number goes into the file name, so each case is a file the index does not know yet.
        ++sequence;
        const auto result = run(writeData(u"case%1.txt"_s.arg(sequence), c.text), c.patterns, sequence);
        EXPECT_EQ(result.hits, c.hits);
    }
}

TEST_F(ThreadWorkerTest, PendingLineEscapesUserValuesAndWrapsThePath)
{
    const QString file = writeData(u"a&b.txt"_s, ansi::fromUnicode(sampleText()));
    // One pattern with one hit writes a single line, so the whole log can be read as that line
    // once trimmed.
    run(file, {kCard});
    QFile log(m_pending.filePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString line = ansi::toUnicode(log.readAll()).trimmed();
    EXPECT_TRUE(line.contains(u"<USERNAME>김&amp;이</USERNAME>"_s)) << line.toStdString();
    // Inside CDATA the ampersand of a&b.txt stands as it is, whereas the user name above needs the
    // entity.
    EXPECT_TRUE(line.contains(u"<SEARCHPATH><![CDATA["_s + file + u"]]></SEARCHPATH>"_s)) << line.toStdString();
    EXPECT_TRUE(line.contains(u"<SEARCHWORD></SEARCHWORD>"_s)) << line.toStdString();
}

TEST_F(ThreadWorkerTest, UnchangedFileIsSkippedAndReportedAgain)
{
    const QString file = writeData(u"list.txt"_s, ansi::fromUnicode(sampleText()));
    ASSERT_EQ(run(file, allPatterns()).outcome, FileOutcome::Detected);
    // Cleared so that the lines and detections checked below can only stem from the second run.
    QFile(m_pending.filePath()).remove();
    m_detected.clear();

    const auto again = run(file, allPatterns(), 2);
    EXPECT_EQ(again.outcome, FileOutcome::SkippedByIndex);
    EXPECT_EQ(again.hits, 6);
    EXPECT_EQ(pendingCounts(), expectedCounts());
    // One report for each pattern with hits, not one for each number.
    EXPECT_EQ(m_detected.size(), 4);
    // Still 1 after two runs: a file answered from the index counts as skipped, not as tested.
    EXPECT_EQ(m_factory.summary().tested(), 1);
    EXPECT_EQ(m_factory.summary().skippedByIndex(), 1);
}

TEST_F(ThreadWorkerTest, PatternAddedLaterIsTestedAlone)
{
    const QString file = writeData(u"list.txt"_s, ansi::fromUnicode(sampleText()));
    ASSERT_EQ(run(file, {kResident}).hits, 2);
    QFile(m_pending.filePath()).remove();

    const auto later = run(file, {kResident, kCard}, 2);
    // Detected, not SkippedByIndex, because one pattern still needed the content. The 3 hits are 2
    // resident numbers from the index and 1 card from this search.
    EXPECT_EQ(later.outcome, FileOutcome::Detected);
    EXPECT_EQ(later.hits, 3);
    // The resident numbers are reported from the index; only the card pattern is searched.
    EXPECT_EQ(pendingCounts(), (QList<std::pair<QString, int>>{{u"1"_s, 2}, {u"6"_s, 1}}));
    EXPECT_EQ(filesWith(m_numbers.valid), QStringList());
}

TEST_F(ThreadWorkerTest, CleanFileLeavesNoWorkFiles)
{
    const QString file = writeData(u"plain.txt"_s, "nothing to see here\r\n");
    const auto result = run(file, allPatterns());
    EXPECT_EQ(result.outcome, FileOutcome::Clean);
    // Not even an empty folder may remain, as workFiles() lists folders as well.
    EXPECT_EQ(workFiles(m_env.indexRoot) + workFiles(m_env.outputRoot), QStringList());
    // The clean verdict is remembered although no work file was kept, so it has to come from the
    // store.
    EXPECT_EQ(run(file, allPatterns(), 2).outcome, FileOutcome::SkippedByIndex);
}

TEST_F(ThreadWorkerTest, VanishedFileIsRecordedAndReportedOnlyWhenItWentAfterItsTest)
{
    struct Case
    {
        const char* when;
        // Has to equal the text of a progress step of the worker; a step that never comes would
        // leave the file in place and the outcome would not be Vanished.
        QString goneAtStep;  // empty: the file never existed
        bool reported;
    };

    const Case cases[] = {
        {"before the scan", QString(), false},
        {"before its text", u"문서필터링"_s, false},
        {"after its test", u"패턴확인"_s, true},
    };
    int sequence = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        QFile(m_pending.filePath()).remove();
        m_detected.clear();
        const QString name = u"gone-%1.txt"_s.arg(++sequence);
        const QString file =
            c.goneAtStep.isEmpty() ? path(u"data/"_s + name) : writeData(name, ansi::fromUnicode(sampleText()));
        // Holds references to locals of this round, so it may only be called by the run() below.
        // Each round sets a new one first; a run added after the loop would have to clear m_onStep
        // before it starts.
        m_onStep = [&](const QString& step) {
            if (step == c.goneAtStep) {
                QFile::remove(file);
            }
        };

        const auto result = run(file, allPatterns(), sequence);
        EXPECT_EQ(result.outcome, FileOutcome::Vanished);
        // One record, counting nothing: what the test found is not counted for a file that is gone.
        EXPECT_EQ(recordCounts(file), QList<int>{0});
        EXPECT_EQ(pendingCounts(), (c.reported ? expectedCounts() : QList<std::pair<QString, int>>()));
        EXPECT_EQ(m_detected.isEmpty(), !c.reported);
        // Nothing is indexed or kept for it.
        EXPECT_EQ(indexed(file, u"6-6011"_s), link::IndexVerdict::NotIndexed);
        EXPECT_EQ(workFiles(m_env.indexRoot) + workFiles(m_env.outputRoot), QStringList());
    }
}

TEST_F(ThreadWorkerTest, LostPatternIndexFileSendsTheFileBackToItsContent)
{
    const QString file = writeData(u"list.txt"_s, ansi::fromUnicode(sampleText()));
    ASSERT_EQ(run(file, allPatterns()).hits, 6);
    int sequence = 1;
    // The first and the last pattern's file: the detections of the others are reported once.
    for (const QString& lost : {u"1-1012.txt"_s, u"6-6011.txt"_s}) {
        SCOPED_TRACE(lost.toStdString());
        QStringList found;
        QDirIterator it(m_env.indexRoot, {lost}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            found.append(it.next());
        }
        // Exactly one file per pattern key: finding none would make the rest of the round prove
        // nothing, and more than one would leave a copy behind after the removal.
        ASSERT_EQ(found.size(), 1);
        ASSERT_TRUE(QFile::remove(found.first()));
        QFile(m_pending.filePath()).remove();

        const auto again = run(file, allPatterns(), ++sequence);
        // With the file gone the store's counts alone are not enough for a skip; the content is
        // searched again and all four patterns are reported once, as after a first scan.
        EXPECT_EQ(again.outcome, FileOutcome::Detected);
        EXPECT_EQ(again.hits, 6);
        EXPECT_EQ(pendingCounts(), expectedCounts());
        EXPECT_EQ(recordCounts(file).last(), 6);

        // The skip shows that the search before it made the index whole again, which the next
        // round also relies on for its own file.
        const auto skipped = run(file, allPatterns(), ++sequence);
        EXPECT_EQ(skipped.outcome, FileOutcome::SkippedByIndex);
        EXPECT_EQ(skipped.hits, 6);
    }
    EXPECT_EQ(filesWith(m_numbers.valid), QStringList());
}

TEST_F(ThreadWorkerTest, PatternTheSearchRefusesIsTestedAgainOnceMended)
{
    const QString file = writeData(u"list.txt"_s, ansi::fromUnicode(sampleText()));
    // The group opened before \\d{7} is never closed, so the expression is invalid. Id and key
    // stay those of kResident, so the mended pattern later meets the same index entry.
    const QString refused = u"1;1012;\\b\\d{6}-?(\\d{7}\\b;주민등록번호;주민번호;0"_s;

    const auto first = run(file, {refused, kCard});
    EXPECT_EQ(first.outcome, FileOutcome::Detected);
    // The card hit decides the outcome, so the reason is the only place in the result that tells
    // of the pattern left untested.
    EXPECT_TRUE(first.reason.contains(u"1-1012"_s)) << first.reason.toStdString();
    EXPECT_EQ(indexed(file, u"1-1012"_s), link::IndexVerdict::NotIndexed);
    // With no other pattern to give a hit, the refusal itself decides: the file must not pass as
    // clean.
    EXPECT_EQ(run(file, {refused}, 2).outcome, FileOutcome::NotFullyScanned);

    QFile(m_pending.filePath()).remove();
    const auto mended = run(file, {kResident, kCard}, 3);
    EXPECT_EQ(mended.outcome, FileOutcome::Detected);
    EXPECT_EQ(mended.hits, 3);
    EXPECT_EQ(pendingCounts(), (QList<std::pair<QString, int>>{{u"1"_s, 2}, {u"6"_s, 1}}));
}

TEST_F(ThreadWorkerTest, StandaloneEditionWritesNoPendingLog)
{
    // Switched after m_factory was built, so this also shows that the gate is asked during the run
    // and not just at construction.
    m_gate.setOnline(false);
    const QString file = writeData(u"list.txt"_s, ansi::fromUnicode(sampleText()));
    EXPECT_EQ(run(file, allPatterns()).hits, 6);
    EXPECT_FALSE(QFile::exists(m_pending.filePath()));
    // Detections still reach the caller; only the log depends on the gate.
    EXPECT_EQ(m_detected.size(), 4);
}

TEST_F(ThreadWorkerTest, UnreadableKindsAreNeverClean)
{
    const QString file = writeData(u"photo.png"_s, "\x89PNG\r\n");
    for (const WorkerKind kind : {WorkerKind::Images, WorkerKind::Archives}) {
        // Built by hand because run() always asks for the Documents kind. Both callbacks are left
        // empty, so the workers have to manage without them.
        engine::WorkerContext context{m_env, m_request, allPatterns(), {}, {}, {}};
        const auto result = m_factory.create(kind)->process({file, kind, 1}, context);
        EXPECT_EQ(result.outcome, FileOutcome::NotFullyScanned);
        EXPECT_FALSE(result.reason.isEmpty());
    }
    EXPECT_EQ(m_factory.summary().notFullyScanned(), 2);
}

TEST_F(ThreadWorkerTest, EncryptsADetectedFileInModeOne)
{
    m_request.fileProcessing = engine::ProcessingMode::Encrypt;
    QDir().mkpath(m_env.encryptFolder);
    // Takes the name x.txt in the encrypt folder, which forces the kept copy to become x(1).txt.
    // The next line overwrites the source of this copy with the text to be scanned.
    QFile::copy(writeData(u"x.txt"_s, "taken"), m_env.encryptFolder + u"x.txt"_s);
    const QString file = writeData(u"x.txt"_s, ansi::fromUnicode(sampleText()));
    EXPECT_EQ(run(file, {kCard}).outcome, FileOutcome::Detected);
    EXPECT_FALSE(QFile::exists(file));
    QFile kept(m_env.encryptFolder + u"x(1).txt"_s);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kept.read(43).startsWith("SECURE FILE"));

    // The record says where the kept copy is and where a restore puts the file back.
    const QString listFile = path(u"LIST.list"_s);
    ASSERT_TRUE(m_link.writeLastResultList(listFile));
    ResultListDocument list;
    ASSERT_TRUE(list.load(listFile));
    ASSERT_EQ(list.recordCount(), 1);
    EXPECT_EQ(list.nodeValue(0, result_field::FileState), u"1");
    EXPECT_EQ(list.nodeValue(0, result_field::EncryptFile), u"x(1).txt");
    EXPECT_EQ(list.nodeValue(0, result_field::SearchPath), file);

    // A restore knows only the search id; the seed the scan used travels in the kept copy.
    const QString restored = path(u"restored.txt"_s);
    // The literal is the search id set in SetUp(); the two have to agree.
    ASSERT_TRUE(m_link.decryptFile(kept.fileName(), restored, QByteArrayView("S0001")).has_value());
    QFile back(restored);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    // Compared byte for byte with the CP949 text written before the scan.
    EXPECT_EQ(back.readAll(), ansi::fromUnicode(sampleText()));
}

TEST_F(ThreadWorkerTest, KeepsADetectedFileInPlaceWithTheChosenModule)
{
    ::setenv("XDG_DATA_HOME", QFile::encodeName(path(u"userdata"_s)).constData(), 1);
    ScriptedPrompt prompt;
    ProtectionConfig config;
    config.privateFolder = path(u"private/"_s);
    config.hostInfoModule = QStringLiteral(VLT_HOSTINFO_MODULE);
    FileProtection protection(config, m_link, prompt, m_trace);
    m_request.fileProcessing = engine::ProcessingMode::Encrypt;

    struct Case
    {
        int kind;
        bool withModules;
        bool kept;
    };

    const Case cases[] = {{1, true, true}, {2, true, true}, {1, false, false}};
    int sequence = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The third case runs without the module object: the file is still reported as detected
        // but stays unprotected.
        m_factory.setProtection(c.withModules ? &protection : nullptr);
        m_request.enDeKind = c.kind;
        const QString file = writeData(u"in-place-%1.txt"_s.arg(++sequence), ansi::fromUnicode(sampleText()));
        EXPECT_EQ(run(file, {kCard}, sequence).outcome, FileOutcome::Detected);
        QString text;
        // Each kind is asked through its own check, which answers 1 for a file protected that way
        // and 0 for the unprotected one.
        EXPECT_EQ(c.kind == 1 ? protection.TsyIsEncryptedFile(file, text) : protection.EdlIsEncryptedFile(file, text),
                  c.kept ? 1 : 0);
        // Nothing of the plain text is left beside the file.
        EXPECT_EQ(QDir(path(u"data"_s)).entryList(QDir::Files).filter(u"in-place-%1"_s.arg(sequence)).size(), 1);
    }
    // The factory belongs to the fixture and outlives the local `protection`, so the pointer is
    // taken back before that goes out of scope.
    m_factory.setProtection(nullptr);
    ASSERT_TRUE(m_link.writeLastResultList(path(u"LIST.list"_s)));
    ResultListDocument list;
    ASSERT_TRUE(list.load(path(u"LIST.list"_s)));
    // One record for each file, in the order scanned, so index 2 is the file that was found but
    // not protected.
    ASSERT_EQ(list.recordCount(), 3);
    EXPECT_EQ(list.nodeValue(0, result_field::FileState), u"1");
    EXPECT_EQ(list.nodeValue(1, result_field::FileState), u"1");
    EXPECT_NE(list.nodeValue(2, result_field::FileState), u"1");
}

}  // namespace
}  // namespace vlt::client
