// Drives the scan page of the main window through a whole scan of a folder with planted numbers,
// with the real extraction helper, engine and pipeline behind it.

#include "vlt/ui/ScanPage.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "InstalledClient.h"
#include "vlt/client/foundation/UserPrompt.h"
#include "vlt/client/request/ScanSession.h"
#include "vlt/client/results/ResultCounters.h"
#include "vlt/client/startup/Provisioning.h"
#include "vlt/client/startup/SettingsFile.h"
#include "vlt/client/startup/SettingsKeys.h"
#include "vlt/client/startup/Startup.h"
#include "vlt/core/AnsiCodec.h"
#include "vlt/engine/SearchEngine.h"
#include "vlt/link/LinkState.h"
#include "vlt/platform/FakeHostIdentity.h"
#include "vlt/platform/FakeInstanceBus.h"
#include "vlt/platform/MemoryRegistryStore.h"
#include "vlt/ui/CheckableFolderModel.h"
#include "vlt/ui/TFormVeltranaMain.h"
#include "vlt/ui/settings/SettingsNotebook.h"

namespace vlt::ui {
namespace {

// A failed ASSERT_TRUE returns from this helper only; the calling test records the failure and
// goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

using uitest::InstalledClient;

TEST(ScanPageTest, AScanOfACheckedFolderListsItsDetectedFiles)
{
    InstalledClient client;
    // A reference into client, valid as long as the client lives. The path ends in a slash.
    const QString& data = client.data;
    // A synthetic resident number (born 1990, not a real person's) with its check digit from
    // python3 -c 'from stdnum.kr import rrn; print(rrn.calc_check_digit("900101123456"))', then one with a wrong one.
    writeFile(data + QStringLiteral("고객.txt"),
              ansi::fromUnicode(QStringLiteral("이름 홍길동 900101-1234568")
                                + QStringLiteral("\r\n잘못된 번호 900101-1234560\r\n")));
    // A file without a number, so that the single result row below also proves that undetected
    // files are not listed.
    writeFile(data + QStringLiteral("clean.txt"), "nothing here\n");
    ASSERT_TRUE(client.start()) << client.shown().toStdString();

    ScanPage page(*client.session);
    auto* model = page.findChild<CheckableFolderModel*>();
    ASSERT_NE(model, nullptr);
    // chopped(1) drops the trailing slash, giving the bare folder path.
    const QModelIndex folder = model->index(data.chopped(1));
    ASSERT_TRUE(model->setData(folder, Qt::Checked, Qt::CheckStateRole));
    // The spy is connected before the scan starts, so a signal from a very short scan cannot be
    // missed.
    QSignalSpy finished(&page, &ScanPage::scanFinished);
    page.ActionTestSelectedFolder();
    // wait() runs the event loop, which the page needs to receive progress, and gives up after 60
    // seconds.
    ASSERT_TRUE(finished.wait(60000)) << client.shown().toStdString();

    const QList<QTableWidget*> tables = page.findChildren<QTableWidget*>();
    // The tables have no names to look up, so the test relies on child order: the results come
    // last.
    ASSERT_EQ(tables.size(), 2);  // the worker rows and the results
    QTableWidget* resultTable = tables.last();
    ASSERT_EQ(resultTable->rowCount(), 1);
    EXPECT_EQ(resultTable->item(0, 0)->text(), u"고객.txt");
    // The file holds two numbers but one hit, because the check digit decides. For 900101-123456
    // the weights 2 to 9 and then 2 to 5 give 18+5+7+8+18+6+12+20+30 = 124; 124 mod 11 is 3, and
    // 11 - 3 = 8 matches the first number's last digit, while the second ends in 0.
    EXPECT_EQ(resultTable->item(0, 3)->text(), u"1");
    EXPECT_EQ(resultTable->item(0, 4)->text(), u"미처리");

    const client::AppPaths& paths = client.startup->settings().paths;
    // The scan's end must leave a last log and a counter file beside the result list, and no
    // extracted text behind in the extraction folder.
    EXPECT_FALSE(client::ReadLastLog(paths.lastLogFile).isEmpty());
    EXPECT_TRUE(QFile::exists(paths.resultListFile + QStringLiteral(".cnt")));
    EXPECT_TRUE(QDir(paths.extractFolder).entryList(QDir::Files).isEmpty());
}

// The extraction helpers that are children of this process.
int helperChildren()
{
    int count = 0;
    const QString self = QString::number(QCoreApplication::applicationPid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
        // A process can end between the listing and the open, and many folders of /proc belong to
        // no process; both are skipped.
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QString line = QString::fromUtf8(stat.readAll());
        // "pid (name) state ppid ..."
        const qsizetype close = line.lastIndexOf(u')');
        // The name may itself contain parentheses or spaces, so fields are split after the last
        // closing one. "812 (kqFilterLink) S 800 ..." leaves "S", "800" and so on, which puts the
        // parent's id at index 1.
        const QStringList rest = line.mid(close + 2).split(u' ');
        // The kernel cuts this name to 15 characters; kqFilterLink has 12 and so appears whole. A
        // child that has ended but was not yet waited for still has its entry and is counted, so a
        // count of zero means the helpers were reaped too.
        if (line.contains(QStringLiteral("(kqFilterLink)")) && rest.size() > 1 && rest[1] == self) {
            ++count;
        }
    }
    return count;
}

TEST(ScanPageTest, ClosingTheWindowMidScanStopsTheScanAndKeepsItsRecords)
{
    // The client is declared before the window, so its session outlives the window and can be
    // examined after the close.
    InstalledClient client;
    const QByteArray hit = ansi::fromUnicode(QStringLiteral("주민번호 900101-1234568"));  // the number above
    // Enough files that the scan is still going when the first detection shows.
    for (int i = 0; i < 4000; ++i) {
        // Spreads the files over 40 folders of 100 and plants the number in every tenth one, 400
        // hits in all. For i = 1230 the file is d12/f1230.txt and holds a hit.
        writeFile(client.data + QStringLiteral("d%1/f%2.txt").arg(i / 100).arg(i), i % 10 == 0 ? hit : "clean\n");
    }
    ASSERT_TRUE(client.start()) << client.shown().toStdString();
    auto window = std::make_unique<TFormVeltranaMain>(QStringLiteral("Veltrana - U"), client.session.get());
    window->show();
    auto* page = window->findChild<ScanPage*>();
    ASSERT_NE(page, nullptr);
    auto* detected = page->findChild<QListWidget*>();
    ASSERT_NE(detected, nullptr);
    // Passes the folder straight to the scan, without checking it in the tree.
    page->startScan({client.data});
    // Runs the event loop until the first detection is listed, so the close happens while work is
    // under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return detected->count() > 0; }, 60000)) << client.shown().toStdString();
    // Held by reference, so the check after the close reads the live state and not a copy taken
    // mid-scan.
    const client::ScanState& state = client.session->controller().state();
    ASSERT_TRUE(state.running);  // mid-scan
    // Taken now, because the list widget is destroyed together with the window.
    const int shownBeforeClose = detected->count();
    // Without this check the zero expected after the close could pass simply because no helper had
    // ever been running.
    ASSERT_GT(helperChildren(), 0);  // the workers' extraction helpers are running

    window->close();
    // Destroys the window and the widgets in it; page and detected dangle from here on, so the
    // checks below go through the client.
    window.reset();

    EXPECT_FALSE(state.running);
    // Either state will do: the engine has ended its run or is already back to idle.
    EXPECT_TRUE(engine::hasEnded(client.engine.state()) || client.engine.state() == engine::EngineState::Idle);
    EXPECT_EQ(helperChildren(), 0);
    // Every detection shown before the close is in the result list written at the scan's end.
    const client::AppPaths& paths = client.startup->settings().paths;
    EXPECT_FALSE(client::ReadLastLog(paths.lastLogFile).isEmpty());
    // At least as many, not equal: files may be recorded between the count above and the moment
    // the scan stops.
    EXPECT_GE(client.session->resultList().recordCount(), shownBeforeClose);
    // 400 files hold a hit, so reaching that number would mean the scan ran on to its end instead
    // of being stopped.
    EXPECT_LT(client.session->resultList().recordCount(), 400);  // stopped before the end
    EXPECT_TRUE(QDir(paths.extractFolder).entryList(QDir::Files).isEmpty());
}

// The check boxes of the folder tree, on a small tree: a/{x/{deep,low},y,z} and b.
TEST(FolderTreeTest, CheckingFollowsTheFolderTree)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();
    for (const char* folder : {"a/x/deep", "a/x/low", "a/y", "a/z", "b"}) {
        ASSERT_TRUE(QDir(root).mkpath(QString::fromLatin1(folder)));
    }
    const auto at = [&](const char* relative) -> QString {
        return root + u'/' + QString::fromLatin1(relative);
    };
    const auto under = [&](std::initializer_list<const char*> relatives) {
        QStringList paths;
        for (const char* relative : relatives) {
            paths.append(at(relative));
        }
        return paths;
    };

    // One click in the tree and the whole state expected after it.
    struct Step
    {
        const char* folder;
        bool check;
        // The expected checkedFolders(), compared including its order. A fully checked folder is
        // listed alone, without its subfolders.
        QStringList checked;
        std::vector<std::pair<const char*, Qt::CheckState>> states;
    };

    // The steps build on each other. Unchecking a/x/deep under a checked a replaces a by the
    // siblings that remain: a/x/low, a/y and a/z. Checking deep again does not merge them back, so
    // a/x stays partial although both its children are checked. Checking a itself swallows the
    // entries below it, and unchecking a clears them even when a was partial.
    const Step steps[] = {
        {"a", true, under({"a"}), {{"a", Qt::Checked}, {"a/x/deep", Qt::Checked}, {"b", Qt::Unchecked}}},
        {"a/x/deep",
         false,
         under({"a/x/low", "a/y", "a/z"}),
         {{"a", Qt::PartiallyChecked}, {"a/x", Qt::PartiallyChecked}, {"a/x/deep", Qt::Unchecked}}},
        {"a/x/deep", true, under({"a/x/deep", "a/x/low", "a/y", "a/z"}), {{"a/x", Qt::PartiallyChecked}}},
        {"a", true, under({"a"}), {{"a/y", Qt::Checked}}},
        {"b", true, under({"a", "b"}), {}},
        {"a/y", false, under({"a/x", "a/z", "b"}), {{"a", Qt::PartiallyChecked}}},
        {"a", false, under({"b"}), {{"a", Qt::Unchecked}, {"a/x", Qt::Unchecked}}},
    };
    // Made once, outside the loop, because each step starts from the state the previous one left.
    CheckableFolderModel model;
    // Watches the model's signals and indexes during the steps; in this mode it logs broken model
    // rules as warnings and does not fail the test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.check ? "check " : "uncheck ") + step.folder);
        ASSERT_TRUE(
            model.setData(model.index(at(step.folder)), step.check ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole));
        EXPECT_EQ(model.checkedFolders(), step.checked);
        for (const auto& [folder, state] : step.states) {
            EXPECT_EQ(model.data(model.index(at(folder)), Qt::CheckStateRole).toInt(), state) << folder;
        }
        // The file system root is not checked by any step, so it shows partial as long as
        // something below it is checked and unchecked otherwise.
        EXPECT_EQ(model.checkState(QStringLiteral("/")),
                  model.checkedFolders().isEmpty() ? Qt::Unchecked : Qt::PartiallyChecked);
    }
}

TEST(FolderTreeTest, TheTreeOpensAtHomeWithTheRootAbove)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QStringList places = CheckableFolderModel::placeFolders(dir.path(), QStringLiteral("no-such-user"));
    // Home and the root are the minimum; other places may stand between them, so only the first
    // and last entries are fixed.
    ASSERT_GE(places.size(), 2);
    EXPECT_EQ(places.first(), dir.path());
    EXPECT_EQ(places.last(), u"/");
    const QString gone = dir.path() + QStringLiteral("/gone");
    EXPECT_FALSE(CheckableFolderModel::placeFolders(gone, {}).contains(gone))
        << "a home that does not exist is left out";

    // Its constructor moves HOME into a temporary folder, so the page built below opens at a known
    // home.
    InstalledClient client;
    ASSERT_TRUE(client.start()) << client.shown().toStdString();
    ScanPage page(*client.session);
    auto* tree = page.findChild<QTreeView*>(QStringLiteral("ShellTreeView"));
    ASSERT_NE(tree, nullptr);
    auto* model = page.findChild<CheckableFolderModel*>();
    const QModelIndex root = model->index(QStringLiteral("/"));
    // The view does not display its root index, so that must be the parent of "/" for "/" itself
    // to appear as a node.
    EXPECT_EQ(tree->rootIndex(), root.parent()) << "the root itself is a node of the tree";
    const QModelIndex home = model->index(QDir::homePath());
    EXPECT_EQ(tree->currentIndex(), home);
    // The current item is visible only if its parent is expanded.
    EXPECT_TRUE(tree->isExpanded(home.parent()));
}

TEST(SettingsNotebookSessionTest, TheNotebookSavesThroughTheRunningSession)
{
    InstalledClient client;
    ASSERT_TRUE(client.start()) << client.shown().toStdString();
    SettingsNotebook notebook(client.startup->settings());
    notebook.useSession(*client.session);
    auto* patterns = notebook.findChild<QTreeWidget*>(QStringLiteral("ListViewPattern"));
    ASSERT_NE(patterns, nullptr);
    EXPECT_EQ(patterns->topLevelItemCount(), client.session->patterns().rows().size());
    // Guards the comparison above, which two empty lists would also pass.
    EXPECT_GT(patterns->topLevelItemCount(), 0);
    auto* priority = notebook.findChild<QComboBox*>(QStringLiteral("ComboPriority"));
    ASSERT_NE(priority, nullptr);
    // The list position is not the stored value: index 2 is saved as 5, as checked below.
    priority->setCurrentIndex(2);
    notebook.findChild<QPushButton*>(QStringLiteral("LabelBtnSetupSave"))->click();
    // value() returns an empty string for an index out of range, so with no message shown the
    // check fails instead of reading past the list.
    EXPECT_EQ(client.prompt.texts().value(client.prompt.texts().size() - 1), u"저장되었습니다.")
        << client.shown().toStdString();
    const client::AppSettings& settings = client.startup->settings();
    EXPECT_EQ(settings.ThreadPriority, 5);
    // Reads the file back with the session's data key, proving that the save reached the disk as
    // well as the settings in memory.
    const client::Result<QString> text =
        client::ReadSettingsFile(settings.paths.mainSettingsFile, client.startup->dataKey());
    ASSERT_TRUE(text);
    EXPECT_EQ(client::SettingsDocument::parse(*text)->value(client::keys::ThreadPriority), u"5");
}

TEST(ScanOptionsTest, FastScanTakesArchivesOutAndSelectedFoldersAreRequired)
{
    InstalledClient client;
    ASSERT_TRUE(client.start()) << client.shown().toStdString();
    ScanPage page(*client.session);
    QCheckBox* boxes[4] = {};
    // The order must match the names unpacked from boxes below.
    const QString captions[4] = {QStringLiteral("빠른검사"),
                                 QStringLiteral("문서 포함"),
                                 QStringLiteral("이미지 포함"),
                                 QStringLiteral("압축파일 포함")};
    for (QCheckBox* box : page.findChildren<QCheckBox*>()) {
        for (int i = 0; i < 4; ++i) {
            // A box with another caption leaves the slot as it was, so a missing box stays null
            // and is caught by the assertion after the loop.
            boxes[i] = box->text() == captions[i] ? box : boxes[i];
        }
    }
    auto [fast, documents, images, archives] = boxes;
    ASSERT_TRUE(fast && documents && images && archives);
    // Documents and archives start opposite to what the fast scan sets, so both changes show;
    // images start checked to prove they are left alone.
    documents->setChecked(false);
    images->setChecked(true);
    archives->setChecked(true);

    fast->click();
    EXPECT_TRUE(documents->isChecked());
    EXPECT_TRUE(images->isChecked()) << "images keep their state";
    EXPECT_FALSE(archives->isChecked());
    EXPECT_FALSE(documents->isEnabled() || images->isEnabled() || archives->isEnabled());
    EXPECT_EQ(client.prompt.texts(), QStringList{QStringLiteral("빠른검사시 압축파일은 검사대상에서 제외됩니다.")});

    // Leaving the fast scan enables the archive box again but does not restore its earlier check.
    fast->click();
    EXPECT_FALSE(archives->isChecked());
    EXPECT_TRUE(archives->isEnabled());
    EXPECT_EQ(client.prompt.texts().size(), 1) << "the notice once";

    // No folder is checked in the tree, so the request ends in a second message, at index 1, and
    // no scan starts.
    page.ActionTestSelectedFolder();
    EXPECT_EQ(client.prompt.texts().value(1), u"검사할 폴더를 선택하십시오.");
    EXPECT_FALSE(client.session->controller().state().running);
}

}  // namespace
}  // namespace vlt::ui

int main(int argc, char** argv)
{
    // Test discovery runs this program without the test environment: never ask for a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // Must be set before QApplication is constructed, because that is when Qt loads its
        // platform plugin.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Widgets need a living QApplication. It is made first and removes Qt's own options from argv
    // before GoogleTest parses the rest.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
