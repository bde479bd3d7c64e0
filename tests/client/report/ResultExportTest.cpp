/*
 * Checks the tab-separated result sheet that SaveResultToXls writes from a loaded result list,
 * byte for byte against fixture files. The path comes from resultExportPath, the text from
 * resultExportText, and the title from the list's date through scanTitle. A request with file ids
 * changes both the file name and the rows, and leaves lines in the trace log that the tests read
 * back.
 */
#include "vlt/client/report/ResultExport.h"

#include <array>

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "vlt/client/results/ResultListDocument.h"
#include "vlt/core/TraceLog.h"

using namespace Qt::StringLiterals;
using vlt::client::ResultExportInput;
using vlt::client::ResultListDocument;
using vlt::client::WyvexRequestFiles;

namespace {

QString fixtures()
{
    return QStringLiteral(VLT_REPORT_FIXTURES);
}

// An unreadable file is recorded as a failure as well as returning empty bytes; otherwise two
// missing files would compare as equal.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    return file.readAll();
}

class ResultExportTest : public ::testing::Test
{
protected:
    // The Report folder is not made here; tests that expect a sheet make it themselves before
    // exporting.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(m_dir.path() + u"/trace"_s));
        ASSERT_TRUE(m_list.load(fixtures() + u"/result-list.xml"_s)) << "fixture missing";
    }

    // The report folder ends in a slash here, while other tests pass it without one; both forms
    // must work.
    ResultExportInput input()
    {
        return {.list = m_list,
                .categoryHits = {4, 0, 6},
                .totalCountLabel = u"120"_s,
                .userId = u"user01"_s,
                .companyId = u"CO100"_s,
                .departmentCode = u"D7"_s,
                .reportFolder = m_dir.path() + u"/Report/"_s,
                .wyvexRequest = std::nullopt};
    }

    // Every trace line written.
    QString traces() const
    {
        QString all;
        // Files are found at any depth and in no fixed order, so callers should search the result
        // for single lines and not rely on the sequence of files.
        QDirIterator it(m_dir.path() + u"/trace"_s, {u"*"_s}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            all += QString::fromUtf8(readAll(it.next()));
        }
        return all;
    }

    QTemporaryDir m_dir;
    ResultListDocument m_list;
    // Members are initialised in the order of declaration, so m_dir must stay above m_trace, whose
    // path is built from it.
    vlt::TraceLog m_trace{m_dir.path() + u"/trace/"_s};
};

// The 14 digits split into 4, 2, 2, 2, 2 and 2, and leading zeros are kept: 090507 becomes 09, 05
// and 07.
TEST(ScanTitle, SpellsEachPartOfTheDate)
{
    EXPECT_EQ(vlt::client::scanTitle(u"20261216090507"_s), u"2026년 12월 16일 - 09시 05분 07초"_s);
}

TEST_F(ResultExportTest, WritesTheExactBytesInCp949)
{
    ASSERT_TRUE(QDir().mkpath(m_dir.path() + u"/Report"_s));
    const QString path = vlt::client::SaveResultToXls(input(), m_trace);
    EXPECT_EQ(path, m_dir.path() + u"/Report/VLT-2026년 12월 16일 - 09시 05분 07초.xls"_s);
    const QByteArray written = readAll(path);
    EXPECT_EQ(written, readAll(fixtures() + u"/expected-export.xls"_s));
    // "미처리" starts with the CP949 pair B9 CC; the text carries no UTF-8 and no NUL.
    EXPECT_TRUE(written.contains(QByteArray("\t\xB9\xCC\xC3\xB3\xB8\xAE\t")));
    // EB AF B8 is the UTF-8 form of the first letter of "미처리". A NUL byte would appear if UTF-16
    // units were written.
    EXPECT_FALSE(written.contains(QByteArray("\xEB\xAF\xB8")));
    EXPECT_FALSE(written.contains('\0'));
}

TEST_F(ResultExportTest, OverwritesAnExportOfTheSameName)
{
    ASSERT_TRUE(QDir().mkpath(m_dir.path() + u"/Report"_s));
    // The path is computed separately from the title, so the old file sits exactly where the
    // export will go.
    const QString path =
        vlt::client::resultExportPath(input().reportFolder, u"2026년 12월 16일 - 09시 05분 07초"_s, false);
    {
        // The inner scope closes the old file, and so flushes it, before the export opens the same
        // path. Any of its bytes left behind the new text would break the comparison below.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        ASSERT_GT(old.write(QByteArray(4096, 'x')), 0);
    }
    EXPECT_EQ(vlt::client::SaveResultToXls(input(), m_trace), path);
    EXPECT_EQ(readAll(path), readAll(fixtures() + u"/expected-export.xls"_s));
}

TEST_F(ResultExportTest, WyvexRequestGivesFileIdsByPathInAnyLetterCase)
{
    ASSERT_TRUE(QDir().mkpath(m_dir.path() + u"/Report"_s));
    ResultExportInput wyvex = input();
    // Ids and paths pair up by index: W-77 belongs to the second path, which differs from the
    // record's /home/user/Pictures/scan.JPG only in letter case.
    wyvex.wyvexRequest = WyvexRequestFiles{
        .fileIds = {u"W-79"_s, u"W-77"_s, u"W-78"_s},
        .filePaths = {u"/home/user/other.doc"_s, u"/HOME/USER/PICTURES/SCAN.jpg"_s, u"/home/user/data/old.zip"_s}};
    const QString path = vlt::client::SaveResultToXls(wyvex, m_trace);
    EXPECT_EQ(path, m_dir.path() + u"/Report/VLT-2026년 12월 16일 - 09시 05분 07초(EXT).xls"_s);
    EXPECT_EQ(readAll(path), readAll(fixtures() + u"/expected-export-wyvex.xls"_s));
    const QString trace = traces();
    // The trace gives the path as the result list spells it, not as the request does.
    EXPECT_TRUE(trace.contains(u"Find=W-77 - /home/user/Pictures/scan.JPG"_s)) << trace.toStdString();
    EXPECT_TRUE(trace.contains(u"Find=W-78 - /home/user/data/old.zip"_s));
    // An id whose path is not matched to a record leaves no Find line.
    EXPECT_FALSE(trace.contains(u"Find=W-79"_s));
}

TEST_F(ResultExportTest, RecordsOnlyInState5LeaveTheHeadingAndTrailer)
{
    const QString listPath = m_dir.path() + u"/only5.list"_s;
    {
        QFile file(listPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The second state has spaces around the 5 and must be read as 5 all the same; otherwise
        // /tmp/b.txt would get a row.
        ASSERT_GT(file.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                             "<L id=\"X1\" date=\"20260102030405\" total=\"9\">"
                             "<R><FILE_NAME>/tmp/a.txt</FILE_NAME><FILE_STATE>5</FILE_STATE></R>"
                             "<R><FILE_NAME>/tmp/b.txt</FILE_NAME><FILE_STATE> 5 </FILE_STATE></R></L>"),
                  0);
    }
    ResultListDocument only5;
    ASSERT_TRUE(only5.load(listPath));
    const ResultExportInput in{.list = only5,
                               .categoryHits = {},
                               .totalCountLabel = u"9"_s,
                               .userId = u"u"_s,
                               .companyId = u"c"_s,
                               .departmentCode = QString(),
                               .reportFolder = m_dir.path(),
                               .wyvexRequest = std::nullopt};
    // Only the text is built here, with no sheet written. The two skipped records leave an empty
    // table between the heading and the trailer, and the detected-file count is 0 although the
    // list holds two records.
    const QString text = vlt::client::resultExportText(in, m_trace);
    EXPECT_TRUE(text.endsWith(u"총 검출패턴수 : 0\r\n\r\n파일명\t파일위치\t검출패턴수\t처리현황\r\n\r\n\r\n\r\n"
                              u"<COMPANYID>c</COMPANYID>\r\n<DEPCODE></DEPCODE>\r\n<USERID>u</USERID>\r\n"
                              u"<SEARCHID>X1</SEARCHID>\r\n<REPORT END>\r\n"_s))
        << text.toStdString();
    EXPECT_TRUE(text.contains(u"검출파일 수 : 0\r\n"_s));
}

TEST_F(ResultExportTest, WritesNothingWithoutRecords)
{
    ResultListDocument empty;
    // The failed load leaves the list without records, which is the state under test.
    EXPECT_FALSE(empty.load(m_dir.path() + u"/missing.list"_s));
    ResultExportInput in{.list = empty,
                         .categoryHits = {},
                         .totalCountLabel = {},
                         .userId = {},
                         .companyId = {},
                         .departmentCode = {},
                         .reportFolder = m_dir.path(),
                         .wyvexRequest = std::nullopt};
    // The report folder exists, so the empty path comes from the missing records and not from a
    // folder that cannot be written.
    EXPECT_TRUE(vlt::client::SaveResultToXls(in, m_trace).isEmpty());
    EXPECT_TRUE(QDir(m_dir.path()).entryList({u"*.xls"_s}, QDir::Files).isEmpty());
}

TEST(ResultExportPath, StaysInTheReportFolder)
{
    struct Case
    {
        QString folder;
        QString title;
        bool wyvex;
        QString expected;
    };

    // The joining slash is added only where the folder lacks one. Slashes in the title become
    // underscores while dots stay, so "../../etc/x" turns into the plain name ".._.._etc_x" and
    // cannot climb out of the folder.
    const std::array cases{
        Case{u"/r/Report/"_s, u"T"_s, false, u"/r/Report/VLT-T.xls"_s},
        Case{u"/r/Report"_s, u"T"_s, true, u"/r/Report/VLT-T(EXT).xls"_s},
        Case{u"/r/Report/"_s, u"../../etc/x"_s, false, u"/r/Report/VLT-.._.._etc_x.xls"_s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vlt::client::resultExportPath(c.folder, c.title, c.wyvex), c.expected) << c.title.toStdString();
    }
}

}  // namespace
