/*
 * Runs the archive extraction over real archives written by the builder, some of them damaged
 * afterwards, and compares the result, the detection count and the list of shortfalls. FakeScanner
 * stands where filtering and detection would be, so the outcome depends on the extraction alone,
 * and it records the copies and progress steps in call order. The fixture's extract() compares the
 * folder tree before and after a run, so a leftover file fails whichever test caused it. Scanner
 * and settings live as long as one test, so loops that compare the recorded lists clear them
 * between runs. The last tests call single functions directly.
 */
#include <clocale>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <archive_entry.h>
#include <gtest/gtest.h>
#include <vlt/client/archive/ArchiveExtraction.h>
#include <vlt/core/AnsiCodec.h>
#include <vlt/core/TraceLog.h>
#include <vlt/extract/FormatCodes.h>

#include "ArchiveBuilder.h"

// Why: hostile samples make libarchive ask for absurd sizes, which it survives when malloc returns
// null; under AddressSanitizer the run would abort instead. The name is the one the sanitizer
// runtime looks up, reserved or not.
extern "C" const char* __asan_default_options()  // NOLINT(bugprone-reserved-identifier)
{
    return "allocator_may_return_null=1";
}

namespace vlt::client::archive {
namespace {

using namespace Qt::StringLiterals;
using test::Entry;
using test::Shape;
using test::writeArchive;
namespace code = extract::code;

const Shape kZip{"zip"};
const Shape kSevenZip{"7zip"};
const Shape kTar{"pax"};
const Shape kTarGz{"pax", "gzip"};

// Stands in for content detection: the extension alone decides, and kUnknown tells callers that
// the file is no archive. A .tgz shares the gzip code, since the extraction itself has to find the
// tar inside.
int codeOfName(const QString& name)
{
    const QString ext = extract::upperExtension(name);
    if (ext == u".ZIP") {
        return code::kZip;
    }
    if (ext == u".7Z") {
        return code::kSevenZip;
    }
    if (ext == u".TAR") {
        return code::kTar;
    }
    if (ext == u".GZ" || ext == u".TGZ") {
        return code::kGzip;
    }
    if (ext == u".BZ2") {
        return code::kBzip2;
    }
    if (ext == u".RAR") {
        return code::kRar;
    }
    if (ext == u".LZH") {
        return code::kLzh;
    }
    return ext == u".CAB" ? code::kCab : code::kUnknown;
}

// Reads members by name as the worker would, without the helper: ".txt" is a document whose text
// is itself, archives by extension; every "HIT" in a text is one detection.
class FakeScanner final : public MemberScanner
{
public:
    explicit FakeScanner(QString extractFolder)
        : m_extractFolder(std::move(extractFolder))
    {}

    FileKindVerdict checkKind(const QString& copy) override
    {
        copies.append(copy);
        const QFileInfo info(copy);
        // These two checks run for each member that gets this far, so a copy outside the
        // extraction folder or a symbolic link fails the test even where the counts come out
        // right.
        EXPECT_TRUE(copy.startsWith(m_extractFolder)) << copy.toStdString();
        EXPECT_TRUE(info.isFile() && !info.isSymLink()) << copy.toStdString();
        FileKindVerdict v;
        v.size = info.size();
        if (extract::upperExtension(info.fileName()) == u".TXT") {
            v.kind = extract::FileKind::Document;
            v.formatCode = code::kText;
        } else if (codeOfName(info.fileName()) != code::kUnknown) {
            v.kind = extract::FileKind::Archive;
            v.formatCode = codeOfName(info.fileName());
        }
        v.processed = v.kind != extract::FileKind::Other;
        return v;
    }

    // checkKind never reports an image, so this only completes the interface.
    FilterStep filterImage(const QString&, const QString&) override { return {}; }

    FilterStep filterDocument(const QString& copy, const QString& text) override
    {
        FilterStep step;
        // QFile::copy refuses to replace an existing file, so a text left over from an earlier
        // member would turn up here as a failed step.
        step.written = QFile::copy(copy, text);
        step.run.outcome = step.written ? FilterOutcome::Written : FilterOutcome::Failed;
        return step;
    }

    MemberTest testText(const QString& text) override
    {
        MemberTest test;
        // Only the bytes of the text count, not the member's name. Two hits give one info line and
        // one hit entry, "HIT\tHIT\t", so the two lists stay the same length.
        test.count = static_cast<int>(test::readAll(text).count("HIT"));
        if (test.count > 0) {
            test.infoLines = {u"9;1;hit;test"_s};
            test.hitLines = {QByteArray("HIT\t").repeated(test.count)};
        }
        return test;
    }

    void showStep(const QString& step) override { steps.append(step); }

    QStringList copies;
    QStringList steps;

private:
    QString m_extractFolder;
};

class ArchiveExtractionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The sample archives go into their own folder beside work/, outside the folder the
        // extraction writes to.
        QDir().mkpath(path(u"in"_s));
        m_trace.setContext({Edition::ServerLinked, path(u"prog/"_s), path(u"common"_s), u"veltrana"_s});
        // Must name the same folder as the one m_scanner is built with below, or checkKind rejects
        // each copy.
        m_settings.extractFolder = path(u"work/Extract/"_s);
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Every file and folder under the temporary folder.
    QStringList tree() const
    {
        QStringList all;
        // Hidden and System make the listing include dot files, FIFOs and broken links, which a
        // plain listing would leave out and so let a leftover pass.
        QDirIterator it(m_dir.path(),
                        QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString entry = it.next();
            // The folders given to the trace log are left out, as log output there may outlive a
            // run.
            if (!entry.contains(u"/prog/"_s) && !entry.contains(u"/common"_s)) {
                all.append(entry);
            }
        }
        // The iterator promises no order, and the two listings are compared as lists.
        all.sort();
        return all;
    }

    // Runs the extraction and checks that it wrote nothing that outlives it.
    ExtractionOutcome extract(const QString& archive, int formatCode)
    {
        // Made before the first listing, so the folder itself is in both and only what the run
        // adds or removes makes a difference.
        QDir().mkpath(m_settings.extractFolder);
        const QStringList before = tree();
        ArchiveExtraction extraction(m_scanner, m_trace, 2, m_settings, {});
        ExtractionOutcome out = extraction.run(archive, {}, formatCode);
        EXPECT_EQ(tree(), before) << archive.toStdString();
        return out;
    }

    // Has to stay the first member: m_trace and m_scanner take their paths from it, and members
    // are initialized in the order of declaration.
    QTemporaryDir m_dir;
    TraceLog m_trace{m_dir.filePath(u"fallback"_s)};
    ExtractionSettings m_settings;
    FakeScanner m_scanner{m_dir.filePath(u"work/Extract/"_s)};
};

// A chain of archives, one inside the other; the innermost holds "HIT".
QString nest(const QString& folder, int depth, const Shape& shape, const QString& ext)
{
    QByteArray data = "one HIT here";
    QByteArray name = "secret.txt";
    QString file;
    // Works from the inside out. With depth 3, level3 holds secret.txt, level2 holds level3 and
    // level1, the file returned, holds level2; each level also gets a note.txt without a hit.
    for (int level = depth; level >= 1; --level) {
        file = folder + u"/level%1"_s.arg(level) + ext;
        EXPECT_TRUE(writeArchive(file, shape, {{name, data}, {"note.txt", "plain"}}));
        data = test::readAll(file);
        name = QFileInfo(file).fileName().toUtf8();
    }
    return file;
}

TEST_F(ArchiveExtractionTest, OpensThreeLevelsInEveryWritableFormat)
{
    const struct
    {
        Shape shape;
        QString ext;
        int code;
    } cases[] = {{kZip, u".zip"_s, code::kZip},
                 {kSevenZip, u".7z"_s, code::kSevenZip},
                 {kTar, u".tar"_s, code::kTar},
                 // A compressed tar is one level, as its user sees it.
                 {kTarGz, u".tar.gz"_s, code::kGzip}};

    for (const auto& c : cases) {
        SCOPED_TRACE(c.ext.toStdString());
        const QString three = nest(path(u"in"_s), 3, c.shape, c.ext);
        const ExtractionOutcome out = extract(three, c.code);
        EXPECT_EQ(out.result, 1);
        // Only the innermost secret.txt has a "HIT", so a count of 1 proves that all three levels
        // were opened.
        EXPECT_EQ(out.count, 1);
        EXPECT_EQ(out.shortfalls, QStringList());

        // The fourth level is left shut: no error, but not fully scanned either.
        const QString four = nest(path(u"in"_s), 4, c.shape, c.ext);
        const ExtractionOutcome deep = extract(four, c.code);
        EXPECT_EQ(deep.result, 1);
        // The only hit lies inside level4, which is found but not opened, so the count falls to 0
        // while the result stays 1.
        EXPECT_EQ(deep.count, 0);
        EXPECT_EQ(deep.shortfalls, QStringList{u"archive nested too deep"_s});
    }
}

TEST_F(ArchiveExtractionTest, CompressedTarsAreOneArchiveAndOtherStreamsOneMember)
{
    const QString tarGz = path(u"in/data.tgz"_s);
    ASSERT_TRUE(writeArchive(tarGz, kTarGz, {{"a/HIT.txt", "HIT HIT"}}));
    const QString gz = path(u"in/list.txt.gz"_s);
    // The raw format stores the data without a member name, so the 1_list.txt expected below has
    // to come from the archive's own file name.
    ASSERT_TRUE(writeArchive(gz, {"raw", "gzip"}, {{"list.txt", "HIT"}}));
    const QString bz = path(u"in/list.txt.bz2"_s);
    ASSERT_TRUE(writeArchive(bz, {"raw", "bzip2"}, {{"list.txt", "HIT"}}));
    // The two hits are those in the text; the "HIT" in the member's name adds none.
    EXPECT_EQ(extract(tarGz, code::kGzip).count, 2);
    EXPECT_EQ(extract(gz, code::kGzip).count, 1);
    EXPECT_EQ(extract(bz, code::kBzip2).count, 1);
    // Copies go to L1 for the outermost archive, led by the member's number, and the member's
    // folder "a/" is dropped.
    EXPECT_TRUE(m_scanner.copies.contains(m_settings.extractFolder + u"L1/1_HIT.txt"_s));
    EXPECT_TRUE(m_scanner.copies.contains(m_settings.extractFolder + u"L1/1_list.txt"_s));
    // A stream that is not the named compression is no archive.
    const ExtractionOutcome wrong = extract(bz, code::kGzip);
    EXPECT_EQ(wrong.count, 0);
    EXPECT_EQ(wrong.shortfalls, QStringList{u"archive not opened"_s});
}

TEST_F(ArchiveExtractionTest, HostileMembersNeverLeaveTheLevelFolder)
{
    const QString zip = path(u"in/hostile.zip"_s);
    const QString tar = path(u"in/hostile.tar"_s);
    // The ZIP below takes the first four entries by index, so new ones belong after them.
    const std::vector<Entry> entries = {
        {"../../escaped.txt", "HIT"},
        {"/tmp/absolute-veltrana-test.txt", "HIT"},
        {"dir\\..\\..\\back.txt", "HIT"},
        {"link.txt", AE_IFLNK, "/etc/passwd"},
        {"hard.txt", AE_IFREG, "../../escaped.txt", true},
        {"fifo", AE_IFIFO},
        {"device", AE_IFCHR},
        {"./../.hidden.txt", "HIT"},
        {"sub/", AE_IFDIR},
    };
    ASSERT_TRUE(writeArchive(tar, kTar, entries));
    ASSERT_TRUE(writeArchive(zip, kZip, {entries[0], entries[1], entries[2], entries[3]}));
    const ExtractionOutcome fromTar = extract(tar, code::kTar);
    // Four members carry a text: the two escaping paths, the one with backslashes and the hidden
    // file. The symbolic link, hard link, FIFO and device give the four shortfalls, and the plain
    // folder gives neither.
    EXPECT_EQ(fromTar.count, 4);
    EXPECT_EQ(fromTar.shortfalls.count(u"link or device member not extracted"_s), 4);
    const ExtractionOutcome fromZip = extract(zip, code::kZip);
    EXPECT_EQ(fromZip.count, 3);
    EXPECT_EQ(fromZip.shortfalls, QStringList{u"link or device member not extracted"_s});
    EXPECT_FALSE(QFile::exists(u"/tmp/absolute-veltrana-test.txt"_s));
    for (const QString& copy : m_scanner.copies) {
        // Compares the parent folder exactly, so even a subfolder of L1 would fail.
        EXPECT_EQ(QFileInfo(copy).path() + u'/', m_settings.extractFolder + u"L1/"_s) << copy.toStdString();
    }
}

TEST_F(ArchiveExtractionTest, CapsStopTheWorkWhileItRuns)
{
    // 4 MiB of zeros, which deflate to a few kilobytes.
    const QByteArray zeros(qsizetype{4} << 20, '\0');
    std::vector<Entry> many;
    many.reserve(12);
    for (int i = 0; i < 12; ++i) {
        many.push_back({u"m%1.txt"_s.arg(i).toUtf8(), "HIT"});
    }
    const QString big = path(u"in/big.zip"_s);
    // The hit in big.txt stands behind the zeros, so the 1 MiB member limit loses it and only
    // small.txt counts. That also shows that an oversized member does not end the archive.
    ASSERT_TRUE(writeArchive(big, kZip, {{"big.txt", zeros + "HIT"}, {"small.txt", "HIT"}}));
    const QString manyZip = path(u"in/many.zip"_s);
    ASSERT_TRUE(writeArchive(manyZip, kZip, many));
    // A small bomb: members of zeros that compress to almost nothing.
    const QString bomb = path(u"in/bomb.zip"_s);
    ASSERT_TRUE(writeArchive(bomb, kZip, {{"a.txt", zeros}, {"b.txt", zeros}, {"c.txt", zeros}, {"d.txt", "HIT"}}));
    // Less than 100 KiB on disk unpacks to 12 MiB, so the limit has to act on the unpacked bytes.
    ASSERT_LT(QFileInfo(bomb).size(), 100 * 1024);

    // With 6 MiB in total, the bomb's a.txt fits with its 4 MiB and b.txt goes over. The work
    // stops there, so the hit in d.txt is not reached and the count is 0. The second archive has
    // 12 members and a limit of 5, hence 5 hits.
    const struct
    {
        QString archive;
        qint64 memberBytes;
        qint64 totalBytes;
        int members;
        int count;
        QStringList shortfalls;
    } cases[] = {
        {big, 1LL << 20, 400LL << 20, 10000, 1, {u"archive member over the size limit"_s}},
        {manyZip, 51200000, 400LL << 20, 5, 5, {u"archive over the member limit"_s}},
        {bomb, 51200000, 6LL << 20, 10000, 0, {u"archive over the unpacked size limit"_s}},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive.toStdString());
        // The settings carry over from one case to the next, so each case sets all three limits.
        m_settings.memberBytes = c.memberBytes;
        m_settings.limits.totalBytes = c.totalBytes;
        m_settings.limits.members = c.members;
        const ExtractionOutcome out = extract(c.archive, code::kZip);
        EXPECT_EQ(out.count, c.count);
        EXPECT_EQ(out.shortfalls, c.shortfalls);
    }
}

TEST_F(ArchiveExtractionTest, KoreanNamesFromKoreanWindowsAreDecoded)
{
    // Libarchive converts member names through the C locale's character set, and the plain "C"
    // locale has no Korean, so the CP949 name could not be written.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    // The syllable 똠 is in CP949 but not in the smaller KS X 1001 set, so a decoder limited to
    // plain EUC-KR would fail here.
    const QString name = u"고객 명단 똠.txt"_s;
    const QString legacy = path(u"in/legacy.zip"_s);
    ASSERT_TRUE(writeArchive(legacy, {"zip", nullptr, "zip:hdrcharset=CP949"}, {{name.toUtf8(), "HIT"}}));
    // The name is stored as CP949 bytes, as an archiver on Korean Windows writes it.
    ASSERT_TRUE(test::readAll(legacy).contains(ansi::fromUnicode(name)));
    const QString modern = path(u"in/modern.zip"_s);
    ASSERT_TRUE(writeArchive(modern, kZip, {{name.toUtf8(), "HIT"}}));
    for (const QString& archive : {legacy, modern}) {
        m_scanner.copies.clear();
        EXPECT_EQ(extract(archive, code::kZip).count, 1);
        // Both archives must give the same readable name, whichever encoding they store it in.
        EXPECT_EQ(m_scanner.copies, QStringList{m_settings.extractFolder + u"L1/1_"_s + name});
    }
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    EXPECT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
}

TEST_F(ArchiveExtractionTest, BrokenOrSkippedArchivesAreNeverClean)
{
    const QString zip = path(u"in/whole.zip"_s);
    ASSERT_TRUE(writeArchive(zip, kZip, {{"a.txt", QByteArray(100000, 'x') + "HIT"}}));
    const QByteArray bytes = test::readAll(zip);
    const QString truncated = path(u"in/truncated.zip"_s);
    QFile out(truncated);
    // Half the file loses the ZIP's end record and central directory, which are written last.
    ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(bytes.left(bytes.size() / 2)) > 0);
    out.close();
    const QString flash = path(u"in/movie.fla"_s);
    ASSERT_TRUE(QFile::copy(zip, flash));

    const ExtractionOutcome cut = extract(truncated, code::kZip);
    EXPECT_EQ(cut.count, 0);
    EXPECT_FALSE(cut.shortfalls.isEmpty());
    // The archive is intact, but the format code passed in decides, and PDF is not one the
    // extraction opens.
    const ExtractionOutcome unknown = extract(zip, code::kPdf);
    EXPECT_EQ(unknown.result, 0);
    EXPECT_EQ(unknown.shortfalls, QStringList{u"archive format not supported"_s});
    // ".fla" is never opened, on purpose.
    EXPECT_EQ(extract(flash, code::kZip).result, 0);
    // Holds for all three runs: even the truncated archive's a.txt must not reach the scanner in
    // part.
    EXPECT_EQ(m_scanner.copies, QStringList());
}

TEST_F(ArchiveExtractionTest, ProgressNamesEachMemberOfTheArchive)
{
    const QString zip = path(u"in/two.zip"_s);
    ASSERT_TRUE(writeArchive(zip, kZip, {{"a.txt", "HIT"}, {"b.bin", "x"}}));
    extract(zip, code::kZip);
    // a.txt goes through the kind check, the filter and the pattern test. b.bin is neither
    // document nor archive, so it stops after its kind check but still counts in the total of 2.
    EXPECT_EQ(m_scanner.steps,
              (QStringList{u"(1/2)대상확인"_s, u"(1/2)문서필터링"_s, u"(1/2)패턴확인"_s, u"(2/2)대상확인"_s}));
}

// Members named m1.txt .. m<n>.txt, each deflated and ending in one "HIT".
std::vector<Entry> hitMembers(int n)
{
    std::vector<Entry> entries;
    for (int i = 1; i <= n; ++i) {
        // 4,803 bytes of repeated text, so each member is worth compressing and has a deflate
        // stream to damage.
        entries.push_back({u"m%1.txt"_s.arg(i).toUtf8(), QByteArray("member text ").repeated(400) + "HIT"});
    }
    return entries;
}

// The "(i/n)대상확인" steps of the members that reached the kind check.
QStringList checkedSteps(const QStringList& steps)
{
    QStringList checked;
    for (const QString& step : steps) {
        if (step.endsWith(u"대상확인"_s)) {
            checked.append(step);
        }
    }
    return checked;
}

TEST_F(ArchiveExtractionTest, MembersAfterADamagedOneAreStillRead)
{
    // Taken from the status itself, so the expected text follows its wording.
    const QString damagedMember = statusReason(WriteStatus::Damaged);
    const QString damagedArchive = u"damaged archive"_s;

    const struct
    {
        const char* what;
        int members;
        int reopenings;
        std::vector<int> damaged;  // from 0
        std::vector<int> read;     // member numbers that reach the scanner
        QStringList shortfalls;
    } cases[] = {
        {"middle", 3, 16, {1}, {1, 3}, {damagedMember}},
        {"first", 3, 16, {0}, {2, 3}, {damagedMember}},
        {"last", 3, 16, {2}, {1, 2}, {damagedMember}},
        {"two apart", 5, 16, {1, 3}, {1, 3, 5}, {damagedMember, damagedMember}},
        {"two in a row", 5, 16, {1, 2}, {1, 4, 5}, {damagedMember, damagedMember}},
        // The re-opening cap ends the archive as a damaged one.
        {"cap reached", 5, 1, {1, 3}, {1, 3}, {damagedMember, damagedMember, damagedArchive}},
        {"no re-opening", 3, 0, {1}, {1}, {damagedMember, damagedArchive}},
    };

    // In "middle", index 1 is m2.txt: m1 and m3 are read and one shortfall stands for m2. In "cap
    // reached", the single re-opening is spent after m2, so m3 is still read, but the damage in m4
    // ends the archive and m5 is lost without a line of its own.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString zip = path(u"in/damaged-%1.zip"_s.arg(QString::fromLatin1(c.what).replace(u' ', u'-')));
        ASSERT_TRUE(writeArchive(zip, kZip, hitMembers(c.members)));
        for (const int member : c.damaged) {
            // The damage keeps the file's size and headers, so the members behind it can still be
            // found at their offsets.
            ASSERT_TRUE(test::damageZipMember(zip, member));
        }
        m_settings.limits.reopenings = c.reopenings;
        m_scanner.copies.clear();
        m_scanner.steps.clear();
        const ExtractionOutcome out = extract(zip, code::kZip);

        QStringList copies;
        QStringList steps;
        for (const int i : c.read) {
            // A single arg() fills both %1, so 3 gives L1/3_m3.txt: the prefix is the member's
            // place in the archive, not a count of those read.
            copies.append(m_settings.extractFolder + u"L1/%1_m%1.txt"_s.arg(i));
            steps.append(u"(%1/%2)대상확인"_s.arg(i).arg(c.members));
        }
        EXPECT_EQ(out.result, 1);
        EXPECT_EQ(out.count, static_cast<int>(c.read.size()));
        EXPECT_EQ(out.shortfalls, c.shortfalls);
        // Each member once, under its own number, with the archive's member count.
        EXPECT_EQ(m_scanner.copies, copies);
        EXPECT_EQ(checkedSteps(m_scanner.steps), steps);
    }
}

TEST_F(ArchiveExtractionTest, NestedArchiveGoesOnAfterItsDamagedMember)
{
    const QString inner = path(u"in/inner.zip"_s);
    ASSERT_TRUE(writeArchive(inner, kZip, hitMembers(3)));
    ASSERT_TRUE(test::damageZipMember(inner, 1));
    const QString outer = path(u"in/outer.zip"_s);
    ASSERT_TRUE(writeArchive(outer, kZip, {{"inner.zip", test::readAll(inner)}, {"after.txt", "HIT"}}));

    const ExtractionOutcome out = extract(outer, code::kZip);
    // m1 and m3 of the inner archive and after.txt; the damaged m2 costs only its own hit.
    EXPECT_EQ(out.count, 3);
    EXPECT_EQ(out.shortfalls, QStringList{statusReason(WriteStatus::Damaged)});
    // The order is depth first: the inner archive is copied to L1, its members to L2, and only
    // then does the outer one go on. Numbers start again in each archive.
    EXPECT_EQ(m_scanner.copies,
              (QStringList{m_settings.extractFolder + u"L1/1_inner.zip"_s,
                           m_settings.extractFolder + u"L2/1_m1.txt"_s,
                           m_settings.extractFolder + u"L2/3_m3.txt"_s,
                           m_settings.extractFolder + u"L1/2_after.txt"_s}));
}

// In a solid 7z every member after the damage shares its block: one fresh reader, then the
// archive ends instead of re-opening once per member.
TEST_F(ArchiveExtractionTest, SolidBlockEndsAfterOneReopening)
{
    std::vector<Entry> entries;
    // A fixed seed gives the same words on each run, and their mixed order keeps the packed data
    // large enough for 64 damaged bytes to fall well inside it.
    quint32 seed = 12345;
    for (int i = 1; i <= 5; ++i) {
        QByteArray text;
        for (int word = 0; word < 20000; ++word) {
            seed = seed * 1103515245U + 12345U;
            text += QByteArrayList{"alpha ", "beta ", "gamma ", "delta ", "eps "}.at((seed >> 16) % 5);
        }
        entries.push_back({u"m%1.txt"_s.arg(i).toUtf8(), text + "HIT"});
    }
    const QString solid = path(u"in/solid.7z"_s);
    ASSERT_TRUE(writeArchive(solid, kSevenZip, entries));
    const qsizetype size = QFileInfo(solid).size();
    // A 7z file starts with a 32-byte header. The offset is the middle of what follows it: for
    // 100,032 bytes, 32 + 50,000.
    ASSERT_TRUE(test::damageBytes(solid, 32 + (size - 32) / 2, 64));

    const ExtractionOutcome out = extract(solid, code::kSevenZip);
    const QString damaged = statusReason(WriteStatus::Damaged);
    // The first line is the member hit by the damage, the second the next one, which fails again
    // in the fresh reader because its block must be unpacked from the start. The third ends the
    // archive.
    EXPECT_EQ(out.shortfalls, (QStringList{damaged, damaged, u"damaged archive"_s}));
    // The members before the damage were read, in order, each once.
    ASSERT_GE(out.count, 1);
    // Which member the middle of the packed data belongs to depends on the compressor, so a range
    // is accepted.
    ASSERT_LE(out.count, 3);
    QStringList before;
    for (int i = 1; i <= out.count; ++i) {
        before.append(m_settings.extractFolder + u"L1/%1_m%1.txt"_s.arg(i));
    }
    EXPECT_EQ(m_scanner.copies, before);
}

TEST_F(ArchiveExtractionTest, DamagedStreamEndsWithoutReopening)
{
    const QString head = path(u"in/head.txt.gz"_s);
    ASSERT_TRUE(writeArchive(head, {"raw", "gzip"}, {{"head.txt", QByteArray("member text ").repeated(400) + "HIT"}}));
    // Spoils the very start of the stream, so nothing can be inflated and the opening itself
    // fails.
    ASSERT_TRUE(test::damageGzip(head));
    // Large enough that the cut falls after the first block libarchive inflates on opening.
    const QString cut = path(u"in/cut.txt.gz"_s);
    ASSERT_TRUE(writeArchive(cut, {"raw", "gzip"}, {{"cut.txt", QByteArray("member text ").repeated(200000) + "HIT"}}));
    const QByteArray bytes = test::readAll(cut);
    QFile file(cut);
    // The stream opens and inflates normally until the data runs out, so the failure comes while
    // the member is being written.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes.left(bytes.size() / 2)) > 0);
    file.close();

    const struct
    {
        QString archive;
        QStringList shortfalls;
    } cases[] = {
        {head, {u"archive not opened"_s}},
        {cut, {statusReason(WriteStatus::Damaged), u"damaged archive"_s}},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive.toStdString());
        const ExtractionOutcome out = extract(c.archive, code::kGzip);
        // The hit is the last word of both texts, and the empty copies list below shows that the
        // part of cut.txt already unpacked is not handed on.
        EXPECT_EQ(out.count, 0);
        EXPECT_EQ(out.shortfalls, c.shortfalls);
    }
    EXPECT_EQ(m_scanner.copies, QStringList());
}

TEST(ArchiveResume, OnlyFormatsWithMembersOfKnownExtent)
{
    for (const int formatCode : {code::kZip, code::kSevenZip, code::kCab, code::kLzh}) {
        EXPECT_TRUE(ArchiveReader::resumable(formatCode)) << formatCode;
    }
    // These end at the first damage, as the gzip case above shows in a full run; the PDF code
    // covers a format that is no archive.
    for (const int formatCode : {code::kGzip, code::kBzip2, code::kTar, code::kRar, code::kPdf}) {
        EXPECT_FALSE(ArchiveReader::resumable(formatCode)) << formatCode;
    }
}

// Every sample of the libarchive project ends in a result or a clean refusal, and leaves nothing.
TEST_F(ArchiveExtractionTest, LibarchiveSamplesEndCleanly)
{
    const QDir samples(QStringLiteral(VLT_SHARED_FIXTURES "/archives-libarchive"));
    // Missing samples fail the test instead of letting it pass with nothing checked.
    ASSERT_TRUE(samples.exists()) << "the shared fixtures belong beside the clone: " << samples.path().toStdString();
    int opened = 0;
    for (const QFileInfo& sample : samples.entryInfoList(QDir::Files, QDir::Name)) {
        const int formatCode = codeOfName(sample.fileName());
        if (formatCode == code::kUnknown) {
            continue;
        }
        SCOPED_TRACE(sample.fileName().toStdString());
        const ExtractionOutcome out = extract(sample.filePath(), formatCode);
        // An opened archive adds its result of 1, and the lower bound at the end catches a build
        // that refuses nearly everything without an error.
        opened += out.result;
        EXPECT_FALSE(out.cancelled);
    }
    EXPECT_GT(opened, 250);
}

TEST(ArchiveResultMerge, KeepsOnePatternLineWithTheLastMembersStrings)
{
    // The two lists run in parallel. The first pattern line appears at 0, 2 and 3: its place stays
    // that of the first, while its strings are those of index 3, "a\tb\td\t".
    QStringList info = {u"1;1012;주민;개인"_s, u"6;6011;카드;금융"_s, u"1;1012;주민;개인"_s, u"1;1012;주민;개인"_s};
    QList<QByteArray> hits = {"a\t", "c\t", "a\tb\t", "a\tb\td\t"};
    mergeArchiveResults(info, hits);
    EXPECT_EQ(info, (QStringList{u"1;1012;주민;개인"_s, u"6;6011;카드;금융"_s}));
    EXPECT_EQ(hits, (QList<QByteArray>{"a\tb\td\t", "c\t"}));
}

TEST(SafeMemberName, KeepsTheExtensionAndDropsEverythingElse)
{
    // The control character in "a\x01" ends its literal early because a hex escape would otherwise
    // take the following "b" as another digit.
    const struct
    {
        QString path;
        QString name;
    } cases[] = {
        {u"../../etc/passwd"_s, u"3_passwd"_s},
        {u"C:\\Users\\x\\보고서.hwp"_s, u"3_보고서.hwp"_s},
        {u".bashrc"_s, u"3_bashrc"_s},
        {QStringView(u"a\x01"
                     u"b:c?.txt")
             .toString(),
         u"3_a_b_c_.txt"_s},
        {u".."_s, u"3_member"_s},
        {QString(200, u'가') + u".docx"_s, u"3_"_s + QString(37, u'가') + u".docx"_s},
    };

    for (const auto& c : cases) {
        EXPECT_EQ(safeMemberName(c.path, 3), c.name) << c.path.toStdString();
        // 가 takes three bytes in UTF-8, so the long name has 2 + 37 * 3 + 5 = 118 bytes; a 38th
        // syllable would make 121.
        EXPECT_LE(safeMemberName(c.path, 3).toUtf8().size(), 120);
    }
}

}  // namespace
}  // namespace vlt::client::archive
