// Takes the screenshots of the main window's three panels, the settings pages, the tray menu and
// the post-scan alert of a stand-alone installation. Not a test: run it under Xvfb, e.g.
//
//   xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" ui_shell_screenshots <output folder>
//
// QT_SCALE_FACTOR=1.5 gives the same windows at 150 %.

#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include "ShellFixture.h"
#include "vlt/core/AnsiCodec.h"
#include "vlt/ui/ScanPage.h"
#include "vlt/ui/shell/ShellTray.h"
#include "vlt/ui/shell/TFormAlert.h"

namespace {

using namespace Qt::StringLiterals;

bool save(QWidget& widget, const QString& path)
{
    QApplication::processEvents();
    const bool saved = widget.grab().save(path, "PNG");
    QTextStream(stdout) << (saved ? "wrote " : "could not write ") << path << Qt::endl;
    return saved;
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 2) {
        QTextStream(stderr) << "usage: ui_shell_screenshots <output folder>" << Qt::endl;
        return 2;
    }
    const QString out = QFileInfo(args[1]).absoluteFilePath() + u'/';
    QDir().mkpath(out);
    const QString suffix = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? u"-150"_s : QString();
    vlt::ui::useKoreanFont();

    vlt::ui::shelltest::Shell shell;
    // Made-up files: the resident numbers carry a valid check digit and belong to nobody.
    const QString& number = vlt::ui::shelltest::kNumber;
    vlt::ui::shelltest::writeFile(shell.data + u"문서/고객명단.txt"_s,
                                  vlt::ansi::fromUnicode(u"이름,번호\r\n김가상,"_s + number + u"\r\n"_s));
    vlt::ui::shelltest::writeFile(shell.data + u"바탕화면/메모.txt"_s,
                                  vlt::ansi::fromUnicode(u"메모 "_s + number + u" 확인\r\n"_s));
    if (!shell.start()) {
        QTextStream(stderr) << shell.shown() << Qt::endl;
        return 1;
    }
    vlt::ui::TFormVeltranaMain& window = *shell.window;
    window.show();
    bool ok = save(window, out + u"shell-scan"_s + suffix + u".png"_s);
    window.ImageMenu3SetupClick();
    for (int page = 1; page <= 5; ++page) {
        window.ActionSetupMenuClick(page);
        if (window.selectedSetupMenu() == page) {
            ok = save(window, out + u"shell-settings-%1"_s.arg(page) + suffix + u".png"_s) && ok;
        }
    }
    window.ActionMainMenuClick(1);
    QSignalSpy finished(window.scanPage(), &vlt::ui::ScanPage::scanFinished);
    window.scanPage()->startScan({shell.data});
    if (!finished.wait(120000)) {
        QTextStream(stderr) << "the scan did not finish: " << shell.shown() << Qt::endl;
        return 1;
    }
    (void)QTest::qWaitFor([&] { return window.alert() != nullptr; }, 5000);
    ok = save(window, out + u"shell-results"_s + suffix + u".png"_s) && ok;
    if (window.alert() != nullptr) {
        window.alert()->fadeTimer()->stop();
        ok = save(*window.alert(), out + u"shell-alert"_s + suffix + u".png"_s) && ok;
    }
    if (window.tray() != nullptr) {
        QMenu* menu = window.tray()->menu();
        menu->popup(QPoint(100, 100));
        QTest::qWait(200);
        ok = save(*menu, out + u"shell-tray-menu"_s + suffix + u".png"_s) && ok;
        menu->hide();
    }
    return ok ? 0 : 1;
}
