// Drives the scan page of the main window through a whole scan of a folder with planted numbers,
// with the real extraction helper, engine and pipeline behind it.

#include "vlt/ui/ScanPage.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeView>

#include <gtest/gtest.h>

#include "vlt/client/foundation/UserPrompt.h"
#include "vlt/client/request/ScanSession.h"
#include "vlt/client/results/ResultCounters.h"
#include "vlt/client/startup/Provisioning.h"
#include "vlt/client/startup/Startup.h"
#include "vlt/core/AnsiCodec.h"
#include "vlt/platform/FakeHostIdentity.h"
#include "vlt/platform/FakeInstanceBus.h"
#include "vlt/platform/MemoryRegistryStore.h"
#include "vlt/ui/CheckableFolderModel.h"

namespace vlt::ui {
namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(ScanPageTest, AScanOfACheckedFolderListsItsDetectedFiles)
{
    QTemporaryDir root;
    const QString base = root.path() + u'/';
    qputenv("HOME", (base + QStringLiteral("home")).toUtf8());
    platform::FakeSpecialFolders folders;
    for (const auto& [csidl, name] : {std::pair{platform::CsidlPersonal, "home/Documents"},
                                      std::pair{platform::CsidlAppData, "home/.local/share"},
                                      std::pair{platform::CsidlCommonAppData, "drive/ProgramData"},
                                      std::pair{platform::CsidlSystem, "usr/lib"},
                                      std::pair{platform::CsidlProgramFilesX86, "drive/Program Files (x86)"}}) {
        QDir().mkpath(base + QString::fromLatin1(name));
        folders.set(csidl, base + QString::fromLatin1(name));
    }
    writeFile(base + QStringLiteral("build/veltrana"), "#!/bin/sh\n");
    QFile::setPermissions(base + QStringLiteral("build/veltrana"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    client::InstallRequest request;
    request.programFolder = base + QStringLiteral("drive/Veltrana");
    request.programs = {base + QStringLiteral("build/veltrana"), QStringLiteral(VLT_FILTER_PROGRAM)};
    request.dataKey = "lumidrop7358cask.ferrowindolem";
    request.interfaceTemplates = QStringLiteral(VLT_DEPLOY_DIR "/Interface.txt");
    request.patternList = QStringLiteral(VLT_DEPLOY_DIR "/PatternList.txt");
    ASSERT_TRUE(client::provisionInstall(request, folders));

    const QString data = base + QStringLiteral("home/data/");
    // A synthetic resident number (born 1990, not a real person's) with its check digit from
    // python3 -c 'from stdnum.kr import rrn; print(rrn.calc_check_digit("900101123456"))', then one with a wrong one.
    writeFile(data + QStringLiteral("고객.txt"),
              ansi::fromUnicode(QStringLiteral("이름 홍길동 900101-1234568")
                                + QStringLiteral("\r\n잘못된 번호 900101-1234560\r\n")));
    writeFile(data + QStringLiteral("clean.txt"), "nothing here\n");

    platform::FakeInstanceBus bus;
    platform::FakeHostIdentity host;
    client::ScriptedPrompt prompt;
    TraceLog trace(base + QStringLiteral("drive/"));
    client::Startup startup(client::StartupServices{
        {}, request.programFolder + QStringLiteral("/veltrana"), folders, bus, host, prompt, trace});
    ASSERT_EQ(startup.run(), client::StartupEnd::Run) << prompt.texts().join(u'|').toStdString();
    platform::MemoryRegistryStore registry;
    client::ScanSession session(startup.settings(), startup.dataKey(), prompt, trace, registry);

    ScanPage page(session);
    auto* model = page.findChild<CheckableFolderModel*>();
    ASSERT_NE(model, nullptr);
    const QModelIndex folder = model->index(data.chopped(1));
    ASSERT_TRUE(model->setData(folder, Qt::Checked, Qt::CheckStateRole));
    QSignalSpy finished(&page, &ScanPage::scanFinished);
    page.ActionTestSelectedFolder();
    ASSERT_TRUE(finished.wait(60000)) << prompt.texts().join(u'|').toStdString();

    const QList<QTableWidget*> tables = page.findChildren<QTableWidget*>();
    ASSERT_EQ(tables.size(), 2);  // the worker rows and the results
    QTableWidget* resultTable = tables.last();
    ASSERT_EQ(resultTable->rowCount(), 1);
    EXPECT_EQ(resultTable->item(0, 0)->text(), u"고객.txt");
    EXPECT_EQ(resultTable->item(0, 3)->text(), u"1");
    EXPECT_EQ(resultTable->item(0, 4)->text(), u"미처리");

    const client::AppPaths& paths = startup.settings().paths;
    EXPECT_FALSE(client::ReadLastLog(paths.lastLogFile).isEmpty());
    EXPECT_TRUE(QFile::exists(paths.resultListFile + QStringLiteral(".cnt")));
    EXPECT_TRUE(QDir(paths.extractFolder).entryList(QDir::Files).isEmpty());
}

}  // namespace
}  // namespace vlt::ui

int main(int argc, char** argv)
{
    // Test discovery runs this program without the test environment: never ask for a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
