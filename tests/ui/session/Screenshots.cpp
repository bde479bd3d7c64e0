// Takes the screenshots of the login windows, the server address dialog and the password dialog.
// Not a test: run it under Xvfb, e.g.
//
//   xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" ui_session_screenshots <output folder>
//
// QT_SCALE_FACTOR=1.5 gives the same windows at 150 %.

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTextStream>

#include "vlt/ui/TFormVeltranaMain.h"
#include "vlt/ui/session/TFormLogin.h"
#include "vlt/ui/session/TFormPassword.h"
#include "vlt/ui/session/TFormServerInfo.h"

namespace {

using namespace Qt::StringLiterals;

// Shows the widget, grabs it and hides it again. processEvents() runs between show() and grab() so
// that layout and paint events queued by show() are handled before the picture is taken. The
// outcome is printed with the path and returned, so one failed picture does not stop the run.
bool save(QWidget& widget, const QString& path)
{
    widget.show();
    QApplication::processEvents();
    const bool saved = widget.grab().save(path, "PNG");
    QTextStream(stdout) << (saved ? "wrote " : "could not write ") << path << Qt::endl;
    widget.hide();
    return saved;
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // Read after the QApplication exists, because its constructor takes Qt's own options, such as
    // -platform, out of the arguments. A size of 2 is the program name plus the folder.
    const QStringList args = QApplication::arguments();
    if (args.size() != 2) {
        QTextStream(stderr) << "usage: ui_session_screenshots <output folder>" << Qt::endl;
        return 2;
    }
    // The added slash lets the file names below be joined by plain concatenation: "shots" started
    // from /tmp gives "/tmp/shots/" and then "/tmp/shots/login.png". A folder that cannot be
    // created shows up as failed saves and exit code 1.
    const QString out = QFileInfo(args[1]).absoluteFilePath() + u'/';
    QDir().mkpath(out);
    // Keeps the scaled pictures beside the plain ones in the same folder: login.png and
    // login-150.png. Only the presence of the variable counts here, not its value.
    const QString suffix = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? u"-150"_s : QString();
    vlt::ui::useKoreanFont();
    bool ok = true;

    vlt::ui::LoginSetup setup;
    setup.caption = u"Tessaly Service(VLT)"_s;
    setup.userId = u"kim01"_s;
    setup.autoExecute = true;
    {
        vlt::ui::TFormLogin login(setup, {});
        // save() stands left of && so that it still runs after an earlier failure, while ok stays
        // false once a picture has failed.
        ok = save(login, out + u"login"_s + suffix + u".png"_s) && ok;
        login.passwordBox()->setText(u"pw1234"_s);
        login.showAlert(u"아이디 또는 비밀번호를 확인하십시오."_s);
        ok = save(login, out + u"login-alert"_s + suffix + u".png"_s) && ok;
        login.LabelCompanyClick();
        login.companyBox()->setText(u"ACME-01"_s);
        ok = save(login, out + u"login-company"_s + suffix + u".png"_s) && ok;
    }
    {
        // Works on a copy, so the base setup stays as it is for the alternate window further down.
        vlt::ui::LoginSetup enforced = setup;
        enforced.enforceAuto = true;
        vlt::ui::TFormLogin login(enforced, {});
        ok = save(login, out + u"login-enforce-auto"_s + suffix + u".png"_s) && ok;
    }
    {
        vlt::ui::LoginSetup alternate = setup;
        alternate.partnerLogo = true;
        alternate.tradora = true;
        alternate.supportPhone = u"고객지원 02-000-0000"_s;
        vlt::ui::TFormLogin2 login(alternate, {});
        ok = save(login, out + u"login-alternate"_s + suffix + u".png"_s) && ok;
    }
    {
        // The empty port makes the dialog fill in its default, which ServerInfoTest.cpp expects to
        // be 9900.
        vlt::ui::TFormServerInfo dialog(u"vlt.example.test"_s, QString(), {});
        ok = save(dialog, out + u"server-info"_s + suffix + u".png"_s) && ok;
        dialog.messageLabel()->setText(u"서버 연결 정보를 저장하였습니다."_s);
        // The label starts hidden, so it is shown by hand here instead of going through a confirm
        // hook and the dialog's timer.
        dialog.messageLabel()->show();
        ok = save(dialog, out + u"server-info-saved"_s + suffix + u".png"_s) && ok;
    }
    {
        vlt::ui::TFormPassword dialog(vlt::ui::PasswordMode::Normal, {});
        ok = save(dialog, out + u"password"_s + suffix + u".png"_s) && ok;
    }
    {
        vlt::ui::PasswordHooks hooks;
        // A fixed answer keeps the locked picture the same on every run, whatever the clock says.
        hooks.lockState = [] {
            return vlt::ui::PasswordLock{false, u"2026-12-17 10:10:00까지 비활성화"_s};
        };
        vlt::ui::TFormPassword dialog(vlt::ui::PasswordMode::Normal, std::move(hooks));
        ok = save(dialog, out + u"password-locked"_s + suffix + u".png"_s) && ok;
    }
    {
        vlt::ui::TFormPassword dialog(vlt::ui::PasswordMode::Exit, {});
        ok = save(dialog, out + u"password-exit"_s + suffix + u".png"_s) && ok;
    }
    return ok ? 0 : 1;
}
