#pragma once

#include <QDialog>

#include "vlt/ui/session/SessionHooks.h"
#include "vlt/ui/session/SessionWidgets.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace vlt::ui {

// Which password the dialog asks for.
enum class PasswordMode
{
    Normal,  // the user's password, checked by the server
    Exit,    // the password that lets the program end
};

// The password dialog: a title, a note, the password box, "확인" and "취소". Locked, the box is
// read-only on silver and confirm is disabled.
class TFormPassword final : public QDialog
{
    Q_OBJECT

public:
    TFormPassword(PasswordMode mode, PasswordHooks hooks, QWidget* parent = nullptr);
    ~TFormPassword() override;
    TFormPassword(const TFormPassword&) = delete;
    TFormPassword& operator=(const TFormPassword&) = delete;
    TFormPassword(TFormPassword&&) = delete;
    TFormPassword& operator=(TFormPassword&&) = delete;

    // "확인".
    void BtnOkClick();
    // "취소".
    void BtnCancelClick();
    // Asks the hooks for the lock and shows it; returns whether the dialog is usable.
    bool applyLock();

    [[nodiscard]] QString title() const;

    [[nodiscard]] QLabel* titleLabel() const { return m_title; }

    [[nodiscard]] QLabel* noteLabel() const { return m_note; }

    [[nodiscard]] QLineEdit* passwordBox() const { return m_password; }

    [[nodiscard]] QPushButton* okButton() const { return m_ok; }

    [[nodiscard]] QPushButton* cancelButton() const { return m_cancel; }

    // The background of the locked password box (colour value 12632256).
    static constexpr QRgb kLockedColour = 0xC0C0C0;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    PasswordMode m_mode;
    PasswordHooks m_hooks;
    QLabel* m_title = nullptr;
    QLabel* m_note = nullptr;
    QLineEdit* m_password = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    session::DragMover m_drag;
    bool m_closed = false;
};

}  // namespace vlt::ui
