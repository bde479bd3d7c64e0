#include "vlt/ui/TFormVeltranaMain.h"

#include <QCloseEvent>
#include <QLabel>

#include "vlt/client/request/ScanSession.h"
#include "vlt/client/startup/Startup.h"
#include "vlt/ui/ScanPage.h"

namespace vlt::ui {
namespace {

constexpr int kClientWidth = 640;
constexpr int kClientHeight = 450;

}  // namespace

TFormVeltranaMain::TFormVeltranaMain(const QString& caption, client::ScanSession* session, QWidget* parent)
    : QMainWindow(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("TFormVeltranaMain"));
    setWindowTitle(caption);
    setFixedSize(kClientWidth, kClientHeight);
    if (session != nullptr) {
        setCentralWidget(new ScanPage(*session, this));
        return;
    }
    auto* label = new QLabel(caption, this);
    label->setAlignment(Qt::AlignCenter);
    setCentralWidget(label);
}

void TFormVeltranaMain::handleMessage(const platform::WindowMessage& message)
{
    if (message.message == client::kMessageActivate) {
        ActionActivate();
    }
}

void TFormVeltranaMain::closeEvent(QCloseEvent* event)
{
    if (m_session != nullptr) {
        m_session->stopForExit();
    }
    QMainWindow::closeEvent(event);
}

void TFormVeltranaMain::ActionActivate()
{
    showNormal();
    raise();
    activateWindow();
}

TFormWideView::TFormWideView(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("TFormWideView"));
}

TFormSubView::TFormSubView(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("TFormSubView"));
}

}  // namespace vlt::ui
