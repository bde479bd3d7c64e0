// Scan completion writes the result sheet of the new result list.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "vlt/client/foundation/InterfaceTemplates.h"
#include "vlt/client/foundation/OnlineGate.h"
#include "vlt/client/foundation/PendingLog.h"
#include "vlt/client/foundation/UserPrompt.h"
#include "vlt/client/request/ScanCompletion.h"
#include "vlt/client/request/ScanState.h"
#include "vlt/client/startup/AppSettings.h"
#include "vlt/core/AnsiCodec.h"
#include "vlt/core/TraceLog.h"
#include "vlt/link/LinkState.h"
#include "vlt/link/ResultList.h"

namespace vlt::client {
namespace {

using namespace Qt::StringLiterals;

// Every test starts with a store that holds one found file. complete() runs ThreadDone_Search over
// it as the end of a scan would, and sheet() reads back what reached the report folder.
class ScanCompletionExportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const QString base = m_dir.path() + u'/';
        AppPaths& p = m_settings.paths;
        p.resultLogFolder = base + u"log/"_s;
        p.extractFolder = base + u"work/Extract/"_s;
        p.reportFolder = base + u"work/Report/"_s;
        p.lastLogFile = p.resultLogFolder + u"LastLog.txt"_s;
        p.resultListFile = p.resultLogFolder + u"LIST202612.list"_s;
        for (const QString& folder : {p.resultLogFolder, p.extractFolder, p.reportFolder}) {
            ASSERT_TRUE(QDir().mkpath(folder));
        }
        m_settings.profile.userId = u"user01"_s;
        m_settings.profile.companyId = u"CO100"_s;
        // The store must be open before recordResult can put a row into it.
        ASSERT_TRUE(m_link.openStore(base + u"index.db"_s).has_value());
        // The run's date becomes the sheet's title and file name, and its id the SEARCHID in the
        // trailer. The total of 50 does not reach the sheet, which shows 1.
        const link::SearchRun run{
            .searchId = u"S9"_s, .searchDate = u"20261216090507"_s, .pattern = u"1-1011;"_s, .total = 50, .target = 50};
        link::ResultRow found;
        found.fileName = u"/home/user/Docs/명단.txt"_s;
        found.searchCount = 2;
        found.searchSeq = 1;
        ASSERT_TRUE(m_link.recordResult(run, found).has_value());
    }

    CompletionReport complete(bool cancelled)
    {
        CompletionServices services{m_settings, m_templates, m_gate, m_pending, m_prompt, m_trace, m_list, m_link};
        // Completion gets a pointer to the optional itself, so it can empty it after use; the test
        // then sees that in m_wyvex.
        services.wyvexRequest = &m_wyvex;
        // The state is new for each call, so a second completion in one test starts as running
        // again.
        ScanState state;
        state.running = true;
        state.cancelled = cancelled;
        return ThreadDone_Search(state, services, true);
    }

    // A missing or unreadable sheet gives an empty string, which then fails the caller's
    // contains() and startsWith() checks.
    QString sheet(const QString& name) const
    {
        QFile file(m_settings.paths.reportFolder + name);
        return file.open(QIODevice::ReadOnly) ? ansi::toUnicode(file.readAll()) : QString();
    }

    QTemporaryDir m_dir;
    AppSettings m_settings;
    InterfaceTemplates m_templates;
    OnlineGate m_gate{false};
    // This uses m_gate and m_dir, so both must be declared above it.
    PendingLog m_pending{m_gate, m_dir.path() + u"/log/SEND202612.send"_s};
    ScriptedPrompt m_prompt;
    TraceLog m_trace{m_dir.path() + u'/'};
    ResultListDocument m_list;
    link::LinkState m_link;
    std::optional<WyvexRequestFiles> m_wyvex;
};

TEST_F(ScanCompletionExportTest, AFinishedScanWritesTheSheetAndUsesTheWyvexFilesOnce)
{
    // The requested path differs from the recorded one in letter case only, and the row must still
    // receive W-1.
    m_wyvex = WyvexRequestFiles{.fileIds = {u"W-1"_s}, .filePaths = {u"/HOME/USER/docs/명단.TXT"_s}};
    const CompletionReport first = complete(false);
    ASSERT_EQ(first.resultRows, 1);
    EXPECT_EQ(first.exportPath, m_settings.paths.reportFolder + u"VLT-2026년 12월 16일 - 09시 05분 07초(EXT).xls"_s);
    EXPECT_TRUE(sheet(u"VLT-2026년 12월 16일 - 09시 05분 07초(EXT).xls"_s)
                    .contains(u"\r\n명단.txt\t/home/user/Docs/\t2\t미처리\tW-1\t1\r\n"_s));
    // The first completion uses up the request. If it stayed set, the next, unrelated scan would
    // be exported under the (EXT) name with stale ids.
    EXPECT_FALSE(m_wyvex.has_value());

    // Without a request the name loses (EXT) and the id column is empty, so this sheet lies beside
    // the first instead of replacing it.
    const CompletionReport second = complete(false);
    EXPECT_EQ(second.exportPath, m_settings.paths.reportFolder + u"VLT-2026년 12월 16일 - 09시 05분 07초.xls"_s);
    const QString text = sheet(u"VLT-2026년 12월 16일 - 09시 05분 07초.xls"_s);
    // The store counts the files it recorded for the scan: one.
    EXPECT_TRUE(
        text.startsWith(u"일시: \t2026년 12월 16일 - 09시 05분 07초\t사용자: \tuser01\r\n\r\n검사파일 수 : 1\r\n"_s))
        << text.toStdString();
    EXPECT_TRUE(text.contains(u"\t미처리\t\t1\r\n"_s));
    EXPECT_TRUE(text.endsWith(u"<COMPANYID>CO100</COMPANYID>\r\n<DEPCODE></DEPCODE>\r\n<USERID>user01</USERID>\r\n"
                              u"<SEARCHID>S9</SEARCHID>\r\n<REPORT END>\r\n"_s));
}

TEST_F(ScanCompletionExportTest, ACancelledScanWritesNoSheet)
{
    const CompletionReport report = complete(true);
    // The result list is still built after a cancel, with its one row; only the export is skipped.
    EXPECT_EQ(report.resultRows, 1);
    EXPECT_TRUE(report.exportPath.isEmpty());
    EXPECT_TRUE(QDir(m_settings.paths.reportFolder).isEmpty());
}

}  // namespace
}  // namespace vlt::client
