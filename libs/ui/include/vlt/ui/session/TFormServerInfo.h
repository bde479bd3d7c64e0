#pragma once

#include <QDialog>

#include "vlt/ui/session/SessionHooks.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace vlt::ui {

// The server address dialog: host and port boxes, a message label, "확인" and "취소".
class TFormServerInfo final : public QDialog
{
    Q_OBJECT

public:
    // `host` and `port` are the stored values; an empty port shows kDefaultPort.
    TFormServerInfo(const QString& host, const QString& port, ServerInfoHooks hooks, QWidget* parent = nullptr);
    ~TFormServerInfo() override;
    TFormServerInfo(const TFormServerInfo&) = delete;
    TFormServerInfo& operator=(const TFormServerInfo&) = delete;
    TFormServerInfo(TFormServerInfo&&) = delete;
    TFormServerInfo& operator=(TFormServerInfo&&) = delete;

    // "확인": hands the boxes to the hook and shows its message.
    void BtnOkClick();
    // "취소": closes without changes.
    void BtnCancelClick();

    [[nodiscard]] QLineEdit* hostBox() const { return m_host; }

    [[nodiscard]] QLineEdit* portBox() const { return m_port; }

    [[nodiscard]] QLabel* messageLabel() const { return m_message; }

    [[nodiscard]] QPushButton* okButton() const { return m_ok; }

    [[nodiscard]] QPushButton* cancelButton() const { return m_cancel; }

    [[nodiscard]] QTimer* messageTimer() const { return m_timer; }

    // The port box's text when nothing is stored.
    static constexpr QStringView kDefaultPort = u"9900";
    // The pause before the message appears, and how long it stays before the dialog closes.
    static constexpr int kShowDelayMs = 100;
    static constexpr int kCloseDelayMs = 1000;

private:
    enum class Step
    {
        Idle,
        Showing,  // the message appears after kShowDelayMs
        Waiting,  // the message stands for kCloseDelayMs
    };

    void timerStep();

    ServerInfoHooks m_hooks;
    QLineEdit* m_host = nullptr;
    QLineEdit* m_port = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QTimer* m_timer = nullptr;
    Step m_step = Step::Idle;
    bool m_closeAfter = false;
};

}  // namespace vlt::ui
