// The password dialog: its two modes, the locked look that the hooks ask for, and when a refusal
// is shown.

#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "TypeText.h"
#include "vlt/client/foundation/UserPrompt.h"
#include "vlt/ui/session/TFormPassword.h"

namespace vlt::ui {
namespace {

using namespace Qt::StringLiterals;

// A fixed text is enough, since the dialog shows the title that the lock hook supplies. The tests
// do not depend on the clock.
const QString kLockedTitle = u"2026-12-17 10:10:00까지 비활성화"_s;

struct PasswordRig
{
    // The lock is filled in before the dialog is created and shown, because the dialog asks for it
    // on opening.
    explicit PasswordRig(PasswordMode mode, PasswordLock firstLock = {})
        : lock(std::move(firstLock))
    {
        PasswordHooks hooks;
        hooks.prompt = &prompt;
        hooks.caption = u"Veltrana"_s;
        hooks.confirm = [this](const QString& password) {
            typed.append(password);
            // A confirmation replaces the lock state before it returns, so the next lockState()
            // call already reports what the attempt led to. A test chooses that state through
            // lockAfterConfirm.
            lock = lockAfterConfirm;
            return outcome;
        };
        hooks.lockState = [this] {
            ++lockChecks;
            return lock;
        };
        hooks.closing = [this] {
            ++closings;
        };
        dialog = new TFormPassword(mode, std::move(hooks));
        dialog->show();
    }

    // The dialog goes first, while the counters and the prompt that its hooks use still exist.
    ~PasswordRig() { delete dialog; }

    PasswordRig(const PasswordRig&) = delete;
    PasswordRig& operator=(const PasswordRig&) = delete;
    PasswordRig(PasswordRig&&) = delete;
    PasswordRig& operator=(PasswordRig&&) = delete;

    client::ScriptedPrompt prompt;
    QStringList typed;
    PasswordLock lock;
    PasswordLock lockAfterConfirm;
    PasswordOutcome outcome;
    TFormPassword* dialog = nullptr;
    int lockChecks = 0;
    int closings = 0;
};

TEST(PasswordDialog, ModesShowTheirTitleAndNote)
{
    struct Case
    {
        QString title;
        QString note;
        PasswordMode mode;
    };

    const Case cases[] = {
        {u"비밀번호를 입력하십시오"_s, u"*5회 실패할 경우, 10분동안 비활성화 됩니다."_s, PasswordMode::Normal},
        {u"종료를 위한 비밀번호를 입력해주세요"_s, u""_s, PasswordMode::Exit},
    };
    // Each mode gets a fresh rig, so lockChecks counts the opening of that one dialog.
    for (const Case& c : cases) {
        PasswordRig rig(c.mode);
        EXPECT_EQ(rig.dialog->title(), c.title);
        EXPECT_EQ(rig.dialog->noteLabel()->text(), c.note);
        EXPECT_EQ(rig.dialog->passwordBox()->echoMode(), QLineEdit::Password);
        EXPECT_EQ(rig.dialog->okButton()->text(), u"확인"_s);
        EXPECT_EQ(rig.dialog->cancelButton()->text(), u"취소"_s);
        EXPECT_EQ(rig.lockChecks, 1) << "the lock is checked when the dialog opens";
    }
}

TEST(PasswordDialog, LockedLookIsReadOnlyOnSilverWithConfirmDisabled)
{
    PasswordRig rig(PasswordMode::Normal, {false, kLockedTitle});
    EXPECT_EQ(rig.dialog->title(), kLockedTitle);
    EXPECT_TRUE(rig.dialog->passwordBox()->isReadOnly());
    EXPECT_TRUE(rig.dialog->passwordBox()->text().isEmpty());
    EXPECT_EQ(rig.dialog->passwordBox()->palette().color(QPalette::Base), QColor(0xC0, 0xC0, 0xC0));
    // The same silver as one number: 192 * 65536 + 192 * 256 + 192 = 12632256. rgb() also carries
    // the alpha value in its top byte, which the mask removes.
    EXPECT_EQ(rig.dialog->passwordBox()->palette().color(QPalette::Base).rgb() & 0xFFFFFFu, 12632256u);
    EXPECT_FALSE(rig.dialog->okButton()->isEnabled());
    EXPECT_TRUE(rig.dialog->cancelButton()->isEnabled());
    sessiontest::typeText(rig.dialog->passwordBox(), u"secret1"_s);
    EXPECT_TRUE(rig.dialog->passwordBox()->text().isEmpty());
    // Calls the handler directly, past the disabled button. The password must not reach the
    // confirm hook even then.
    rig.dialog->BtnOkClick();
    EXPECT_TRUE(rig.typed.isEmpty());
}

TEST(PasswordDialog, RefusalIsShownOnlyWhileTheDialogStaysUsable)
{
    struct Case
    {
        const char* why = nullptr;
        PasswordLock after;
        bool shown = false;
    };

    // After the fifth refusal the dialog is still usable, so the message is shown. The sixth one
    // locks it, and the title then gives the reason in place of the message.
    const Case cases[] = {
        {"fifth refusal", {true, {}}, true},
        {"sixth refusal locks", {false, kLockedTitle}, false},
    };
    for (const Case& c : cases) {
        PasswordRig rig(PasswordMode::Normal);
        rig.lockAfterConfirm = c.after;
        rig.outcome = {false, u"비밀번호를 다시 확인하시기 바랍니다.(5번 실패)"_s};
        sessiontest::typeText(rig.dialog->passwordBox(), u"wrong1"_s);
        QTest::mouseClick(rig.dialog->okButton(), Qt::LeftButton);
        EXPECT_EQ(rig.typed, QStringList{u"wrong1"_s}) << c.why;
        // One check on opening and one after the refused password; the second is how the dialog
        // learns of a new lock.
        EXPECT_EQ(rig.lockChecks, 2) << c.why;
        EXPECT_TRUE(rig.dialog->isVisible()) << c.why;
        EXPECT_EQ(rig.prompt.texts().size(), c.shown ? 1 : 0) << c.why;
        EXPECT_EQ(rig.dialog->okButton()->isEnabled(), c.after.usable) << c.why;
        // A usable lock state carries an empty title here, and the dialog must then keep the title
        // of its mode.
        EXPECT_EQ(rig.dialog->title(), c.after.usable ? u"비밀번호를 입력하십시오"_s : kLockedTitle) << c.why;
    }
}

TEST(PasswordDialog, AcceptedClosesAndEveryCloseSavesOnce)
{
    PasswordRig accepted(PasswordMode::Exit);
    accepted.outcome.close = true;
    sessiontest::typeText(accepted.dialog->passwordBox(), u"bye1"_s);
    // keyClick() sends both press and release, so this covers Enter whichever of the two the
    // dialog acts on.
    QTest::keyClick(accepted.dialog->passwordBox(), Qt::Key_Return);
    EXPECT_EQ(accepted.typed, QStringList{u"bye1"_s});
    EXPECT_FALSE(accepted.dialog->isVisible());
    EXPECT_EQ(accepted.dialog->result(), QDialog::Accepted);
    EXPECT_EQ(accepted.closings, 1);

    PasswordRig cancelled(PasswordMode::Normal);
    // Cancelling never asks the confirm hook, yet it passes through the closing hook once, just
    // like an accepted password.
    QTest::mouseClick(cancelled.dialog->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(cancelled.typed.isEmpty());
    EXPECT_EQ(cancelled.dialog->result(), QDialog::Rejected);
    EXPECT_EQ(cancelled.closings, 1);
}

}  // namespace
}  // namespace vlt::ui
