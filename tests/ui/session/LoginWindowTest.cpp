// The login window driven through its hooks with fakes: the checks before a login, the password
// character rule on key-down and Enter on key-up, the check boxes, the automatic start, the lock
// and the company panel.

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "TypeText.h"
#include "vlt/client/foundation/UserPrompt.h"
#include "vlt/ui/session/TFormLogin.h"

namespace vlt::ui {
namespace {

using namespace Qt::StringLiterals;

// Compared as a whole with the prompt's text, so the line break has to stay \r\n.
const QString kCharWarning = u"영문, 숫자, 지정된 특수문자만 입력할 수 있습니다.\r\n(특수문자: !, @, #, $, ^, *)"_s;

// A login window over fake hooks that record what the window asked.
struct LoginRig
{
    // The hooks capture `this` and read the members when they are called, not when they are set
    // up. A test can therefore change outcome, locked or companyAccepted after the window exists.
    // The captured address is also why the rig can be neither copied nor moved.
    explicit LoginRig(LoginSetup setup = {}, bool alternate = false)
    {
        setup.caption = u"Veltrana"_s;
        LoginHooks hooks;
        hooks.prompt = &prompt;
        hooks.login = [this](const QString& user, const QString& password, const LoginChecks& checks) {
            logins.append({user, password});
            lastChecks = checks;
            // The lock is set before the outcome is returned, so a window that asks locked() after
            // the login already sees it. Once true it stays true until the test clears it, and the
            // outcome itself is not looked at.
            locked = locked || lockOnFailure;
            return outcome;
        };
        hooks.autoLogin = [this](const LoginChecks& checks) {
            ++autoLogins;
            lastChecks = checks;
            return outcome;
        };
        hooks.companyConfirmed = [this](const QString& id) {
            companies.append(id);
            return companyAccepted;
        };
        hooks.serverInfo = [this] {
            ++serverInfos;
        };
        hooks.locked = [this] {
            return locked;
        };
        hooks.closing = [this](const LoginChecks&) {
            ++closings;
        };
        if (alternate) {
            // Both windows are held through the same TFormLogin pointer, so the tests use one set
            // of accessors for either. The destructor deletes through that pointer too.
            window = new TFormLogin2(std::move(setup), std::move(hooks));
        } else {
            window = new TFormLogin(std::move(setup), std::move(hooks));
        }
    }

    // The destructor body runs before the members are destroyed, so a hook called while the window
    // is being deleted still finds the prompt and the counters alive.
    ~LoginRig() { delete window; }

    LoginRig(const LoginRig&) = delete;
    LoginRig& operator=(const LoginRig&) = delete;
    LoginRig(LoginRig&&) = delete;
    LoginRig& operator=(LoginRig&&) = delete;

    // QApplication::focusWidget() needs an active window, so tests that check the focus or type
    // keys start here. The assertion leaves only this function: on failure the calling test is
    // marked as failed but carries on.
    void showActive()
    {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    client::ScriptedPrompt prompt;
    QList<QPair<QString, QString>> logins;
    QStringList companies;
    LoginChecks lastChecks;
    LoginOutcome outcome;
    TFormLogin* window = nullptr;
    int autoLogins = 0;
    int serverInfos = 0;
    int closings = 0;
    bool companyAccepted = true;
    bool locked = false;
    bool lockOnFailure = false;  // the next failed login is the one that locks
};

// Press and release are separate events because the window uses them for different things: the
// press checks the last character, the release starts the login.
void pressEnter(QWidget* box)
{
    QTest::keyPress(box, Qt::Key_Return);
    QTest::keyRelease(box, Qt::Key_Return);
}

TEST(LoginWindow, EmptyBoxesTakeTheFocusAndNothingIsCalled)
{
    struct Case
    {
        QString user;
        QString password;
        const char* focus;
    };

    // A box holding only spaces counts as empty. When both boxes are empty the user box comes
    // first, as the third case shows.
    const Case cases[] = {
        {u""_s, u"pw1234"_s, "EditUserID"},
        {u"   "_s, u"pw1234"_s, "EditUserID"},
        {u""_s, u""_s, "EditUserID"},
        {u"kim01"_s, u""_s, "EditPassword"},
        {u"kim01"_s, u"  "_s, "EditPassword"},
    };
    for (const Case& c : cases) {
        LoginRig rig;
        rig.showActive();
        rig.window->userBox()->setText(c.user);
        rig.window->passwordBox()->setText(c.password);
        // The focus starts on the button, so finding it in a box afterwards proves that the check
        // moved it there.
        rig.window->loginButton()->setFocus();
        QTest::mouseClick(rig.window->loginButton(), Qt::LeftButton);
        // Without a focused widget the next line would dereference null, so this has to be an
        // assertion.
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromLatin1(c.focus)) << c.focus;
        EXPECT_TRUE(rig.logins.isEmpty());
        EXPECT_TRUE(rig.window->isVisible());
    }
}

TEST(LoginWindow, TrimmedEntriesReachTheLoginAndSuccessCloses)
{
    LoginRig rig;
    rig.outcome.loggedIn = true;
    rig.showActive();
    rig.window->userBox()->setText(u"  kim01 "_s);
    rig.window->passwordBox()->setText(u" pw1234  "_s);
    QTest::mouseClick(rig.window->loginButton(), Qt::LeftButton);
    // The size is asserted before the first entry is read, as indexing an empty list is not
    // allowed.
    ASSERT_EQ(rig.logins.size(), 1);
    EXPECT_EQ(rig.logins[0].first, u"kim01"_s);
    EXPECT_EQ(rig.logins[0].second, u"pw1234"_s);
    EXPECT_EQ(rig.window->result(), QDialog::Accepted);
    EXPECT_FALSE(rig.window->isVisible());
    // An accepted login also passes through the closing hook, and does so once.
    EXPECT_EQ(rig.closings, 1);
}

TEST(LoginWindow, RefusedLastCharacterIsCaughtByEnterAndTheRestLogsIn)
{
    LoginRig rig;
    rig.showActive();
    rig.window->userBox()->setText(u"kim01"_s);
    // Each key-down checks the text already in the box, before the new character is added. When
    // the percent sign is pressed the box holds "pass", which is fine, so the sign gets in
    // unnoticed.
    sessiontest::typeText(rig.window->passwordBox(), u"pass%"_s);
    EXPECT_TRUE(rig.prompt.shown().isEmpty()) << "the percent sign is only caught at the next key";
    EXPECT_EQ(rig.window->passwordBox()->text(), u"pass%"_s);

    // The press of Enter is the next key-down: it finds "pass%", shows the warning and cuts the
    // sign off. It must not log in yet.
    QTest::keyPress(rig.window->passwordBox(), Qt::Key_Return);
    ASSERT_EQ(rig.prompt.shown().size(), 1);
    EXPECT_EQ(rig.prompt.shown()[0].text, kCharWarning);
    EXPECT_EQ(rig.prompt.shown()[0].caption, u"Veltrana"_s);
    EXPECT_EQ(rig.window->passwordBox()->text(), u"pass"_s);
    EXPECT_TRUE(rig.logins.isEmpty()) << "the login runs on the release of Enter";

    // The release finds "pass" in the box and logs in with it, so the user need not press Enter a
    // second time.
    QTest::keyRelease(rig.window->passwordBox(), Qt::Key_Return);
    ASSERT_EQ(rig.logins.size(), 1);
    EXPECT_EQ(rig.logins[0].second, u"pass"_s);
}

TEST(LoginWindow, RefusedCharacterInTheMiddleIsCaughtByTheNextKey)
{
    LoginRig rig;
    rig.showActive();
    // The key-down of "c" finds "ab&" and cuts it to "ab"; "c" and "d" are then added, giving
    // "abcd". The refused character costs one warning, and the key that uncovered it is not lost.
    sessiontest::typeText(rig.window->passwordBox(), u"ab&cd"_s);
    EXPECT_EQ(rig.window->passwordBox()->text(), u"abcd"_s);
    EXPECT_EQ(rig.prompt.texts(), QStringList{kCharWarning});
}

TEST(LoginWindow, HangulDigitsAndTheSixMarksAreAccepted)
{
    LoginRig rig;
    rig.showActive();
    rig.window->userBox()->setText(u"홍길동"_s);
    // The star comes last, so it is the key-down of Enter that checks it. The text has to arrive
    // complete and without a warning.
    const QString typed = u"비밀번호2026!@#$^*"_s;
    sessiontest::typeText(rig.window->passwordBox(), typed);
    pressEnter(rig.window->passwordBox());
    EXPECT_TRUE(rig.prompt.shown().isEmpty());
    ASSERT_EQ(rig.logins.size(), 1);
    EXPECT_EQ(rig.logins[0].first, u"홍길동"_s);
    EXPECT_EQ(rig.logins[0].second, typed);
}

TEST(LoginWindow, ClickingACheckBoxLabelTogglesItsBox)
{
    LoginRig rig;
    rig.showActive();

    struct Case
    {
        session::ClickLabel* label;
        QCheckBox* box;
        const char* caption;
    };

    const Case cases[] = {
        {rig.window->autoLoginLabel(), rig.window->autoLoginBox(), "실행시 자동 로그인하기"},
        {rig.window->autoExecuteLabel(), rig.window->autoExecuteBox(), "컴퓨터 시작할 때 실행하기"},
        {rig.window->autoTrayLabel(), rig.window->autoTrayBox(), "실행시 트레이 아이콘"},
    };
    // Two clicks on each label tick the box and clear it again, so the three boxes are back to
    // unticked when the loop ends.
    for (const Case& c : cases) {
        EXPECT_EQ(c.label->text(), QString::fromUtf8(c.caption));
        EXPECT_FALSE(c.box->isChecked());
        QTest::mouseClick(c.label, Qt::LeftButton);
        EXPECT_TRUE(c.box->isChecked()) << c.caption;
        QTest::mouseClick(c.label, Qt::LeftButton);
        EXPECT_FALSE(c.box->isChecked()) << c.caption;
    }
    // Only the third box is ticked before the login. The checks that reach the hook must show this
    // one and not the others, which would reveal two boxes being mixed up.
    QTest::mouseClick(rig.window->autoTrayLabel(), Qt::LeftButton);
    rig.window->userBox()->setText(u"kim01"_s);
    rig.window->passwordBox()->setText(u"pw1234"_s);
    QTest::mouseClick(rig.window->loginButton(), Qt::LeftButton);
    EXPECT_FALSE(rig.lastChecks.autoLogin);
    EXPECT_FALSE(rig.lastChecks.autoExecute);
    EXPECT_TRUE(rig.lastChecks.autoTray);
}

TEST(LoginWindow, EnforceAutoTicksAndLocksAllThreeBoxes)
{
    LoginSetup setup;
    setup.enforceAuto = true;
    LoginRig rig(setup);
    rig.showActive();
    for (QCheckBox* box : {rig.window->autoLoginBox(), rig.window->autoExecuteBox(), rig.window->autoTrayBox()}) {
        EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
        EXPECT_FALSE(box->isEnabled()) << box->objectName().toStdString();
    }
    // Both routes to a change are tried, the labels here and one of the boxes below. The ticks are
    // checked only after the clicks, so neither route may have cleared them.
    for (session::ClickLabel* label :
         {rig.window->autoLoginLabel(), rig.window->autoExecuteLabel(), rig.window->autoTrayLabel()}) {
        EXPECT_FALSE(label->isEnabled());
        QTest::mouseClick(label, Qt::LeftButton);
    }
    QTest::mouseClick(rig.window->autoExecuteBox(), Qt::LeftButton);
    EXPECT_TRUE(rig.window->autoLoginBox()->isChecked());
    EXPECT_TRUE(rig.window->autoExecuteBox()->isChecked());
    EXPECT_TRUE(rig.window->autoTrayBox()->isChecked());
}

TEST(LoginWindow, NoViewAutoLoginHidesOnlyTheAutoLoginBox)
{
    LoginSetup setup;
    setup.noViewAutoLogin = true;
    // Ticked in the setup to show that hiding the automatic login leaves the start value of
    // another box alone.
    setup.autoExecute = true;
    LoginRig rig(setup);
    rig.showActive();
    EXPECT_FALSE(rig.window->autoLoginBox()->isVisible());
    EXPECT_FALSE(rig.window->autoLoginLabel()->isVisible());
    EXPECT_TRUE(rig.window->autoExecuteBox()->isVisible());
    EXPECT_TRUE(rig.window->autoExecuteBox()->isChecked());
    EXPECT_TRUE(rig.window->autoTrayBox()->isVisible());
}

TEST(LoginWindow, CloseIsRefusedWhileLockedAndTheWindowStaysResponsive)
{
    LoginRig rig;
    rig.showActive();
    rig.window->userBox()->setText(u"kim01"_s);
    rig.window->passwordBox()->setText(u"wrong1"_s);
    rig.outcome.alert = u"아이디 또는 비밀번호가 올바르지 않습니다."_s;
    rig.outcome.blink = true;
    // The window is still unlocked when the button is clicked; the login hook turns the lock on
    // during the call. This is the order of a failed login that uses up the last try.
    rig.lockOnFailure = true;
    QTest::mouseClick(rig.window->loginButton(), Qt::LeftButton);
    ASSERT_EQ(rig.logins.size(), 1);
    EXPECT_FALSE(rig.window->loginButton()->isEnabled());
    EXPECT_EQ(rig.window->alertLabel()->text(), rig.outcome.alert);
    EXPECT_TRUE(rig.window->blinkTimer()->isActive());
    EXPECT_TRUE(rig.window->lockTimer()->isActive());

    // close() returns false when the window refuses its close event. reject() is the separate way
    // out of a dialog, the one Escape takes, so it is tried as well. Neither may reach the closing
    // hook.
    EXPECT_FALSE(rig.window->close());
    rig.window->reject();
    EXPECT_TRUE(rig.window->isVisible());
    EXPECT_EQ(rig.closings, 0);
    rig.window->loginButton()->setEnabled(true);  // even a forced click is refused
    QTest::mouseClick(rig.window->loginButton(), Qt::LeftButton);
    EXPECT_EQ(rig.logins.size(), 1);

    // The blink ends with the alert shown; the event loop kept running meanwhile.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !rig.window->blinkTimer()->isActive(); }, 5000));
    EXPECT_TRUE(rig.window->alertLabel()->isVisible());
    EXPECT_TRUE(rig.window->alertIcon()->isVisible());

    // Nothing informs the window that the lock is over. It has to find out by itself, asking the
    // locked() hook from its lock timer, so the test waits up to five seconds for the button to
    // come back.
    rig.locked = false;
    EXPECT_TRUE(QTest::qWaitFor([&] { return rig.window->loginButton()->isEnabled(); }, 5000));
    // The timer must stop with the lock, and from then on the window can be closed normally.
    EXPECT_FALSE(rig.window->lockTimer()->isActive());
    EXPECT_TRUE(rig.window->close());
    EXPECT_EQ(rig.closings, 1);
}

TEST(LoginWindow, AutomaticStartRunsOffTheScreenThroughItsPostedMessage)
{
    LoginSetup setup;
    setup.startAutomatic = true;
    setup.userId = u"kim01"_s;
    LoginRig rig(setup);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The top left corner sits just past the bottom right of the screen. On a screen of 800 by 600
    // at the origin that is (800, 600), while the last visible pixel is (799, 599).
    EXPECT_EQ(rig.window->pos(), QPoint(screen.width(), screen.height()));
    EXPECT_EQ(rig.autoLogins, 0) << "the login waits for the posted message";
    rig.window->show();
    // The posted message is delivered here, so the login and the closing both happen inside this
    // call.
    QApplication::processEvents();
    EXPECT_EQ(rig.autoLogins, 1);
    EXPECT_TRUE(rig.logins.isEmpty());
    EXPECT_FALSE(rig.window->isVisible()) << "the window closes whatever the outcome";
    EXPECT_EQ(rig.closings, 1);
}

TEST(LoginWindow, LockedAutomaticLoginClosesWhenTheLockEnds)
{
    LoginSetup setup;
    setup.startAutomatic = true;
    LoginRig rig(setup);
    // The lock is set after the window is built but before it is shown, so it is in force when the
    // posted message runs.
    rig.locked = true;
    rig.window->show();
    QApplication::processEvents();
    EXPECT_EQ(rig.autoLogins, 1);
    // The automatic login has run, but the closing that follows it is held back by the lock.
    EXPECT_TRUE(rig.window->isVisible());
    rig.locked = false;
    // No further call is made on the window: it has to notice the end of the lock and close by
    // itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !rig.window->isVisible(); }, 5000));
    EXPECT_EQ(rig.closings, 1);
}

TEST(LoginWindow, ManualStartIsCentredAndFocusesThePasswordOfAKnownUser)
{
    LoginSetup setup;
    setup.userId = u"kim01"_s;
    LoginRig rig(setup);
    rig.showActive();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Checks only that the middle of the window, frame included, lies on the primary screen, not
    // that it is exactly centred.
    EXPECT_TRUE(screen.contains(rig.window->frameGeometry().center()));
    EXPECT_EQ(rig.window->userBox()->text(), u"kim01"_s);
    // The user name is already filled in, so the password is the first thing left to type.
    EXPECT_EQ(QApplication::focusWidget(), rig.window->passwordBox());
    // Gives a wrongly posted automatic login the chance to run before the counter is checked.
    QApplication::processEvents();
    EXPECT_EQ(rig.autoLogins, 0);
}

TEST(LoginWindow, CompanyPanelConfirmsATrimmedIdOfAtMostTwentyCharacters)
{
    LoginSetup setup;
    setup.companyFirst = true;
    LoginRig rig(setup);
    rig.showActive();
    ASSERT_TRUE(rig.window->companyPanelShown());
    EXPECT_EQ(rig.window->companyBox()->maxLength(), 20);

    // An id of spaces is empty once trimmed: the hook is not asked, and the box is cleared.
    rig.window->companyBox()->setText(u"   "_s);
    rig.window->BtnCompanyOkClick();
    EXPECT_TRUE(rig.companies.isEmpty());
    EXPECT_TRUE(rig.window->companyBox()->text().isEmpty());

    // A refused id still reaches the hook, already trimmed, but the panel stays open for another
    // try.
    rig.companyAccepted = false;
    rig.window->companyBox()->setText(u" ACME-01 "_s);
    rig.window->BtnCompanyOkClick();
    EXPECT_EQ(rig.companies, QStringList{u"ACME-01"_s});
    EXPECT_TRUE(rig.window->companyPanelShown());

    // The box is not filled again: the same entry is confirmed a second time, so a refusal must
    // not have emptied it.
    rig.companyAccepted = true;
    rig.window->BtnCompanyOkClick();
    EXPECT_FALSE(rig.window->companyPanelShown());

    rig.window->LabelCompanyClick();
    EXPECT_TRUE(rig.window->companyPanelShown());
    rig.window->LabelServerInfoClick();
    EXPECT_EQ(rig.serverInfos, 1);
}

TEST(LoginWindow, LogosFollowThePartnerAndQuintelFlags)
{
    struct Case
    {
        const char* why;
        bool alternate;
        bool partner;
        bool quintel;
        bool standardShown;
        bool partnerShown;
        bool quintelShown;
    };

    // Exactly one logo is expected in each case. In the standard window the partner flag beats the
    // Quintel flag, which beats the plain logo. The alternate window shows the plain logo even
    // with the Quintel flag set.
    const Case cases[] = {
        {"plain", false, false, false, true, false, false},
        {"Quintel", false, false, true, false, false, true},
        {"partner wins over Quintel", false, true, true, false, true, false},
        {"alternate plain", true, false, false, true, false, false},
        {"alternate ignores Quintel", true, false, true, true, false, false},
        {"alternate partner", true, true, false, false, true, false},
    };
    for (const Case& c : cases) {
        LoginSetup setup;
        setup.partnerLogo = c.partner;
        setup.quintel = c.quintel;
        LoginRig rig(setup, c.alternate);
        // A child of a hidden window is never visible, so the window has to be shown before the
        // logos are checked. It need not be active.
        rig.window->show();
        const auto shown = [&](const QString& name) {
            // Collects every label of that name, so a logo that was never created counts as not
            // shown instead of giving a null pointer.
            const QList<QLabel*> logos = rig.window->findChildren<QLabel*>(name);
            bool any = false;
            for (const QLabel* logo : logos) {
                any = any || logo->isVisible();
            }
            return any;
        };
        EXPECT_EQ(shown(u"ImageLogo"_s), c.standardShown) << c.why;
        EXPECT_EQ(shown(u"ImagePartnerLogo"_s), c.partnerShown) << c.why;
        EXPECT_EQ(shown(u"ImageQuintelLogo"_s), c.quintelShown) << c.why;
    }
}

TEST(LoginWindow, AlternateWindowHasTheSameControlsAndItsImageButtons)
{
    LoginSetup setup;
    setup.supportPhone = u"02-000-0000"_s;
    LoginRig rig(setup, true);
    rig.showActive();
    EXPECT_EQ(rig.window->loginButton()->text(), u"로그인"_s);
    // The image is looked up by its object name and asserted, because a missing one would be null
    // in the click below.
    auto* startImage = rig.window->findChild<session::ClickLabel*>(u"ImageBtnAutoExecute"_s);
    ASSERT_NE(startImage, nullptr);
    QTest::mouseClick(startImage, Qt::LeftButton);
    EXPECT_TRUE(rig.window->autoExecuteBox()->isChecked());
    auto* serverImage = rig.window->findChild<session::ClickLabel*>(u"ImageBtnServerInfo"_s);
    ASSERT_NE(serverImage, nullptr);
    QTest::mouseClick(serverImage, Qt::LeftButton);
    EXPECT_EQ(rig.serverInfos, 1);
    // The character rule has to hold here too: the key-down of "b" finds "a%", cuts it to "a", and
    // the box ends as "ab".
    sessiontest::typeText(rig.window->passwordBox(), u"a%b"_s);
    EXPECT_EQ(rig.window->passwordBox()->text(), u"ab"_s);
}

}  // namespace
}  // namespace vlt::ui
