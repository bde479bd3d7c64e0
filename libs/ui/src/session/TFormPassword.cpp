/*
 * Asks for a password in a frameless dialog and hands it to a confirm hook, which decides whether
 * the dialog closes. The lock hook is read at construction and after each attempt that doesn't
 * close, and the title, entry box and OK button all follow its answer. The closing hook runs once,
 * on the first way out.
 */
#include "vlt/ui/session/TFormPassword.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include "vlt/client/foundation/UserPrompt.h"
#include "vlt/ui/shell/ShellIcons.h"

namespace vlt::ui {
namespace {

using namespace Qt::StringLiterals;

constexpr int kMinWidth = 360;
constexpr QStringView kNormalTitle = u"비밀번호를 입력하십시오";
constexpr QStringView kExitTitle = u"종료를 위한 비밀번호를 입력해주세요";
// Display text only: this class counts no failures and times nothing, and the lock state comes
// from the hook.
constexpr QStringView kNormalNote = u"*5회 실패할 경우, 10분동안 비활성화 됩니다.";

}  // namespace

TFormPassword::TFormPassword(PasswordMode mode, PasswordHooks hooks, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_mode(mode)
    , m_hooks(std::move(hooks))
    , m_title(new QLabel(this))
    , m_note(new QLabel(this))
    , m_password(new QLineEdit(this))
    , m_ok(new QPushButton(u"확인"_s, this))
    , m_cancel(new QPushButton(u"취소"_s, this))
{
    setObjectName(u"TFormPassword"_s);
    setWindowIcon(shellIcon(ShellPicture::Program));
    setModal(true);
    session::paintSessionBackground(*this, false);
    setMinimumWidth(kMinWidth);
    m_title->setObjectName(u"LabelTitle"_s);
    m_title->setWordWrap(true);
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    m_note->setObjectName(u"LabelNote"_s);
    m_note->setText(mode == PasswordMode::Normal ? kNormalNote.toString() : QString());
    m_note->setStyleSheet(u"color: rgb(128,128,128);"_s);
    m_password->setObjectName(u"EditPassword"_s);
    m_password->setEchoMode(QLineEdit::Password);
    m_ok->setObjectName(u"BtnOk"_s);
    m_cancel->setObjectName(u"BtnCancel"_s);
    m_ok->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    connect(m_ok, &QPushButton::clicked, this, &TFormPassword::BtnOkClick);
    connect(m_cancel, &QPushButton::clicked, this, &TFormPassword::BtnCancelClick);
    // Enter reaches the handler directly instead of through the button, which is why BtnOkClick()
    // tests the button's enabled state itself.
    connect(m_password, &QLineEdit::returnPressed, this, &TFormPassword::BtnOkClick);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->addWidget(m_title);
    layout->addWidget(m_password);
    layout->addWidget(m_note);
    layout->addLayout(buttons);

    applyLock();
}

TFormPassword::~TFormPassword() = default;

QString TFormPassword::title() const
{
    return m_title->text();
}

// Brings the whole dialog in line with the lock and returns whether a password can be entered.
// When locked, the lock's own title replaces the mode's title, both in the label and as the window
// title.
bool TFormPassword::applyLock()
{
    const QString usableTitle = m_mode == PasswordMode::Normal ? kNormalTitle.toString() : kExitTitle.toString();
    const PasswordLock lock = m_hooks.lockState ? m_hooks.lockState() : PasswordLock{};
    const QString shown = lock.usable ? usableTitle : lock.title;
    m_title->setText(shown);
    setWindowTitle(shown);
    QPalette palette = m_password->palette();
    if (lock.usable) {
        // Takes the colour from the dialog's palette, because the box's own palette may still hold
        // the locked colour.
        palette.setColor(QPalette::Base, QWidget::palette().color(QPalette::Base));
        m_password->setReadOnly(false);
    } else {
        palette.setColor(QPalette::Base, QColor(kLockedColour));
        // Whatever was typed is dropped, so no password stays in a box the user can't edit.
        m_password->clear();
        m_password->setReadOnly(true);
    }
    m_password->setPalette(palette);
    m_ok->setEnabled(lock.usable);
    return lock.usable;
}

void TFormPassword::BtnOkClick()
{
    if (!m_ok->isEnabled() || !m_hooks.confirm) {
        return;
    }
    const PasswordOutcome outcome = m_hooks.confirm(m_password->text());
    if (outcome.close) {
        accept();
        return;
    }
    // applyLock() stands first so that it runs after every failed attempt. If that attempt caused
    // the lock, it returns false and the new title tells the user instead of a warning box.
    if (applyLock() && !outcome.message.isEmpty() && m_hooks.prompt != nullptr) {
        m_hooks.prompt->warning(m_hooks.caption, outcome.message);
    }
    // The rejected text is selected, so the next key typed replaces it.
    m_password->selectAll();
    m_password->setFocus();
}

void TFormPassword::BtnCancelClick()
{
    reject();
}

void TFormPassword::done(int result)
{
    // The flag is set before the call, so the hook can't run twice even if it leads back into
    // done().
    if (!m_closed) {
        m_closed = true;
        if (m_hooks.closing) {
            m_hooks.closing();
        }
    }
    QDialog::done(result);
}

void TFormPassword::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_password->setFocus();
}

void TFormPassword::mousePressEvent(QMouseEvent* event)
{
    if (!m_drag.press(*this, *event)) {
        QDialog::mousePressEvent(event);
    }
}

void TFormPassword::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_drag.move(*this, *event)) {
        QDialog::mouseMoveEvent(event);
    }
}

void TFormPassword::mouseReleaseEvent(QMouseEvent* event)
{
    m_drag.release();
    QDialog::mouseReleaseEvent(event);
}

}  // namespace vlt::ui
