/*
 * Edits the server address and port and passes them to a confirm hook. A refused entry shows its
 * message at once and can be corrected. A saved one runs through three steps on a single-shot
 * timer: a pause with the message hidden, the message on show, then back to idle, with the dialog
 * closing if the outcome asks for it.
 */
#include "vlt/ui/session/TFormServerInfo.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "vlt/ui/session/SessionWidgets.h"
#include "vlt/ui/shell/ShellIcons.h"

namespace vlt::ui {
namespace {

using namespace Qt::StringLiterals;

constexpr int kMinWidth = 340;

}  // namespace

// An empty port is replaced by the default one before the user sees the form; the host is trimmed
// only here, and BtnOkClick() passes on both texts as they stand in the boxes.
TFormServerInfo::TFormServerInfo(const QString& host, const QString& port, ServerInfoHooks hooks, QWidget* parent)
    : QDialog(parent)
    , m_hooks(std::move(hooks))
    , m_host(new QLineEdit(host.trimmed(), this))
    , m_port(new QLineEdit(port.isEmpty() ? kDefaultPort.toString() : port, this))
    , m_message(new QLabel(this))
    , m_ok(new QPushButton(u"확인"_s, this))
    , m_cancel(new QPushButton(u"취소"_s, this))
    , m_timer(new QTimer(this))
{
    setObjectName(u"TFormServerInfo"_s);
    setWindowTitle(u"서버 연결정보 설정"_s);
    setWindowIcon(shellIcon(ShellPicture::Program));
    setModal(true);
    session::paintSessionBackground(*this, false);
    setMinimumWidth(kMinWidth);
    m_host->setObjectName(u"EditServerHost"_s);
    m_port->setObjectName(u"EditServerPort"_s);
    m_message->setObjectName(u"LabelMessage"_s);
    m_message->setWordWrap(true);
    m_message->setStyleSheet(u"color: rgb(30,80,160);"_s);
    m_message->hide();
    m_ok->setObjectName(u"BtnOk"_s);
    m_cancel->setObjectName(u"BtnCancel"_s);
    m_ok->setAutoDefault(false);
    m_cancel->setAutoDefault(false);

    auto* form = new QFormLayout;
    form->addRow(u"서버 주소"_s, m_host);
    form->addRow(u"포트"_s, m_port);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_message);
    layout->addLayout(buttons);

    // Each step starts the wait for the next one itself, so the timer must not repeat.
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &TFormServerInfo::timerStep);
    connect(m_ok, &QPushButton::clicked, this, &TFormServerInfo::BtnOkClick);
    connect(m_cancel, &QPushButton::clicked, this, &TFormServerInfo::BtnCancelClick);
}

TFormServerInfo::~TFormServerInfo() = default;

// Ignored unless the steps are idle. When nothing was saved the step stays Idle and the button
// enabled, so the user can try again straight away.
void TFormServerInfo::BtnOkClick()
{
    if (m_step != Step::Idle || !m_hooks.confirm) {
        return;
    }
    const ServerInfoOutcome outcome = m_hooks.confirm(m_host->text(), m_port->text());
    m_message->setText(QString(outcome.message).replace(u"\r\n"_s, u"\n"_s));
    if (!outcome.saved) {
        m_message->setVisible(!outcome.message.isEmpty());
        return;
    }
    // Why: a second confirm while the message stands would save twice and race the close.
    m_ok->setEnabled(false);
    m_closeAfter = outcome.close;
    // Hides an earlier refusal during the first pause, so the new message visibly appears even if
    // its text is the same.
    m_message->hide();
    m_step = Step::Showing;
    m_timer->start(kShowDelayMs);
}

void TFormServerInfo::timerStep()
{
    switch (m_step) {
    case Step::Showing:
        m_message->show();
        // Paints at once instead of waiting for the event loop, so the message is on screen before
        // its display time starts.
        m_message->repaint();
        m_step = Step::Waiting;
        m_timer->start(kCloseDelayMs);
        return;
    case Step::Waiting:
        // Back to Idle before accept(). If the dialog stays open, the message remains visible and
        // the form takes another confirm.
        m_step = Step::Idle;
        m_ok->setEnabled(true);
        if (m_closeAfter) {
            accept();
        }
        return;
    case Step::Idle:
        return;
    }
}

void TFormServerInfo::BtnCancelClick()
{
    // Stopped first, because a pending step could otherwise call accept() after the dialog was
    // rejected.
    m_timer->stop();
    m_step = Step::Idle;
    reject();
}

}  // namespace vlt::ui
