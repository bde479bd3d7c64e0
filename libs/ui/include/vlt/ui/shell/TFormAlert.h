#pragma once

#include <functional>

#include <QWidget>

#include "vlt/client/window/ShellRules.h"

class QLabel;
class QPushButton;
class QTimer;

namespace vlt::client {
class UserPrompt;
}

namespace vlt::ui {

// What the alert needs from the program around it.
struct AlertServices
{
    client::UserPrompt* prompt = nullptr;
    QString caption;                    // caption of its boxes
    QString defaultAction;              // "0" keep, "1" delete
    bool serverEdition = false;         // wait for the pending log first
    std::function<bool()> pendingLog;   // whether the pending-log file still exists
    std::function<void()> sendLog;      // asks the log sender to deliver it
    std::function<void()> applyAction;  // posts the recommended action to the main window
};

// The small window over the tray after a scan that found files. It fades away unless the mouse
// rests on it, and offers the recommended action.
class TFormAlert : public QWidget
{
    Q_OBJECT

public:
    TFormAlert(const QString& title, const QString& text, AlertServices services, QWidget* parent = nullptr);
    ~TFormAlert() override;
    TFormAlert(const TFormAlert&) = delete;
    TFormAlert& operator=(const TFormAlert&) = delete;
    TFormAlert(TFormAlert&&) = delete;
    TFormAlert& operator=(TFormAlert&&) = delete;

    // One tick of the fade timer (every second while it runs).
    void TimerAlertTimer();
    // "권장조치 적용".
    void BtnRecommendClick();
    // One second of the wait for the pending log.
    void waitRound();

    [[nodiscard]] QTimer* fadeTimer() const { return m_fade; }

    [[nodiscard]] QTimer* waitTimer() const { return m_wait; }

    [[nodiscard]] QPushButton* recommendButton() const { return m_button; }

    [[nodiscard]] const client::AlertFade& fade() const { return m_state; }

    [[nodiscard]] bool userActing() const { return m_userActing; }

    // Interval of the fade timer.
    static constexpr int kTickMs = 1000;

Q_SIGNALS:
    // The alert has closed; the main window comes to the front.
    void alertClosed();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ask();

    AlertServices m_services;
    client::AlertFade m_state;
    client::RecommendWait m_waitRounds;
    QLabel* m_text = nullptr;
    QPushButton* m_button = nullptr;
    QTimer* m_fade = nullptr;
    QTimer* m_wait = nullptr;
    bool m_userActing = false;
};

}  // namespace vlt::ui
