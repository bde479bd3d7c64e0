// Takes the screenshots of the result page and the wide view: installs a stand-alone client in a
// scratch folder, scans the folder given on the command line through the main window, keeps one
// detected file, keeps and restores a second, deletes a third, and saves the windows as PNG files.
// It also writes the report of the scan as a PDF. Not a test: scripts/screenshots.sh runs it.
//
//   ui_results_screenshots <folder to scan> <output folder>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTreeWidget>

#include "vlt/client/foundation/UserPrompt.h"
#include "vlt/client/report/ReportFigures.h"
#include "vlt/client/request/ScanSession.h"
#include "vlt/client/results/ResultBook.h"
#include "vlt/client/startup/Provisioning.h"
#include "vlt/client/startup/Startup.h"
#include "vlt/engine/SearchEngine.h"
#include "vlt/link/LinkState.h"
#include "vlt/platform/FakeHostIdentity.h"
#include "vlt/platform/FakeInstanceBus.h"
#include "vlt/platform/MemoryRegistryStore.h"
#include "vlt/ui/ScanPage.h"
#include "vlt/ui/TFormVeltranaMain.h"
#include "vlt/ui/report/ScanReport.h"
#include "vlt/ui/results/ResultPage.h"
#include "vlt/ui/results/TFormWideView.h"

namespace {

using namespace Qt::StringLiterals;

// Gives back 1 so that main can print the reason and end with a failing exit code in one
// statement. The reason goes to stderr and leaves stdout to the progress lines.
int fail(const QString& why)
{
    QTextStream(stderr) << why << Qt::endl;
    return 1;
}

// Handles the pending events first, so that layout and painting queued by the caller's last change
// are in the picture. A failed write is reported and returned, not fatal, which lets main go on to
// the later pictures.
bool save(QWidget& widget, const QString& path)
{
    QApplication::processEvents();
    const bool saved = widget.grab().save(path, "PNG");
    QTextStream(stdout) << (saved ? "wrote " : "could not write ") << path << Qt::endl;
    return saved;
}

// The index of the row showing `name`; -1 when none.
int rowOf(const vlt::client::ResultBook& book, const QString& name)
{
    // The caption has to match exactly, and the first match wins if two rows show the same name.
    for (int i = 0; i < book.rows().size(); ++i) {
        if (book.rows()[i].caption == name) {
            return i;
        }
    }
    return -1;
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    // The program's own name counts as the first argument, so two folders make three.
    if (args.size() != 3) {
        return fail(u"usage: ui_results_screenshots <folder to scan> <output folder>"_s);
    }
    // Both folders are made absolute. The output path ends in a slash because file names are
    // appended to it directly.
    const QString data = QFileInfo(args[1]).absoluteFilePath();
    const QString out = QFileInfo(args[2]).absoluteFilePath() + u'/';
    QDir().mkpath(out);

    // The folder is deleted when main returns, so whatever should survive has to be written or
    // copied to the output folder. Being declared before the client objects, it is also destroyed
    // after them.
    QTemporaryDir root;
    const QString base = root.path() + u'/';
    // HOME is moved into the scratch folder before a client object exists, so a lookup of the home
    // folder through the environment lands there and not in the real one.
    qputenv("HOME", (base + u"home"_s).toUtf8());
    vlt::platform::FakeSpecialFolders folders;
    // Each folder is created as well as registered, so the paths handed to the installation exist
    // on disk.
    for (const auto& [csidl, name] : {std::pair{vlt::platform::CsidlPersonal, "home/Documents"},
                                      std::pair{vlt::platform::CsidlAppData, "home/.local/share"},
                                      std::pair{vlt::platform::CsidlCommonAppData, "drive/ProgramData"},
                                      std::pair{vlt::platform::CsidlSystem, "usr/lib"},
                                      std::pair{vlt::platform::CsidlProgramFilesX86, "drive/Program Files (x86)"}}) {
        QDir().mkpath(base + QString::fromLatin1(name));
        folders.set(csidl, base + QString::fromLatin1(name));
    }
    const QString program = base + u"build/veltrana"_s;
    QDir().mkpath(base + u"build"_s);
    QFile stub(program);
    // The program to install is only a one-line shell script, since the main window is opened by
    // this process itself. write() returns -1 on failure, hence the comparison with zero.
    if (!stub.open(QIODevice::WriteOnly) || stub.write("#!/bin/sh\n") < 0) {
        return fail(u"cannot write the program stub"_s);
    }
    // Closing flushes the buffered line to disk before the installation takes the file, and the
    // owner then gets the right to execute it.
    stub.close();
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    vlt::client::InstallRequest request;
    request.programFolder = base + u"drive/Veltrana"_s;
    request.programs = {program, QStringLiteral(VLT_FILTER_PROGRAM)};
    request.dataKey = "lumidrop7358cask.ferrowindolem";
    request.interfaceTemplates = QStringLiteral(VLT_DEPLOY_DIR "/Interface.txt");
    request.patternList = QStringLiteral(VLT_DEPLOY_DIR "/PatternList.txt");
    if (!vlt::client::provisionInstall(request, folders)) {
        return fail(u"cannot install the client"_s);
    }

    // startup, session and window are built from these objects further down. Locals are destroyed
    // in reverse order, so declaring them first keeps them alive until their users are gone.
    vlt::platform::FakeInstanceBus bus;
    vlt::platform::FakeHostIdentity host;
    vlt::client::ScriptedPrompt prompt;
    vlt::TraceLog trace(base + u"drive/"_s);
    vlt::platform::MemoryRegistryStore registry;
    vlt::link::LinkState link;
    vlt::engine::SearchEngine engine;
    vlt::client::Startup startup(vlt::client::StartupServices{
        {}, request.programFolder + u"/veltrana"_s, folders, bus, host, prompt, trace, link});
    // The settings and the data key are read from startup only after a run that ended in Run. On
    // another end, the texts collected by the scripted prompt are the explanation that gets
    // printed.
    if (startup.run() != vlt::client::StartupEnd::Run) {
        return fail(u"start-up failed: "_s + prompt.texts().join(u'|'));
    }
    vlt::client::ScanSession session(startup.settings(), startup.dataKey(), prompt, trace, registry, link, engine);

    vlt::ui::useKoreanFont();
    vlt::ui::TFormVeltranaMain window(u"Veltrana - U"_s, &session);
    window.show();
    QSignalSpy finished(window.scanPage(), &vlt::ui::ScanPage::scanFinished);
    window.scanPage()->startScan({data});
    // wait() runs the event loop and counts only a signal that arrives while it is waiting, so the
    // scan has to finish after startScan() has returned. It gives up after 120000 ms, which is two
    // minutes.
    if (!finished.wait(120000)) {
        return fail(u"the scan did not finish"_s);
    }
    vlt::ui::ResultPage* page = window.resultPage();
    vlt::client::ResultBook& book = page->book();
    // Three files are treated below, so a fourth is needed to leave at least one untreated row in
    // the pictures.
    if (book.rows().size() < 4) {
        return fail(u"expected four detected files, found %1"_s.arg(book.rows().size()));
    }

    // One kept, one kept and restored, one deleted, the rest untreated.
    const int kept = rowOf(book, u"계약서_스캔.txt"_s);
    const int restored = rowOf(book, u"고객명단.csv"_s);
    const int removed = rowOf(book, u"임시_메모.txt"_s);
    if (kept < 0 || restored < 0 || removed < 0) {
        return fail(u"a planted file is missing from the results"_s);
    }
    // The indices were looked up before the first of these calls, so they hold only while a
    // treatment leaves the rows in their places. The second file must be kept before it can be
    // restored.
    book.EncryptSearchFile(kept);
    book.EncryptSearchFile(restored);
    book.DecryptSearchFile(restored);
    book.DeleteSearchFile(removed);
    for (const vlt::client::ResultRow& row : book.rows()) {
        QTextStream(stdout) << row.caption << u": "_s << row.action << u' ' << row.note << Qt::endl;
    }
    QTextStream(stdout) << prompt.texts().join(u'|') << Qt::endl;
    // The files were treated directly through the book and not through the page, so the list is
    // filled again before it is photographed.
    page->SetListFromResultLogAndDB();
    page->list()->setCurrentItem(page->list()->topLevelItem(0));

    bool ok = save(window, out + u"result-page.png"_s);
    page->findChild<QRadioButton*>(u"RdoBtn2"_s)->click();
    // save() stands before `&& ok`, so this picture is taken even if an earlier one failed, and an
    // earlier failure is still remembered.
    ok = save(window, out + u"result-page-kept.png"_s) && ok;
    // The first choice is put back and the list refilled before book.lastView() is read for the
    // wide view and the report.
    page->findChild<QRadioButton*>(u"RdoBtn0"_s)->click();
    page->SetListFromResultLogAndDB();

    {
        vlt::ui::TFormWideView wide(book, u"Veltrana - U"_s, &window);
        // The page is given a pointer to a window that lives only in this block. It must be reset
        // to nullptr before the closing brace, or the page would keep the address of a destroyed
        // window.
        page->setSurface(&wide);
        wide.SetListViewResult(book.rows(), book.lastView().hitTotal, static_cast<int>(book.rows().size()));
        wide.show();
        QTest::qWait(100);
        ok = save(wide, out + u"wide-view.png"_s) && ok;
        page->setSurface(nullptr);
    }

    const vlt::client::ReportFigures figures =
        vlt::client::reportFigures(session.resultList(),
                                   QString::number(book.rows().size()),
                                   book.lastView().hits,
                                   vlt::client::patternCategoryNames(session.patterns().rows()),
                                   session.settings().paths.reportFolder);
    const QString report = vlt::ui::DoCreateReport(figures);
    // An empty path means that no report was made. QFile::copy() does not replace an existing
    // file, so the output folder must not hold a report.pdf yet.
    if (report.isEmpty() || !QFile::copy(report, out + u"report.pdf"_s)) {
        return fail(u"the report was not written"_s);
    }
    QTextStream(stdout) << "wrote " << out << "report.pdf" << Qt::endl;
    window.close();
    // Only a failed picture can still make the exit code 1 here, because the other failures have
    // already returned.
    return ok ? 0 : 1;
}
