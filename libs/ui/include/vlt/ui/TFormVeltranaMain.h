#pragma once

#include <QMainWindow>

#include "vlt/platform/InstanceBus.h"

namespace vlt::ui {

// The main window. For now it carries the caption and answers the messages other processes post
// to it; its pages arrive with the scan, result and settings work.
class TFormVeltranaMain : public QMainWindow
{
    Q_OBJECT

public:
    explicit TFormVeltranaMain(const QString& caption, QWidget* parent = nullptr);

    // Handles a private window message posted to this window.
    void handleMessage(const platform::WindowMessage& message);

private:
    // Message 8724: another start asked this instance to come to the front.
    void ActionActivate();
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
