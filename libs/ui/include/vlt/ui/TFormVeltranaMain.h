#pragma once

#include <QMainWindow>

class QTabWidget;

namespace vlt::client {
class ScanSession;
}

#include "vlt/platform/InstanceBus.h"

namespace vlt::ui {

class ResultPage;
class ScanPage;

// Makes an installed Korean desktop font (NanumGothic, else Noto Sans CJK KR) the application's
// font, so that Korean labels keep one face and their measured widths. Nothing when none is
// installed.
void useKoreanFont();

// The main window: the scan page and the result page, and the answers to the messages other
// processes post to it.
class TFormVeltranaMain : public QMainWindow
{
    Q_OBJECT

public:
    // Without a scan session the window shows only its caption.
    TFormVeltranaMain(const QString& caption, client::ScanSession* session, QWidget* parent = nullptr);

    // Brings the result page to the front, filling it when it is empty and no scan runs.
    void showResultPage();

    [[nodiscard]] ScanPage* scanPage() const { return m_scanPage; }

    [[nodiscard]] ResultPage* resultPage() const { return m_resultPage; }

    // Handles a private window message posted to this window.
    void handleMessage(const platform::WindowMessage& message);

protected:
    // Closing the main window ends the program: a running scan is stopped and its end recorded.
    void closeEvent(QCloseEvent* event) override;

private:
    // Message 8724: another start asked this instance to come to the front.
    void ActionActivate();

    void onScanCompleted(bool cancelled);

    client::ScanSession* m_session = nullptr;
    QTabWidget* m_pages = nullptr;
    ScanPage* m_scanPage = nullptr;
    ResultPage* m_resultPage = nullptr;
};

}  // namespace vlt::ui
