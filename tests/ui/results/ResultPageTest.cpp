// The result page and the wide view over a result list recorded in a temporary store.

#include "vlt/ui/results/ResultPage.h"

#include <memory>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "vlt/client/foundation/InterfaceTemplates.h"
#include "vlt/client/foundation/OnlineGate.h"
#include "vlt/client/foundation/PendingLog.h"
#include "vlt/client/foundation/UserPrompt.h"
#include "vlt/client/protect/FileProtection.h"
#include "vlt/client/results/ResultBook.h"
#include "vlt/client/results/ResultListDocument.h"
#include "vlt/client/startup/AppSettings.h"
#include "vlt/core/AnsiCodec.h"
#include "vlt/core/TraceLog.h"
#include "vlt/link/DataCipher.h"
#include "vlt/link/LinkState.h"
#include "vlt/ui/results/TFormWideView.h"

namespace vlt::ui {
namespace {

using namespace Qt::StringLiterals;

// Shared by the link and by the cipher in indexThreePatterns(), so what the test encrypts can be
// decrypted by the code under test.
constexpr QByteArrayView kDataKey = "lumidrop7358cask.ferrowindolem";

// Creates the parent folders and replaces an existing file. A failed assertion leaves this helper
// only, not the calling test.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The row must exist, since topLevelItem() returns null beyond the end; callers check the row
// count first.
QStringList rowTexts(const QTreeWidget* list, int row)
{
    QStringList texts;
    for (int column = 0; column < list->columnCount(); ++column) {
        texts.append(list->topLevelItem(row)->text(column));
    }
    return texts;
}

// The first column of the rows in display order, which makes filters and sorting easy to compare.
QStringList captions(const QTreeWidget* list)
{
    QStringList texts;
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        texts.append(list->topLevelItem(row)->text(0));
    }
    return texts;
}

// A scan of 300 examined files (so the page shows the recorded states as they stand) that
// detected four files in the states untreated, kept, deleted and excluded.
class ResultPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Ends in a slash, as the paths below are formed by plain concatenation.
        m_root = m_dir.path() + u'/';
        m_settings.AppTitle = u"Veltrana"_s;
        m_settings.EditionCode = Edition::ServerLinked;
        m_settings.paths.encryptFolder = m_root + u"work/EnSave/"_s;
        m_settings.paths.reportFolder = m_root + u"work/report/"_s;
        m_settings.paths.resultListFile = m_root + u"work/log/LIST202612.list"_s;
        m_settings.paths.mainSettingsFile = m_root + u"work/main.ini"_s;
        // record() has the list written into this folder before its own writeFile() call could
        // create it.
        ASSERT_TRUE(QDir().mkpath(m_root + u"work/log"_s));
        m_link.setDataKey(kDataKey);
        ASSERT_TRUE(m_link.openStore(m_root + u"store/index.db"_s));
    }

    // The path of a scanned file; record() and the index use the same one, so their entries refer
    // to the same file.
    [[nodiscard]] QString home(const QString& name) const { return m_root + u"home/"_s + name; }

    // Takes pairs of file name and state code. It creates the files, records them as one run in
    // the store, exports the list, raises its total and loads it into m_list, so it has to run
    // before a page shows the rows.
    void record(const QList<std::pair<QString, QString>>& files)
    {
        // The date 2026-12-16 in the rows comes from this run's time stamp.
        const link::SearchRun run{u"S77"_s, u"20261216093000"_s, u"1-1011;4-4011;5-5011;"_s, 300, 0};
        qint64 seq = 0;
        for (const auto& [name, state] : files) {
            writeFile(home(name), "made-up content");
            link::ResultRow row;
            row.fileName = home(name);
            row.fileState = state;
            row.searchCount = 3;
            row.searchSeq = ++seq;
            row.searchPath = home(name);
            // Only a file in state 1, kept encrypted, has a stored name; for the others it stays
            // empty.
            row.encryptFile = state == u"1" ? name : QString();
            row.result = u"0"_s;
            ASSERT_TRUE(m_link.recordResult(run, row));
        }
        ASSERT_TRUE(m_link.writeLastResultList(m_settings.paths.resultListFile));
        QFile file(m_settings.paths.resultListFile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray text = file.readAll();
        // Closed before the same path is written again below.
        file.close();
        const qsizetype at = text.indexOf("total=\"");
        ASSERT_GE(at, 0);
        // Replaces the attribute from its name to its closing quote. The opening part is 7
        // characters long, so the search for the closing quote starts at at + 7; for total="4" the
        // quote lies at at + 8 and 9 characters are replaced.
        text.replace(at, text.indexOf('"', at + 7) - at + 1, "total=\"300\"");
        writeFile(m_settings.paths.resultListFile, text);
        ASSERT_TRUE(m_list.load(m_settings.paths.resultListFile));
    }

    // a.txt holds hits of all three pattern keys, as the index says.
    void indexThreePatterns()
    {
        const auto cipher = link::DataCipher::fromKeyText(kDataKey);
        ASSERT_TRUE(cipher);
        // The key joins the two numbers that head the text: "1-1011" goes with "1;1011", followed
        // by the hit on a line of its own.
        for (const auto& [key, plain] : {std::pair{u"1-1011"_s, u"1;1011\n900101-1234568"_s},
                                         std::pair{u"4-4011"_s, u"4;4011\n4000-0000-0000-0002"_s},
                                         std::pair{u"5-5011"_s, u"5;5011\n110-000-000001"_s}}) {
            const QString file = m_root + u"index/"_s + key + u".txt"_s;
            // The index files are stored encrypted, so the plain text is converted to the ANSI
            // encoding and sealed first.
            const auto sealed = cipher->encrypt(ansi::fromUnicode(plain));
            ASSERT_TRUE(sealed);
            writeFile(file, *sealed);
            ASSERT_TRUE(m_link.putIndex(home(u"a.txt"_s), key, {u"20261216093000"_s, 15, 1, file}));
        }
    }

    // Builds the book on the first call and returns the same one afterwards, so a page and the
    // test work on shared rows and services. Settings or protection options changed after that
    // call do not rebuild it.
    client::ResultBook& book()
    {
        if (!m_book) {
            client::ProtectionConfig config;
            config.encryptFolder = m_settings.paths.encryptFolder;
            config.privateFolder = m_root + u"work/private/"_s;
            config.caption = m_settings.AppTitle;
            config.hostInfoModule = m_root + u"no-module.so"_s;
            // Must exist before the services below are filled, because they dereference it.
            m_protection = std::make_unique<client::FileProtection>(config, m_link, m_prompt, m_trace);
            client::ResultServices services{
                m_settings, m_list, m_link, *m_protection, m_templates, m_pendingLog, m_gate, m_prompt, m_trace};
            // One line per pattern, starting with the two numbers of its key; the fourth field is
            // the name that the wide view shows.
            services.selectedPatterns =
                u"1;1011;expr;주민등록번호;1;1\r\n4;4011;expr;카드번호;4;1\r\n5;5011;expr;계좌번호;5;1\r\n"_s;
            // Covers the highest category used in the patterns above, which is 5.
            services.patternCategories = 5;
            m_book = std::make_unique<client::ResultBook>(std::move(services));
        }
        return *m_book;
    }

    // Declared first, since m_pendingLog and m_trace take their paths from it, and destroyed last,
    // after the members that use the folder.
    QTemporaryDir m_dir;
    QString m_root;
    client::AppSettings m_settings;
    link::LinkState m_link;
    client::ResultListDocument m_list;
    client::InterfaceTemplates m_templates{QString()};
    // Stands before m_pendingLog, whose initializer takes it.
    client::OnlineGate m_gate;
    // Uses m_dir and not m_root, because m_root is still empty until SetUp() runs.
    client::PendingLog m_pendingLog{m_gate, m_dir.path() + u"/work/log/SEND202612.send"_s};
    client::ScriptedPrompt m_prompt;
    TraceLog m_trace{m_dir.path() + u"/trace/"_s};
    std::unique_ptr<client::FileProtection> m_protection;
    // Declared last and so destroyed first, before the protection and the other services it was
    // built with.
    std::unique_ptr<client::ResultBook> m_book;
};

TEST_F(ResultPageTest, ShowsTheRowsOfTheFullViewAndRebuildsOnAFilter)
{
    record({{u"a.txt"_s, u"0"_s}, {u"b.txt"_s, u"1"_s}, {u"c.txt"_s, u"3"_s}, {u"d.txt"_s, u"5"_s}});
    ResultPage page(book(), u"Veltrana"_s, {});
    page.SetListFromResultLogAndDB();

    QTreeWidget* list = page.list();
    QStringList headers;
    for (int column = 0; column < list->columnCount(); ++column) {
        headers.append(list->headerItem()->text(column));
    }
    EXPECT_EQ(headers, (QStringList{u"파일명"_s, u"파일위치"_s, u"날짜"_s, u"검색 수"_s, u"조치"_s, u"처리내용"_s}));
    ASSERT_EQ(list->topLevelItemCount(), 3);  // the excluded d.txt is not a row
    const QString folder = m_root + u"home/"_s;
    EXPECT_EQ(rowTexts(list, 0), (QStringList{u"a.txt"_s, folder, u"2026-12-16"_s, u"3"_s, u"미처리"_s, u""_s}));
    EXPECT_EQ(rowTexts(list, 1),
              (QStringList{u"b.txt"_s, folder, u"2026-12-16"_s, u"3"_s, u"암호화"_s, u"파일이 암호화되었습니다"_s}));
    // The state code 3 appears as the deleted label, just as 0 and 1 appear as untreated and
    // encrypted above.
    EXPECT_EQ(rowTexts(list, 2).at(4), u"삭제");
    EXPECT_EQ(list->topLevelItem(0)->checkState(0), Qt::Unchecked);

    // A radio button of the page and the file names that remain after clicking it.
    struct FilterCase
    {
        const char* radio = nullptr;
        QStringList rows;
    };

    // Each click starts from the previous filter, so the rows must be rebuilt from the book and
    // not narrowed from what is visible. RdoBtn3 matches none of the recorded states, and the
    // excluded d.txt does not turn up there either.
    for (const FilterCase& c : {FilterCase{"RdoBtn1", {u"a.txt"_s}},
                                FilterCase{"RdoBtn2", {u"b.txt"_s}},
                                FilterCase{"RdoBtn3", {}},
                                FilterCase{"RdoBtn4", {u"c.txt"_s}}}) {
        auto* radio = page.findChild<QRadioButton*>(QString::fromLatin1(c.radio));
        ASSERT_NE(radio, nullptr) << c.radio;
        radio->click();
        EXPECT_TRUE(radio->isChecked()) << c.radio;
        EXPECT_EQ(captions(list), c.rows) << c.radio;
        // The rebuild is over when click() returns; the indicator must not stay on, since it would
        // block the next filter.
        EXPECT_FALSE(page.processing()) << c.radio;
    }

    // Back to every row; the first click on a column sorts it ascending, the second descending.
    page.findChild<QRadioButton*>(u"RdoBtn0"_s)->click();
    page.SetListFromResultLogAndDB();
    // Emits the header's signal directly, which spares the test a simulated mouse click. Column 4
    // holds the action text.
    Q_EMIT list->header()->sectionClicked(4);
    // Sorted by the displayed text and not by the state code, since the codes 0, 1 and 3 would
    // give a, b, c.
    EXPECT_EQ(captions(list), (QStringList{u"a.txt"_s, u"c.txt"_s, u"b.txt"_s}));  // 미처리 < 삭제 < 암호화
    Q_EMIT list->header()->sectionClicked(4);
    EXPECT_EQ(captions(list), (QStringList{u"b.txt"_s, u"c.txt"_s, u"a.txt"_s}));

    // While the processing indicator shows, a filter click changes nothing.
    book().services().busyChanged(true);
    // Shows that the page reacts to the callback of the book's services, which the test calls by
    // hand here.
    ASSERT_TRUE(page.processing());
    page.findChild<QRadioButton*>(u"RdoBtn1"_s)->click();
    // The filter would have left just a.txt; the rows and their descending order both survive the
    // click.
    EXPECT_EQ(captions(list), (QStringList{u"b.txt"_s, u"c.txt"_s, u"a.txt"_s}));
    book().services().busyChanged(false);
}

TEST_F(ResultPageTest, ContextMenuEnablesWhatTheSelectedRowAllows)
{
    record({{u"a.txt"_s, u"0"_s}, {u"b.txt"_s, u"1"_s}, {u"c.txt"_s, u"3"_s}});
    ResultPage page(book(), u"Veltrana"_s, {});
    page.SetListFromResultLogAndDB();
    QTreeWidget* list = page.list();
    ASSERT_EQ(list->topLevelItemCount(), 3);

    struct MenuCase
    {
        int row;
        const char* action;
        // open, keep, restore, delete, folder enabled
        std::array<bool, 5> enabled;
    };

    // The order matches the positions in the enabled array, since both are read with the same
    // index.
    const std::array<const char*, 5> items = {
        "N1OrgFileOpen", "N2FileEncrypt", "N3FileDecrypt", "N4FileDelete", "N6FolderOpen"};
    // An encrypted file can be restored but not opened or kept again, an untreated one the other
    // way round. For a deleted file there is nothing to act on, and even opening its folder is
    // off.
    for (const MenuCase& c : {MenuCase{0, "미처리", {true, true, false, true, true}},
                              MenuCase{1, "암호화", {false, false, true, true, true}},
                              MenuCase{2, "삭제", {false, false, false, false, false}}}) {
        // Confirms that the row has the state the case is about before the menu is judged.
        ASSERT_EQ(list->topLevelItem(c.row)->text(4), QString::fromUtf8(c.action));
        list->setCurrentItem(list->topLevelItem(c.row));
        // The menu is adjusted to the current row in this call, so the row has to be selected
        // first.
        page.PopMenuListPopup();
        for (size_t i = 0; i < items.size(); ++i) {
            auto* item = page.menu()->findChild<QAction*>(QString::fromLatin1(items.at(i)));
            ASSERT_NE(item, nullptr) << items.at(i);
            EXPECT_EQ(item->isEnabled(), c.enabled.at(i)) << c.action << " " << items.at(i);
            // Items that do not apply are greyed and not hidden, so the menu keeps its shape from
            // row to row.
            EXPECT_TRUE(item->isVisible()) << items.at(i);
        }
        // The upload entry, in contrast, is hidden altogether, whatever the row.
        EXPECT_FALSE(page.menu()->findChild<QAction*>(u"N5FtpUpload"_s)->isVisible());
    }
}

TEST_F(ResultPageTest, WideViewNamesTheFirstPatternAndCountsTheOthers)
{
    // The patterns come from the index in the store, which is filled before the book reads its
    // rows.
    indexThreePatterns();
    record({{u"a.txt"_s, u"0"_s}});
    // No result page takes part here, so the test has the book load its rows itself.
    book().SetListFromResultLogAndDB();
    TFormWideView wide(book(), u"Veltrana"_s);
    wide.SetListViewResult(book().rows(), 3, 1);

    EXPECT_EQ(wide.windowTitle(), u"Corvel Service(VLT) - Wide Viewer");
    QTreeWidget* list = wide.list();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), u"a.txt");
    // The index holds three patterns for a.txt: the first is named and the other 3 - 1 = 2 are
    // counted.
    EXPECT_EQ(list->topLevelItem(0)->text(2), u"주민등록번호 외 2건");
    EXPECT_EQ(list->headerItem()->text(2), u"검출패턴");
    EXPECT_FALSE(list->topLevelItem(0)->icon(0).isNull());
}

}  // namespace
}  // namespace vlt::ui
