#include "vlt/ui/TFormVeltranaMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QTabWidget>

#include "vlt/client/report/ReportFigures.h"
#include "vlt/client/request/ScanSession.h"
#include "vlt/client/startup/AppSettings.h"
#include "vlt/client/startup/Startup.h"
#include "vlt/ui/ScanPage.h"
#include "vlt/ui/results/ResultPage.h"

namespace vlt::ui {
namespace {

constexpr int kClientWidth = 640;
constexpr int kClientHeight = 450;

}  // namespace

void useKoreanFont()
{
    const QStringList installed = QFontDatabase::families(QFontDatabase::Korean);
    for (const QString& family : {QStringLiteral("NanumGothic"), QStringLiteral("Noto Sans CJK KR")}) {
        if (installed.contains(family)) {
            QFont font(family);
            font.setPointSize(9);
            QApplication::setFont(font);
            return;
        }
    }
}

TFormVeltranaMain::TFormVeltranaMain(const QString& caption, client::ScanSession* session, QWidget* parent)
    : QMainWindow(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("TFormVeltranaMain"));
    setWindowTitle(caption);
    setFixedSize(kClientWidth, kClientHeight);
    if (session != nullptr) {
        // Until the menu strip lands, the two pages are tabs.
        m_pages = new QTabWidget(this);
        m_pages->setObjectName(QStringLiteral("PageControlMain"));
        m_scanPage = new ScanPage(*session, m_pages);
        m_scanPage->setObjectName(QStringLiteral("Panel1Test"));
        m_resultPage = new ResultPage(
            session->results(), caption, client::patternCategoryNames(session->patterns().rows()), m_pages);
        m_pages->addTab(m_scanPage, QStringLiteral("검사"));
        m_pages->addTab(m_resultPage, QStringLiteral("검사결과"));
        setCentralWidget(m_pages);
        connect(m_scanPage, &ScanPage::scanCompleted, this, &TFormVeltranaMain::onScanCompleted);
        connect(m_pages, &QTabWidget::tabBarClicked, this, [this](int index) {
            if (index == 1) {
                showResultPage();
            }
        });
        return;
    }
    auto* label = new QLabel(caption, this);
    label->setAlignment(Qt::AlignCenter);
    setCentralWidget(label);
}

void TFormVeltranaMain::showResultPage()
{
    if (m_resultPage == nullptr) {
        return;
    }
    if (!m_session->controller().state().running && m_resultPage->book().rows().isEmpty()) {
        client::ResultListDocument& list = m_session->resultList();
        if (!list.hasRecords()) {
            list.load(m_session->settings().paths.resultListFile);
        }
        m_resultPage->SetListFromResultLogAndDB();
    }
    m_pages->setCurrentWidget(m_resultPage);
}

void TFormVeltranaMain::onScanCompleted(bool cancelled)
{
    m_resultPage->SetListFromResultLogAndDB();
    if (cancelled) {
        m_pages->setCurrentWidget(m_scanPage);
        return;
    }
    m_resultPage->uncheckSelectAll();
    m_pages->setCurrentWidget(m_resultPage);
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

}  // namespace vlt::ui
