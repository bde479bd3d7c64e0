/*
 * Shows the login dialog in two looks and turns what the user does into calls on the supplied
 * hooks, which do the real work. The constructor builds the widgets, applies the setup, places the
 * window and reads the lock, in that order. A manual login starts from the button or from Enter,
 * an automatic one from an event the dialog posts to itself; both end in the same outcome
 * handling, which shows the alert and reads the lock again. While the lock hook reports true,
 * login is disabled, a timer polls, and the window refuses to close.
 */
#include "vlt/ui/session/TFormLogin.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "vlt/client/foundation/UserPrompt.h"
#include "vlt/client/session/PasswordCharRule.h"
#include "vlt/ui/shell/ShellIcons.h"

namespace vlt::ui {
namespace {

using namespace Qt::StringLiterals;

constexpr int kCompanyIdMax = 20;
constexpr int kMinWidth = 380;
// The count is odd because the sequence starts hidden and has to end with the alert visible.
constexpr int kBlinkHalves = 5;  // after the first hide: show, hide, show, hide, show

enum class Logo
{
    Standard,
    Partner,
    Quintel,
};

QLabel* makeLogo(Logo kind, QWidget* parent)
{
    auto* logo = new QLabel(parent);
    switch (kind) {
    case Logo::Standard:
        logo->setObjectName(u"ImageLogo"_s);
        logo->setText(u"<span style='font-size:16pt; font-weight:bold; color:#1e50a0;'>Veltrana</span>"_s);
        break;
    case Logo::Partner:
        logo->setObjectName(u"ImagePartnerLogo"_s);
        logo->setText(u"<span style='font-size:16pt; font-weight:bold; color:#2f6b3a;'>Veltrana</span>"
                      u"<span style='font-size:10pt; color:#2f6b3a;'> Partner</span>"_s);
        break;
    case Logo::Quintel:
        logo->setObjectName(u"ImageQuintelLogo"_s);
        logo->setText(u"<span style='font-size:16pt; font-weight:bold; color:#7a2f8f;'>Quintel</span>"_s);
        break;
    }
    logo->setTextFormat(Qt::RichText);
    logo->setAlignment(Qt::AlignCenter);
    return logo;
}

// Key_Return is the main key and Key_Enter the one on the keypad; both have to submit the login.
bool isEnter(const QKeyEvent& key)
{
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

}  // namespace

TFormLogin::TFormLogin(LoginSetup setup, LoginHooks hooks, QWidget* parent)
    : TFormLogin(Look::Standard, std::move(setup), std::move(hooks), parent)
{}

// The order in the body matters: build() creates the widgets that applySetup() fills, place()
// needs their final visibility to size the window, and refreshLock() may start the poll timer, so
// its interval and connection are set up first.
TFormLogin::TFormLogin(Look look, LoginSetup setup, LoginHooks hooks, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_setup(std::move(setup))
    , m_hooks(std::move(hooks))
    , m_look(look)
    , m_blink(new QTimer(this))
    , m_lockPoll(new QTimer(this))
{
    setObjectName(look == Look::Standard ? u"TFormLogin"_s : u"TFormLogin2"_s);
    setWindowTitle(m_setup.caption);
    setWindowIcon(shellIcon(ShellPicture::Program));
    setModal(true);
    build(look);
    applySetup(look);
    m_blink->setInterval(kBlinkMs);
    connect(m_blink, &QTimer::timeout, this, &TFormLogin::blinkStep);
    m_lockPoll->setInterval(kLockPollMs);
    connect(m_lockPoll, &QTimer::timeout, this, &TFormLogin::refreshLock);
    place();
    refreshLock();
}

TFormLogin::~TFormLogin() = default;

void TFormLogin::build(Look look)
{
    session::paintSessionBackground(*this, look == Look::Alternate && m_setup.tradora);
    setMinimumWidth(kMinWidth);

    auto* close = new session::ClickLabel(QString(), this);
    close->setObjectName(u"ImageClose"_s);
    close->setPixmap(style()->standardIcon(QStyle::SP_TitleBarCloseButton).pixmap(16, 16));
    close->setCursor(Qt::PointingHandCursor);
    connect(close, &session::ClickLabel::clicked, this, &QDialog::close);
    auto* top = new QHBoxLayout;
    top->addStretch(1);
    top->addWidget(close);

    // Both panels get their own set of logos. The labels are collected in lists so that
    // applySetup() can switch the same logo on both panels at once; the Quintel label exists only
    // in the standard look, so its list stays empty in the other.
    auto logoRow = [this](QWidget* panel, QVBoxLayout* layout) {
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        QLabel* standard = makeLogo(Logo::Standard, panel);
        QLabel* partner = makeLogo(Logo::Partner, panel);
        row->addWidget(standard);
        row->addWidget(partner);
        m_standardLogos.append(standard);
        m_partnerLogos.append(partner);
        if (m_look == Look::Standard) {
            QLabel* quintel = makeLogo(Logo::Quintel, panel);
            row->addWidget(quintel);
            m_quintelLogos.append(quintel);
        }
        row->addStretch(1);
        layout->addLayout(row);
        layout->addSpacing(8);
    };

    // The company panel.
    m_companyPanel = new QWidget(this);
    m_companyPanel->setObjectName(u"PanelCompany"_s);
    auto* companyLayout = new QVBoxLayout(m_companyPanel);
    logoRow(m_companyPanel, companyLayout);
    m_company = new QLineEdit(m_companyPanel);
    m_company->setObjectName(u"EditCompanyID"_s);
    m_company->setMaxLength(kCompanyIdMax);
    m_company->setPlaceholderText(u"사업자 ID"_s);
    auto* companyOk = new QPushButton(u"확인"_s, m_companyPanel);
    companyOk->setObjectName(u"BtnCompanyOk"_s);
    // In a QDialog a push button is auto-default unless told otherwise, and Enter in a field would
    // then press it.
    companyOk->setAutoDefault(false);
    connect(companyOk, &QPushButton::clicked, this, &TFormLogin::BtnCompanyOkClick);
    auto* companyRow = new QHBoxLayout;
    companyRow->addWidget(m_company, 1);
    companyRow->addWidget(companyOk);
    companyLayout->addLayout(companyRow);
    companyLayout->addStretch(1);

    // The login panel.
    m_loginPanel = new QWidget(this);
    m_loginPanel->setObjectName(u"PanelLogin"_s);
    auto* loginLayout = new QVBoxLayout(m_loginPanel);
    logoRow(m_loginPanel, loginLayout);
    m_user = new QLineEdit(m_loginPanel);
    m_user->setObjectName(u"EditUserID"_s);
    m_user->setPlaceholderText(u"사용자 ID"_s);
    m_password = new QLineEdit(m_loginPanel);
    m_password->setObjectName(u"EditPassword"_s);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(u"비밀번호"_s);
    // The filter sends the password box's key events through eventFilter(), which checks
    // characters and handles Enter.
    m_password->installEventFilter(this);
    m_login = new QPushButton(u"로그인"_s, m_loginPanel);
    m_login->setObjectName(u"ImageBtnLogin"_s);
    m_login->setAutoDefault(false);
    // Makes the button as tall as the two entry boxes beside it plus 6 pixels for the gap.
    m_login->setMinimumHeight(m_password->sizeHint().height() * 2 + 6);
    connect(m_login, &QPushButton::clicked, this, &TFormLogin::ImageBtnLoginClick);
    auto* boxes = new QVBoxLayout;
    boxes->addWidget(m_user);
    boxes->addWidget(m_password);
    auto* entryRow = new QHBoxLayout;
    entryRow->addLayout(boxes, 1);
    entryRow->addWidget(m_login);
    loginLayout->addLayout(entryRow);

    m_alertIcon = new QLabel(m_loginPanel);
    m_alertIcon->setObjectName(u"ImageAlert"_s);
    m_alertIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
    m_alert = new QLabel(m_loginPanel);
    m_alert->setObjectName(u"LabelAlert"_s);
    m_alert->setWordWrap(true);
    m_alert->setStyleSheet(u"color: rgb(200,0,0);"_s);
    auto* alertRow = new QHBoxLayout;
    alertRow->addWidget(m_alertIcon, 0, Qt::AlignTop);
    alertRow->addWidget(m_alert, 1);
    loginLayout->addLayout(alertRow);
    // Why: the alert's place stays reserved, so a blink or a message never moves the other controls.
    for (QLabel* part : {static_cast<QLabel*>(m_alertIcon), m_alert}) {
        QSizePolicy policy = part->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        part->setSizePolicy(policy);
        part->hide();
    }
    // Reserves two text lines, so a message that wraps once needs no more room than a short one.
    m_alert->setMinimumHeight(m_alert->fontMetrics().lineSpacing() * 2);

    // Builds one option row from a bare check box and a separate clickable label. The box and
    // label parameters are references to the members, so the call also fills in the fields that
    // applySetup() and checks() use later.
    auto checkRow = [this](QGridLayout* grid,
                           int row,
                           const QString& name,
                           const QString& text,
                           QCheckBox*& box,
                           session::ClickLabel*& label) {
        box = new QCheckBox(m_loginPanel);
        box->setObjectName(u"CheckBox"_s + name);
        label = new session::ClickLabel(text, m_loginPanel);
        label->setObjectName(u"Label"_s + name);
        label->setCursor(Qt::PointingHandCursor);
        // The lambda outlives this call, so it keeps its own copy of the pointer. The isEnabled()
        // test stops a click on the text from flipping an option whose box has been disabled.
        QCheckBox* target = box;
        connect(label, &session::ClickLabel::clicked, this, [target] {
            if (target->isEnabled()) {
                target->toggle();
            }
        });
        grid->addWidget(box, row, 0);
        grid->addWidget(label, row, 1);
    };
    auto* checks = new QGridLayout;
    checks->setColumnStretch(1, 1);
    checkRow(checks, 0, u"AutoLogin"_s, u"실행시 자동 로그인하기"_s, m_autoLogin, m_autoLoginLabel);
    checkRow(checks, 1, u"AutoExecute"_s, u"컴퓨터 시작할 때 실행하기"_s, m_autoExecute, m_autoExecuteLabel);
    checkRow(checks, 2, u"AutoTray"_s, u"실행시 트레이 아이콘"_s, m_autoTray, m_autoTrayLabel);
    loginLayout->addLayout(checks);

    auto* links = new QHBoxLayout;
    session::ClickLabel* companyLink = session::makeLink(u"사업자 ID 설정"_s, u"LabelCompany"_s, m_loginPanel);
    session::ClickLabel* serverLink = session::makeLink(u"서버 연결정보 설정"_s, u"LabelServerInfo"_s, m_loginPanel);
    connect(companyLink, &session::ClickLabel::clicked, this, &TFormLogin::LabelCompanyClick);
    connect(serverLink, &session::ClickLabel::clicked, this, &TFormLogin::LabelServerInfoClick);
    links->addWidget(companyLink);
    links->addStretch(1);
    links->addWidget(serverLink);
    loginLayout->addLayout(links);

    if (look == Look::Alternate) {
        // Image buttons beside the links, and the support line.
        auto imageButton = [this](const QString& name, QStyle::StandardPixmap picture, const QString& tip) {
            auto* button = new session::ClickLabel(QString(), m_loginPanel);
            button->setObjectName(name);
            button->setPixmap(style()->standardIcon(picture).pixmap(24, 24));
            button->setToolTip(tip);
            button->setCursor(Qt::PointingHandCursor);
            return button;
        };
        session::ClickLabel* companyImage =
            imageButton(u"ImageBtnCompany"_s, QStyle::SP_FileDialogInfoView, u"사업자 ID 설정"_s);
        session::ClickLabel* serverImage =
            imageButton(u"ImageBtnServerInfo"_s, QStyle::SP_DriveNetIcon, u"서버 연결정보 설정"_s);
        session::ClickLabel* startImage =
            imageButton(u"ImageBtnAutoExecute"_s, QStyle::SP_ComputerIcon, u"컴퓨터 시작할 때 실행하기"_s);
        connect(companyImage, &session::ClickLabel::clicked, this, &TFormLogin::LabelCompanyClick);
        connect(serverImage, &session::ClickLabel::clicked, this, &TFormLogin::LabelServerInfoClick);
        // Acts on the same check box as the option row, so checks() has a single source for this
        // option, and a disabled box stays unchanged.
        connect(startImage, &session::ClickLabel::clicked, this, [this] {
            if (m_autoExecute->isEnabled()) {
                m_autoExecute->toggle();
            }
        });
        auto* images = new QHBoxLayout;
        images->addWidget(companyImage);
        images->addWidget(serverImage);
        images->addWidget(startImage);
        images->addStretch(1);
        auto* phone = new QLabel(m_setup.supportPhone, m_loginPanel);
        phone->setObjectName(u"LabelSupportTel"_s);
        images->addWidget(phone);
        loginLayout->addLayout(images);
    }
    loginLayout->addStretch(1);

    m_panels = new QStackedWidget(this);
    // The first widget added becomes the current page, so the login panel is up until applySetup()
    // chooses.
    m_panels->addWidget(m_loginPanel);
    m_panels->addWidget(m_companyPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 8, 14, 14);
    layout->addLayout(top);
    layout->addWidget(m_panels, 1);
}

// Copies the setup into the widgets. The saved check states go in first because enforceAuto,
// further down, has to override them; the choice of the first panel comes last.
void TFormLogin::applySetup(Look look)
{
    m_autoLogin->setChecked(m_setup.autoLogin);
    m_autoExecute->setChecked(m_setup.autoExecute);
    m_autoTray->setChecked(m_setup.autoTray);
    // Hiding a box doesn't change its check state: checks() still reports the saved value of an
    // option the user can't see.
    const bool autoLoginShown = m_setup.showAutoLogin && !m_setup.noViewAutoLogin;
    m_autoLogin->setVisible(autoLoginShown);
    m_autoLoginLabel->setVisible(autoLoginShown);
    m_autoTray->setVisible(m_setup.showTray);
    m_autoTrayLabel->setVisible(m_setup.showTray);
    // Enforced options are all ticked and locked, whatever the saved values were. The labels are
    // disabled as well, which also makes ClickLabel ignore clicks on them.
    if (m_setup.enforceAuto) {
        for (QCheckBox* box : {m_autoLogin, m_autoExecute, m_autoTray}) {
            box->setChecked(true);
            box->setEnabled(false);
        }
        for (session::ClickLabel* label : {m_autoLoginLabel, m_autoExecuteLabel, m_autoTrayLabel}) {
            label->setEnabled(false);
        }
    }

    // Exactly one logo shows on each panel. The partner logo wins over Quintel, and Quintel needs
    // the standard look: with partnerLogo and quintel both set only the partner logo shows, and
    // with quintel alone in the alternate look the standard logo shows.
    const bool quintel = look == Look::Standard && !m_setup.partnerLogo && m_setup.quintel;
    for (QLabel* logo : std::as_const(m_partnerLogos)) {
        logo->setVisible(m_setup.partnerLogo);
    }
    for (QLabel* logo : std::as_const(m_quintelLogos)) {
        logo->setVisible(quintel);
    }
    for (QLabel* logo : std::as_const(m_standardLogos)) {
        logo->setVisible(!m_setup.partnerLogo && !quintel);
    }
    if (m_setup.companyFirst) {
        showCompanyPanel();
    } else {
        showLoginPanel();
    }
}

// Sizes the window to its content first, because centring uses the final width and height. Without
// a screen it assumes an area of 1024 by 768.
void TFormLogin::place()
{
    adjustSize();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen != nullptr ? screen->geometry() : QRect(0, 0, 1024, 768);
    if (m_setup.startAutomatic) {
        // Why: an automatic login runs without being seen; the window sits just past the screen.
        move(area.width(), area.height());
        // Posted rather than called, so the login hook runs from the event loop after construction
        // has finished. Qt owns the event once it is posted and deletes it after delivery.
        QCoreApplication::postEvent(this, new AutoLoginEvent);
        return;
    }
    // On a 1920 by 1080 screen the centre is (959,539), so a window of 380 by 300 goes to
    // (769,389).
    move(area.center() - QPoint(width() / 2, height() / 2));
}

bool TFormLogin::companyPanelShown() const
{
    return m_panels->currentWidget() == m_companyPanel;
}

void TFormLogin::showCompanyPanel()
{
    m_panels->setCurrentWidget(m_companyPanel);
    session::paintSessionBackground(*this, m_look == Look::Alternate && m_setup.tradora);
    m_company->setFocus();
}

void TFormLogin::showLoginPanel()
{
    m_panels->setCurrentWidget(m_loginPanel);
}

// Sets the starting focus on the first show only; a later show must not overwrite what the user
// has typed. With the login panel up, a known user ID is filled in and the cursor goes straight to
// the password.
void TFormLogin::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_shownOnce) {
        return;
    }
    m_shownOnce = true;
    if (companyPanelShown()) {
        m_company->setFocus();
        return;
    }
    m_user->setFocus();
    if (!m_setup.userId.isEmpty()) {
        m_user->setText(m_setup.userId);
        m_password->setFocus();
    }
}

LoginChecks TFormLogin::checks() const
{
    return {m_autoLogin->isChecked(), m_autoExecute->isChecked(), m_autoTray->isChecked()};
}

// Replaces the alert and its icon together; an empty text hides both.
void TFormLogin::showAlert(const QString& text)
{
    // A blink still running for the previous message would otherwise go on toggling the new one,
    // or show an alert that has just been cleared.
    m_blink->stop();
    m_alert->setText(QString(text).replace(u"\r\n"_s, u"\n"_s));
    m_alert->setVisible(!text.isEmpty());
    m_alertIcon->setVisible(!text.isEmpty());
}

// Hides the alert and lets blinkStep() toggle it on each tick. With no text there is nothing to
// blink, and the toggling would bring up the icon beside an empty label.
void TFormLogin::blinkAlert()
{
    if (m_alert->text().isEmpty()) {
        return;
    }
    m_alert->hide();
    m_alertIcon->hide();
    m_blinkSteps = kBlinkHalves;
    m_blink->start();
}

void TFormLogin::blinkStep()
{
    // isVisibleTo() ignores whether the dialog itself is on screen, which isVisible() would not,
    // so the toggle still alternates in a window that isn't shown.
    const bool show = !m_alert->isVisibleTo(this);
    m_alert->setVisible(show);
    m_alertIcon->setVisible(show);
    // Starting from 5, the ticks show, hide, show, hide, show and count down 4, 3, 2, 1, 0; the
    // timer stops on the last with the alert visible.
    if (--m_blinkSteps <= 0) {
        m_blink->stop();
    }
}

// Reads the lock hook and brings the login button and the poll timer in line with it. While
// locked, the timer calls this method again until the hook reports false; a missing hook counts as
// unlocked. A close that was put off by the lock is carried out here.
void TFormLogin::refreshLock()
{
    const bool locked = m_hooks.locked && m_hooks.locked();
    m_login->setEnabled(!locked);
    if (locked) {
        if (!m_lockPoll->isActive()) {
            m_lockPoll->start();
        }
        return;
    }
    m_lockPoll->stop();
    if (m_closeWhenUnlocked) {
        // Cleared before close(), so a nested or later call can't request the same close again.
        m_closeWhenUnlocked = false;
        close();
    }
}

// The alert text has to be set before blinkAlert(), which reads it from the label, and showAlert()
// would stop a blink started earlier. The lock is read again at the end because the attempt may
// have changed it.
void TFormLogin::finishAttempt(const LoginOutcome& outcome)
{
    showAlert(outcome.alert);
    if (outcome.blink) {
        blinkAlert();
    }
    refreshLock();
}

// Checks in order: no attempt running, not locked, user ID present, password present, hook set. A
// missing entry only moves the focus to its box. The lock is asked directly, because Enter in the
// password box comes here without passing the disabled button.
void TFormLogin::ImageBtnLoginClick()
{
    if (m_busy || (m_hooks.locked && m_hooks.locked())) {
        return;
    }
    const QString user = m_user->text().trimmed();
    if (user.isEmpty()) {
        m_user->setFocus();
        return;
    }
    // Spaces at either end are dropped, so a password made only of spaces counts as empty.
    const QString password = m_password->text().trimmed();
    if (password.isEmpty()) {
        m_password->setFocus();
        return;
    }
    if (!m_hooks.login) {
        return;
    }
    // The hook may run a nested event loop, for example for a message box; the flag keeps a second
    // Enter or the automatic login from starting another attempt meanwhile.
    m_busy = true;
    showAlert({});
    const LoginOutcome outcome = m_hooks.login(user, password, checks());
    m_busy = false;
    finishAttempt(outcome);
    // Comes after finishAttempt(), so the alert and lock are up to date before accept() enters
    // done(), which refuses while the lock holds.
    if (outcome.loggedIn) {
        accept();
    }
}

// Runs the automatic attempt and then asks for the window to close whatever the outcome. The close
// goes through reject(), so the dialog's result is Rejected even after a successful login; callers
// can't read success from it.
void TFormLogin::EventAutoLogin()
{
    if (m_hooks.autoLogin && !m_busy) {
        m_busy = true;
        showAlert({});
        const LoginOutcome outcome = m_hooks.autoLogin(checks());
        m_busy = false;
        finishAttempt(outcome);
    }
    // Why: the driver decides what follows from the session; a locked window closes once the lock ends.
    m_closeWhenUnlocked = true;
    // finishAttempt() also calls refreshLock(), but before the flag was set. This second call
    // closes at once when unlocked, or leaves the poll timer to do it.
    refreshLock();
}

// Moves on to the login panel only when the hook accepts the ID; with no hook or a refusal the
// company panel stays. An entry of spaces is cleared.
void TFormLogin::BtnCompanyOkClick()
{
    const QString id = m_company->text().trimmed();
    if (id.isEmpty()) {
        m_company->clear();
        return;
    }
    if (m_hooks.companyConfirmed && m_hooks.companyConfirmed(id)) {
        showLoginPanel();
        m_user->setFocus();
    }
}

void TFormLogin::LabelCompanyClick()
{
    showCompanyPanel();
}

void TFormLogin::LabelServerInfoClick()
{
    if (m_hooks.serverInfo) {
        m_hooks.serverInfo();
    }
}

// accept(), reject() and close() all come through here, so this one test keeps a locked window
// open on each of those paths.
void TFormLogin::done(int result)
{
    if (m_hooks.locked && m_hooks.locked()) {
        return;
    }
    m_blink->stop();
    m_lockPoll->stop();
    if (m_hooks.closing) {
        // The hook gets the check states before the base class hides the dialog and ends its
        // exec() loop.
        m_hooks.closing(checks());
    }
    QDialog::done(result);
}

bool TFormLogin::event(QEvent* event)
{
    if (event->type() == AutoLoginEvent::kType) {
        EventAutoLogin();
        return true;
    }
    return QDialog::event(event);
}

// Checks the text now in the password box and, if it is refused, puts back the text the check
// returns and warns the user. The result tells whether something was refused.
bool TFormLogin::passwordKeyDown()
{
    const client::PasswordCharCheck check = client::checkPasswordTail(m_password->text());
    if (!check.refused) {
        return false;
    }
    m_password->setText(check.text);
    if (m_hooks.prompt != nullptr) {
        m_hooks.prompt->warning(m_setup.caption, client::kPasswordCharText.toString());
    }
    return true;
}

bool TFormLogin::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_password) {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<const QKeyEvent*>(event);
            // The filter sees a key before the line edit does, so this checks the text as earlier
            // keys left it. The last character typed is therefore checked on the press of Enter,
            // ahead of the login on its release.
            passwordKeyDown();
            // Why: Enter acts on its release; its press must not reach the dialog's buttons.
            return isEnter(*key);
        }
        if (event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<const QKeyEvent*>(event);
            // Holding Enter down can produce repeated releases; only the real one may start a
            // login.
            if (isEnter(*key) && !key->isAutoRepeat()) {
                ImageBtnLoginClick();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFormLogin::mousePressEvent(QMouseEvent* event)
{
    // The window has no frame to drag by, so a left press on its background starts a move; other
    // buttons go to the base class.
    if (!m_drag.press(*this, *event)) {
        QDialog::mousePressEvent(event);
    }
}

void TFormLogin::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_drag.move(*this, *event)) {
        QDialog::mouseMoveEvent(event);
    }
}

void TFormLogin::mouseReleaseEvent(QMouseEvent* event)
{
    m_drag.release();
    QDialog::mouseReleaseEvent(event);
}

TFormLogin2::TFormLogin2(LoginSetup setup, LoginHooks hooks, QWidget* parent)
    : TFormLogin(Look::Alternate, std::move(setup), std::move(hooks), parent)
{}

}  // namespace vlt::ui
