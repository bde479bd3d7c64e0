#pragma once

#include <functional>

#include <QDialog>
#include <QEvent>

#include "vlt/ui/session/SessionHooks.h"
#include "vlt/ui/session/SessionWidgets.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTimer;

namespace vlt::ui {

// How the login window starts; the caller fills it from the settings and the session.
struct LoginSetup
{
    QString caption;         // caption of its message boxes
    QString userId;          // a known user id (put in the box, focus goes to the password)
    bool autoLogin = false;  // the three boxes' first states
    bool autoExecute = false;
    bool autoTray = false;
    bool startAutomatic = false;   // start an automatic login off the screen
    bool showAutoLogin = true;     // the auto-login box and its label
    bool showTray = true;          // the tray box and its label
    bool noViewAutoLogin = false;  // hides the auto-login box and its label
    bool enforceAuto = false;      // ticks all three boxes and locks them
    bool partnerLogo = false;      // partner logo instead of the standard and Quintel ones
    bool quintel = false;          // Quintel logo instead of the standard one
    bool companyFirst = false;     // open on the company panel
    bool tradora = false;          // the alternate window's Tradora background
    QString supportPhone;          // the alternate window's support line
};

// The window's posted event that starts an automatic login.
class AutoLoginEvent final : public QEvent
{
public:
    // The number the window's automatic login message carries.
    static constexpr int kMessage = 2135;
    static constexpr auto kType = static_cast<QEvent::Type>(QEvent::User + kMessage);

    AutoLoginEvent()
        : QEvent(kType)
    {}
};

// The login window: a company panel and a login panel. It only shows and collects; every rule of
// the login runs behind LoginHooks.
class TFormLogin : public QDialog
{
    Q_OBJECT

public:
    TFormLogin(LoginSetup setup, LoginHooks hooks, QWidget* parent = nullptr);
    ~TFormLogin() override;
    TFormLogin(const TFormLogin&) = delete;
    TFormLogin& operator=(const TFormLogin&) = delete;
    TFormLogin(TFormLogin&&) = delete;
    TFormLogin& operator=(TFormLogin&&) = delete;

    // The login button (and Enter released in the password box).
    void ImageBtnLoginClick();
    // The company panel's confirm button.
    void BtnCompanyOkClick();
    // The link that brings the company panel forward.
    void LabelCompanyClick();
    // The link that opens the server address dialog.
    void LabelServerInfoClick();
    // Handles the posted automatic login.
    void EventAutoLogin();

    // The three check boxes as they stand.
    [[nodiscard]] LoginChecks checks() const;
    // Shows `text` in the alert label with its icon; an empty text hides both.
    void showAlert(const QString& text);
    // Hides, then shows the alert three times, 100 ms each way.
    void blinkAlert();
    // Re-reads the lock from the hooks: the login button is usable only while it is off.
    void refreshLock();

    [[nodiscard]] bool companyPanelShown() const;

    [[nodiscard]] QLineEdit* companyBox() const { return m_company; }

    [[nodiscard]] QLineEdit* userBox() const { return m_user; }

    [[nodiscard]] QLineEdit* passwordBox() const { return m_password; }

    [[nodiscard]] QPushButton* loginButton() const { return m_login; }

    [[nodiscard]] QLabel* alertLabel() const { return m_alert; }

    [[nodiscard]] QLabel* alertIcon() const { return m_alertIcon; }

    [[nodiscard]] QTimer* blinkTimer() const { return m_blink; }

    [[nodiscard]] QTimer* lockTimer() const { return m_lockPoll; }

    [[nodiscard]] QCheckBox* autoLoginBox() const { return m_autoLogin; }

    [[nodiscard]] QCheckBox* autoExecuteBox() const { return m_autoExecute; }

    [[nodiscard]] QCheckBox* autoTrayBox() const { return m_autoTray; }

    [[nodiscard]] session::ClickLabel* autoLoginLabel() const { return m_autoLoginLabel; }

    [[nodiscard]] session::ClickLabel* autoExecuteLabel() const { return m_autoExecuteLabel; }

    [[nodiscard]] session::ClickLabel* autoTrayLabel() const { return m_autoTrayLabel; }

    // How often a lock is re-read while it lasts.
    static constexpr int kLockPollMs = 300;
    // One half of an alert blink.
    static constexpr int kBlinkMs = 100;

    void done(int result) override;

protected:
    enum class Look
    {
        Standard,
        Alternate,
    };

    TFormLogin(Look look, LoginSetup setup, LoginHooks hooks, QWidget* parent);

    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void build(Look look);
    void applySetup(Look look);
    void place();
    void showCompanyPanel();
    void showLoginPanel();
    void blinkStep();
    void finishAttempt(const LoginOutcome& outcome);
    bool passwordKeyDown();

    LoginSetup m_setup;
    LoginHooks m_hooks;
    Look m_look = Look::Standard;
    QStackedWidget* m_panels = nullptr;
    QWidget* m_companyPanel = nullptr;
    QWidget* m_loginPanel = nullptr;
    QLineEdit* m_company = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QPushButton* m_login = nullptr;
    QLabel* m_alert = nullptr;
    QLabel* m_alertIcon = nullptr;
    QCheckBox* m_autoLogin = nullptr;
    QCheckBox* m_autoExecute = nullptr;
    QCheckBox* m_autoTray = nullptr;
    session::ClickLabel* m_autoLoginLabel = nullptr;
    session::ClickLabel* m_autoExecuteLabel = nullptr;
    session::ClickLabel* m_autoTrayLabel = nullptr;
    QList<QLabel*> m_standardLogos;
    QList<QLabel*> m_partnerLogos;
    QList<QLabel*> m_quintelLogos;
    QTimer* m_blink = nullptr;
    QTimer* m_lockPoll = nullptr;
    int m_blinkSteps = 0;
    bool m_busy = false;
    bool m_closeWhenUnlocked = false;
    bool m_shownOnce = false;
    session::DragMover m_drag;
};

// The alternate login window: the same controls and behaviour, another look (the Tradora
// background, logos by the partner flag alone, image buttons beside the links, a support line).
class TFormLogin2 final : public TFormLogin
{
    Q_OBJECT

public:
    TFormLogin2(LoginSetup setup, LoginHooks hooks, QWidget* parent = nullptr);
};

}  // namespace vlt::ui
