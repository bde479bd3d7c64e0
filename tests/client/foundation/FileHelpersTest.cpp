/*
 * Runs the file helpers against a real file system, with a new temporary folder for each test. The
 * fixture turns relative names into paths below that folder, creates files together with their
 * parent folders, and lists what is there, so a deletion can be judged by the tree that remains.
 * Several tests walk a table of cases, and where cases share a file or folder, it is rebuilt or
 * its earlier state is read first. One test points HOME into the temporary folder and must put it
 * back before it ends.
 */
#include "vlt/client/foundation/FileHelpers.h"

#include <cstdlib>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;
using namespace vlt::client;

class FileHelpersTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with paths
    // built on an invalid folder.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString path(const QString& relative) const { return m_dir.path() + u'/' + relative; }

    // A failed ASSERT returns from this helper but not from the calling test, which goes on with
    // the failure recorded. The file is closed when the function ends, so callers see its full
    // size.
    void touch(const QString& relative, const QByteArray& content = "x") const
    {
        const QString full = path(relative);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(full).path()));
        QFile file(full);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // Every entry under `relative`, folders with a trailing "/".
    QSet<QString> entries(const QString& relative = {}) const
    {
        QSet<QString> out;
        const QString root = path(relative);
        // Hidden and System are needed to list dot files and dangling links, which Qt leaves out
        // by default. Without FollowSymlinks the iterator reports a link but does not descend into
        // its target.
        QDirIterator it(
            root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString entry = it.next();
            const QFileInfo info = it.fileInfo();
            // isDir() follows links, so the isSymLink() test keeps a link to a folder from looking
            // like a real folder: "sub" becomes "sub/", while a link "linked" stays "linked".
            out.insert(QDir(root).relativeFilePath(entry) + (info.isDir() && !info.isSymLink() ? u"/"_s : QString()));
        }
        return out;
    }

    QTemporaryDir m_dir;
};

TEST_F(FileHelpersTest, MakeNumberedNameCountsOnTheOriginalBaseName)
{
    struct Case
    {
        QStringList existing;
        QString input;
        QString expected;
    };

    // The number goes before the last dot of the file name, and the lowest free number wins: with
    // N.ext and N(2).ext present the answer is N(1).ext. A leading dot, as in .profile, starts no
    // extension, and the dot in the folder name v1.2 does not count.
    const Case cases[] = {
        {{}, u"N.ext"_s, u"N.ext"_s},
        {{u"N.ext"_s}, u"N.ext"_s, u"N(1).ext"_s},
        {{u"N.ext"_s, u"N(1).ext"_s}, u"N.ext"_s, u"N(2).ext"_s},
        {{u"N.ext"_s, u"N(2).ext"_s}, u"N.ext"_s, u"N(1).ext"_s},
        {{u"a.tar.gz"_s}, u"a.tar.gz"_s, u"a.tar(1).gz"_s},
        {{u"README"_s}, u"README"_s, u"README(1)"_s},
        {{u".profile"_s}, u".profile"_s, u".profile(1)"_s},
        {{u"v1.2/file"_s}, u"v1.2/file"_s, u"v1.2/file(1)"_s},
        {{u"보고서.hwp"_s, u"보고서(1).hwp"_s}, u"보고서.hwp"_s, u"보고서(2).hwp"_s},
    };
    for (const Case& c : cases) {
        // Each case needs its own folder. Otherwise N(1).ext from the third case would still be
        // there in the fourth, which expects that very name to be free.
        QTemporaryDir dir;
        const QString root = dir.path() + u'/';
        for (const QString& name : c.existing) {
            QDir().mkpath(QFileInfo(root + name).path());
            QFile(root + name).open(QIODevice::WriteOnly);
        }
        EXPECT_EQ(MakeNumberedName(root + c.input), root + c.expected) << c.input.toStdString();
    }

    // A dangling link takes its name too: writing there would follow it.
    ASSERT_TRUE(QFile::link(path(u"nowhere"_s), path(u"link.txt"_s)));
    // The target does not exist, so a check that follows the link would report link.txt as free.
    EXPECT_EQ(MakeNumberedName(path(u"link.txt"_s)), path(u"link(1).txt"_s));
}

TEST_F(FileHelpersTest, DeleteFilesInFolderMatchesTheLastExtensionAndKeepsFolders)
{
    const QStringList files = {u"a.txt"_s,
                               u"B.TXT"_s,
                               u"c.txt2"_s,
                               u"d.txtx"_s,
                               u"e.doc"_s,
                               u"noext"_s,
                               u"sub/f.txt"_s,
                               u"sub/g.doc"_s,
                               u"sub/deep/h.Txt"_s};

    struct Case
    {
        QString mask;
        bool recurse;
        QSet<QString> remaining;
    };

    // Folders stay in each case, even when recursion with "*" has emptied them.
    const QSet<QString> folders = {u"sub/"_s, u"sub/deep/"_s};
    // The mask ignores letter case but must match the whole extension: "*.TXT" takes a.txt and
    // B.TXT and leaves c.txt2 and d.txtx. "*" also takes noext, which has no extension at all.
    // Without recursion the files under sub are untouched.
    const Case cases[] = {
        {u"*.TXT"_s,
         false,
         folders
             + QSet<QString>{u"c.txt2"_s,
                             u"d.txtx"_s,
                             u"e.doc"_s,
                             u"noext"_s,
                             u"sub/f.txt"_s,
                             u"sub/g.doc"_s,
                             u"sub/deep/h.Txt"_s}},
        {u"*.TXT"_s, true, folders + QSet<QString>{u"c.txt2"_s, u"d.txtx"_s, u"e.doc"_s, u"noext"_s, u"sub/g.doc"_s}},
        {u"*"_s, false, folders + QSet<QString>{u"sub/f.txt"_s, u"sub/g.doc"_s, u"sub/deep/h.Txt"_s}},
        {u"*"_s, true, folders},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask.toStdString() + (c.recurse ? " recursive" : ""));
        // removeRecursively() also returns true for a folder that does not exist, so the first
        // case passes here. Later cases start without the leftovers of the one before.
        ASSERT_TRUE(QDir(path(u"t"_s)).removeRecursively());
        for (const QString& file : files) {
            touch(u"t/"_s + file);
        }
        DeleteFilesInFolder(path(u"t"_s), c.mask, c.recurse);
        EXPECT_EQ(entries(u"t"_s), c.remaining);
    }
}

TEST_F(FileHelpersTest, DeleteFilesInFolderRemovesLinksNotWhatTheyPointTo)
{
    touch(u"outside/keep.txt"_s);
    touch(u"t/a.txt"_s);
    // A recursive delete that walked through this link would reach outside/keep.txt.
    ASSERT_TRUE(QFile::link(path(u"outside"_s), path(u"t/linked"_s)));

    DeleteFilesInFolder(path(u"t"_s), u"*"_s, true);

    // entries() would show a surviving link as "linked", so an empty set proves that the link
    // itself went along with a.txt.
    EXPECT_TRUE(entries(u"t"_s).isEmpty());
    EXPECT_TRUE(QFile::exists(path(u"outside/keep.txt"_s)));
}

TEST_F(FileHelpersTest, DeleteFolderTree)
{
    // Deeper than any 254-character limit.
    QString deep = u"tree/"_s;
    // Each round adds 18 characters to the first 5, so the loop stops after 34 rounds at 617. The
    // length is in the whole path; each single folder name has 17 characters and stays within file
    // system limits.
    while (deep.size() < 600) {
        deep += u"level-folder-name/"_s;
    }
    touch(deep + u"file.txt"_s);
    touch(u"tree/top.txt"_s);
    EXPECT_TRUE(DeleteFolderTree(path(u"tree/"_s)));
    EXPECT_FALSE(QFileInfo::exists(path(u"tree"_s)));

    // A missing folder counts as a failure, not as already deleted. A plain file is refused and
    // must survive.
    EXPECT_FALSE(DeleteFolderTree(path(u"missing"_s)));
    touch(u"plain.txt"_s);
    EXPECT_FALSE(DeleteFolderTree(path(u"plain.txt"_s)));
    EXPECT_TRUE(QFile::exists(path(u"plain.txt"_s)));

    touch(u"target/keep.txt"_s);
    ASSERT_TRUE(QFile::link(path(u"target"_s), path(u"link"_s)));
    // With the trailing slash the system resolves the path to the target folder. The helper has to
    // remove the link alone and leave target/keep.txt.
    EXPECT_TRUE(DeleteFolderTree(path(u"link/"_s)));
    // isSymLink() looks at the link itself, whereas exists() would look at what it points to.
    EXPECT_FALSE(QFileInfo(path(u"link"_s)).isSymLink());
    EXPECT_TRUE(QFile::exists(path(u"target/keep.txt"_s)));
}

TEST_F(FileHelpersTest, DeleteFolderTreeRefusesEmptyPathsAndTheHomeFolder)
{
    touch(u"home/keep.txt"_s);
    const QByteArray savedHome = qgetenv("HOME");
    // From here on the home folder is one inside the temporary folder, so a helper that failed to
    // refuse could destroy nothing but test data.
    qputenv("HOME", QFile::encodeName(path(u"home"_s)));
    // The same folder is spelled in three ways, because a plain text comparison with HOME would
    // miss the trailing slash and the "/.". The checks use EXPECT: a fatal failure would return
    // before HOME is restored.
    for (const QString& refused : {QString(), u"  "_s, path(u"home"_s), path(u"home/"_s), path(u"home/."_s)}) {
        EXPECT_FALSE(DeleteFolderTree(refused)) << refused.toStdString();
    }
    qputenv("HOME", savedHome);
    EXPECT_TRUE(QFile::exists(path(u"home/keep.txt"_s)));
}

TEST_F(FileHelpersTest, GetFileSizeOfTreatsEmptyAsMissingAndKeepsTheLow32Bits)
{
    touch(u"empty"_s, {});
    touch(u"five"_s, "12345");
    QDir().mkpath(path(u"folder"_s));
    {
        // The block closes the file before its size is asked for.
        QFile big(path(u"big"_s));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // The size is 4294967303 bytes, one more than 32 bits can count plus 6. Keeping the low 32
        // bits leaves 7.
        ASSERT_TRUE(big.resize((qint64(1) << 32) + 7));  // sparse: takes no space
    }

    struct Case
    {
        QString name;
        qint64 expected;
    };

    // An empty file gives -1 just like a missing one or a folder, so a caller cannot tell these
    // three apart by the result.
    const Case cases[] = {
        {u"missing"_s, -1},
        {u"empty"_s, -1},
        {u"folder"_s, -1},
        {u"five"_s, 5},
        {u"big"_s, 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetFileSizeOf(path(c.name)), c.expected) << c.name.toStdString();
    }
}

TEST_F(FileHelpersTest, FileDatesUseDosResolution)
{
    touch(u"f.txt"_s);

    struct Case
    {
        QDateTime stored;
        QDateTime expected;
    };

    const QDate day(2024, 3, 1);
    // DOS times count seconds in steps of two and start in 1980. Odd seconds and fractions are
    // cut, not rounded: 7.900 becomes 6, and 23:59:59.999 becomes 23:59:58 instead of moving to
    // the next day.
    const Case cases[] = {
        {QDateTime(day, QTime(9, 5, 7, 900)), QDateTime(day, QTime(9, 5, 6))},
        {QDateTime(day, QTime(9, 5, 8, 0)), QDateTime(day, QTime(9, 5, 8))},
        {QDateTime(day, QTime(23, 59, 59, 999)), QDateTime(day, QTime(23, 59, 58))},
        {QDateTime(QDate(1979, 12, 31), QTime(12, 0)), QDateTime()},  // before DOS time
    };
    for (const Case& c : cases) {
        QFile file(path(u"f.txt"_s));
        // setFileTime() works only on an open file, and ReadWrite opens it without truncating.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(c.stored, QFileDevice::FileModificationTime));
        file.close();
        EXPECT_EQ(GetFileModifyDate(path(u"f.txt"_s)), c.expected) << c.stored.toString().toStdString();
    }
    EXPECT_FALSE(GetFileModifyDate(path(u"missing"_s)).isValid());
}

TEST_F(FileHelpersTest, SetFileModifyDateReadsLocaleAndIsoTexts)
{
    touch(u"f.txt"_s);
    // The seconds are zero because a short format may leave them out, and zero is even, so the DOS
    // step does not change it.
    const QDateTime nineOFive(QDate(2024, 3, 1), QTime(9, 5));

    struct Case
    {
        QString text;
        QLocale locale;
        QDateTime expected;  // invalid: refused
    };

    const QLocale korean(QLocale::Korean, QLocale::SouthKorea);
    const QLocale american(QLocale::English, QLocale::UnitedStates);
    // The first three texts are made by the same locale that reads them, so they follow the locale
    // data of the Qt in use. In the fourth, 오후 (afternoon) turns 1 o'clock into 13, and 3 seconds
    // become 2. ISO texts are read under either locale, and 1975 is refused although it parses, as
    // it lies before 1980.
    const Case cases[] = {
        {korean.toString(nineOFive, QLocale::ShortFormat), korean, nineOFive},  // two-digit year
        {american.toString(nineOFive, QLocale::ShortFormat), american, nineOFive},
        {QLocale::c().toString(nineOFive, QLocale::ShortFormat), QLocale::c(), nineOFive},
        {u"24. 3. 1. 오후 1시 2분 3초"_s, korean, QDateTime(QDate(2024, 3, 1), QTime(13, 2, 2))},
        {u"2024-03-01T09:05:07.950"_s, american, QDateTime(QDate(2024, 3, 1), QTime(9, 5, 6))},
        {u"2024-03-01T09:05:09"_s, korean, QDateTime(QDate(2024, 3, 1), QTime(9, 5, 8))},
        {u"1975-01-01T00:00:00"_s, korean, QDateTime()},
        {u"not a date"_s, korean, QDateTime()},
        {QString(), korean, QDateTime()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // The rows share one file, so a refused text must leave the date set by the row before it.
        const QDateTime before = GetFileModifyDate(path(u"f.txt"_s));
        EXPECT_EQ(SetFileModifyDate(path(u"f.txt"_s), c.text, c.locale), c.expected.isValid() ? 1 : 0);
        EXPECT_EQ(GetFileModifyDate(path(u"f.txt"_s)), c.expected.isValid() ? c.expected : before);
        if (c.expected.isValid()) {
            // The access time is set together with the modification time.
            EXPECT_EQ(QFileInfo(path(u"f.txt"_s)).lastRead(), c.expected);
        }
    }
    EXPECT_EQ(SetFileModifyDate(path(u"missing"_s), u"2024-03-01T09:05:00"_s), 0);
}

}  // namespace
