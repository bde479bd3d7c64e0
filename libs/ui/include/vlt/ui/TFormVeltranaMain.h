#pragma once

#include <QMainWindow>

namespace vlt::client {
class ScanSession;
}

#include "vlt/platform/InstanceBus.h"

namespace vlt::ui {

// The main window: the scan page, and the answers to the messages other processes post to it.
class TFormVeltranaMain : public QMainWindow
{
    Q_OBJECT

public:
    // Without a scan session the window shows only its caption.
    TFormVeltranaMain(const QString& caption, client::ScanSession* session, QWidget* parent = nullptr);

    // Handles a private window message posted to this window.
    void handleMessage(const platform::WindowMessage& message);

protected:
    // Closing the main window ends the program: a running scan is stopped and its end recorded.
    void closeEvent(QCloseEvent* event) override;

private:
    // Message 8724: another start asked this instance to come to the front.
    void ActionActivate();

    client::ScanSession* m_session = nullptr;
};

// The wide result view window.
class TFormWideView : public QWidget
{
    Q_OBJECT

public:
    explicit TFormWideView(QWidget* parent = nullptr);
};

// The result detail (sub view) window.
class TFormSubView : public QWidget
{
    Q_OBJECT

public:
    explicit TFormSubView(QWidget* parent = nullptr);
};

}  // namespace vlt::ui
