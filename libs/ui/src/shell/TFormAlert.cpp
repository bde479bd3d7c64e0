/*
 * Shows a small alert in the bottom right corner that fades out and closes by itself unless the
 * user steps in. One timer drives the fade, the other repeats the rounds in which the server
 * edition waits for pending log data. The button stops the fade and leads to the question, at once
 * or after those rounds. The ways out all go through close(), and closeEvent stops both timers and
 * emits alertClosed.
 */
#include "vlt/ui/shell/TFormAlert.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "vlt/client/foundation/UserPrompt.h"
#include "vlt/ui/shell/ShellIcons.h"

namespace vlt::ui {
namespace {

constexpr int kWidth = 300;
constexpr int kHeight = 150;
constexpr int kWaitMs = 1000;

}  // namespace

TFormAlert::TFormAlert(const QString& title, const QString& text, AlertServices services, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
    , m_services(std::move(services))
    , m_text(new QLabel(text, this))
    , m_button(new QPushButton(QStringLiteral("권장조치 적용"), this))
    , m_fade(new QTimer(this))
    , m_wait(new QTimer(this))
{
    setObjectName(QStringLiteral("TFormAlert"));
    // The window deletes itself once closed, so it must be created with new, and pointers to it
    // must not be used after alertClosed.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    setWindowIcon(shellIcon(ShellPicture::Program));
    setFixedSize(kWidth, kHeight);
    m_text->setObjectName(QStringLiteral("LabelAlertMsg"));
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* picture = new QLabel(this);
    picture->setPixmap(shellIcon(ShellPicture::Program).pixmap(40, 40));
    picture->setAlignment(Qt::AlignTop);
    auto* top = new QHBoxLayout;
    top->addWidget(picture);
    top->addWidget(m_text, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(m_button);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 10);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // QRect::right() is the last pixel inside the area, hence the + 1: with a right edge of
        // 1919 the window starts at 1620 and covers 1620 to 1919.
        move(area.right() - kWidth + 1, area.bottom() - kHeight + 1);
    }
    setWindowOpacity(1.0);
    m_fade->setInterval(kTickMs);
    connect(m_fade, &QTimer::timeout, this, &TFormAlert::TimerAlertTimer);
    m_wait->setInterval(kWaitMs);
    connect(m_wait, &QTimer::timeout, this, &TFormAlert::waitRound);
    connect(m_button, &QPushButton::clicked, this, &TFormAlert::BtnRecommendClick);
    m_fade->start();
}

TFormAlert::~TFormAlert() = default;

void TFormAlert::TimerAlertTimer()
{
    const bool done = m_state.tick();
    // The cast keeps this from being an integer division, which would drop the steps between 0 and
    // 1.
    setWindowOpacity(m_state.opacity() / double(client::AlertFade::kFullOpacity));
    if (done) {
        close();
    }
}

void TFormAlert::enterEvent(QEnterEvent* event)
{
    if (!m_userActing) {
        m_state.mouseEnter();
        setWindowOpacity(1.0);
        m_fade->stop();
    }
    QWidget::enterEvent(event);
}

void TFormAlert::leaveEvent(QEvent* event)
{
    // Once the user has pressed the button, the fade must not start again, or it could close the
    // window during the waiting rounds.
    if (!m_userActing) {
        m_fade->start();
    }
    QWidget::leaveEvent(event);
}

void TFormAlert::BtnRecommendClick()
{
    m_fade->stop();
    if (m_services.serverEdition) {
        // Disabled so that a second click cannot start another round while the first is still
        // being worked through.
        m_button->setEnabled(false);
        m_userActing = true;
        setWindowOpacity(1.0);
        // The first round runs at once; only the later ones wait for the timer.
        waitRound();
        return;
    }
    ask();
}

void TFormAlert::waitRound()
{
    // Without a pendingLog callback nothing counts as pending.
    const bool pending = m_services.pendingLog && m_services.pendingLog();
    // Proceed and GiveUp stop the timer and return. ShowWait and Wait go on below, where the log
    // is sent again and the timer is kept running for the next round.
    switch (m_waitRounds.round(pending)) {
    case client::RecommendWait::Step::Proceed:
        m_wait->stop();
        ask();
        return;
    case client::RecommendWait::Step::ShowWait:
        if (m_services.prompt != nullptr) {
            m_services.prompt->warning(m_services.caption, client::kRecommendWaitText.toString());
        }
        break;
    case client::RecommendWait::Step::Wait:
        break;
    case client::RecommendWait::Step::GiveUp:
        m_wait->stop();
        if (m_services.prompt != nullptr) {
            m_services.prompt->warning(m_services.caption, client::kRecommendGiveUpText.toString());
        }
        close();
        return;
    }
    if (m_services.sendLog) {
        m_services.sendLog();
    }
    // Why: the window thread keeps running between rounds; the next round comes from the timer.
    if (!m_wait->isActive()) {
        m_wait->start();
    }
}

void TFormAlert::ask()
{
    // Without a prompt the answer is no, so the action is not applied unasked. The window closes
    // after either answer.
    const bool yes =
        m_services.prompt != nullptr
        && m_services.prompt->question(m_services.caption, client::recommendedActionQuestion(m_services.defaultAction));
    if (yes && m_services.applyAction) {
        m_services.applyAction();
    }
    close();
}

void TFormAlert::closeEvent(QCloseEvent* event)
{
    m_fade->stop();
    m_wait->stop();
    // Reset before the signal goes out, so that receivers find the alert at rest with both timers
    // stopped.
    m_userActing = false;
    Q_EMIT alertClosed();
    QWidget::closeEvent(event);
}

}  // namespace vlt::ui
