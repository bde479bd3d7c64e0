/*
 * Builds the main window from top to bottom: a fixed-height strip, a stack of panels that takes
 * the spare height, and a second fixed strip. buildShell sets the order, because it later fills in
 * the menu group and description label that the first strip creates, and the settings panel is
 * parented to the stack. Both button groups work alike: the group reports a clicked id, a handler
 * acts on it, and the check mark is then set again from the member that holds the current
 * selection. The session must exist before any of this runs.
 */
#include <QButtonGroup>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "vlt/client/report/ReportFigures.h"
#include "vlt/client/request/ScanSession.h"
#include "vlt/client/startup/AppSettings.h"
#include "vlt/ui/ScanPage.h"
#include "vlt/ui/TFormVeltranaMain.h"
#include "vlt/ui/results/ResultPage.h"
#include "vlt/ui/settings/SettingsNotebook.h"
#include "vlt/ui/shell/ShellIcons.h"

// The main window's widgets: the menu strip, the three panels, the settings panel's page strip and
// the copyright strip. What they do when used lives in TFormVeltranaMain.cpp.

namespace vlt::ui {
namespace {

using namespace Qt::StringLiterals;

constexpr int kMenuStripHeight = 62;
constexpr int kCopyrightHeight = 23;
constexpr int kSetupMenuWidth = 112;

// Checkable, so the menu group can mark the open panel. The vertical Expanding policy makes the
// button fill the strip: 62 pixels less the row's margins of 2 above and 2 below leaves 58.
QToolButton* menuButton(const QString& text, ShellPicture picture, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setIcon(shellIcon(picture));
    button->setIconSize(QSize(26, 26));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setMinimumWidth(76);
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    return button;
}

// Sized the other way round from menuButton: it stretches across the column's 112 pixels and keeps
// its own height, which is at least 30.
QToolButton* setupButton(const QString& text, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setMinimumHeight(30);
    return button;
}

}  // namespace

void TFormVeltranaMain::buildShell(const QString& caption)
{
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildMenuStrip());

    m_panels = new QStackedWidget(central);
    m_panels->setObjectName(QStringLiteral("PanelMain"));
    // m_panels is passed as parent to all three pages, so the stack has to be created first.
    m_scanPage = new ScanPage(*m_session, m_panels);
    m_scanPage->setObjectName(QStringLiteral("Panel1Test"));
    m_resultPage = new ResultPage(
        m_session->results(), caption, client::patternCategoryNames(m_session->patterns().rows()), m_panels);
    m_resultPage->setObjectName(QStringLiteral("Panel2Result"));
    // The order of these calls fixes the stack indexes: scan 0, results 1, settings 2, each one
    // less than its menu id. The first widget added also becomes the current one, which matches
    // button 1 being checked below.
    m_panels->addWidget(m_scanPage);
    m_panels->addWidget(m_resultPage);
    m_panels->addWidget(buildSettingsPanel());
    // Only the stack has a stretch factor, so it gets the height the strips leave. With 600 pixels
    // in all that is 600 - 62 - 23 = 515.
    layout->addWidget(m_panels, 1);
    layout->addWidget(buildCopyrightStrip());
    setCentralWidget(central);

    connect(m_scanPage, &ScanPage::scanCompleted, this, &TFormVeltranaMain::onScanCompleted);
    // The label and the group come from buildMenuStrip, so these lines must stay after that call.
    // setChecked does not emit idClicked, so no click handler runs here and the text for panel 1
    // has to be set by hand.
    m_description->setText(client::mainPanelDescription(1));
    m_mainMenu->button(1)->setChecked(true);
    updateMenuHints();
}

// Besides returning the strip, this sets m_mainMenu and m_description, which buildShell uses
// afterwards.
QWidget* TFormVeltranaMain::buildMenuStrip()
{
    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("PanelMenu"));
    strip->setFixedHeight(kMenuStripHeight);
    // A plain child widget does not paint its palette's window colour by itself; without this flag
    // the colour set below would not show.
    strip->setAutoFillBackground(true);
    QPalette palette = strip->palette();
    palette.setColor(QPalette::Window, QColor(0xee, 0xf3, 0xfa));
    strip->setPalette(palette);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(8, 2, 10, 2);
    row->setSpacing(2);
    m_mainMenu = new QButtonGroup(strip);
    m_mainMenu->setExclusive(true);
    const std::array<std::tuple<QString, ShellPicture, QString>, 3> entries{
        std::tuple{u"검사"_s, ShellPicture::Scan, u"ImageMenu1Test"_s},
        std::tuple{u"검사결과"_s, ShellPicture::Results, u"ImageMenu2Result"_s},
        std::tuple{u"환경설정"_s, ShellPicture::Settings, u"ImageMenu3Setup"_s}};
    // Ids follow the array order from 1, so reordering the entries changes which panel a button
    // opens. The click handler below relies on 3 being the settings entry.
    int id = 1;
    for (const auto& [text, picture, name] : entries) {
        QToolButton* button = menuButton(text, picture, name, strip);
        m_mainMenu->addButton(button, id++);
        // The window's eventFilter sees this button's events before the button does.
        button->installEventFilter(this);
        row->addWidget(button);
    }
    // By the time idClicked arrives, the exclusive group has already checked the clicked button.
    // If panel 1 is open and a click on 2 is refused, m_nSelectedMainMenu is still 1 and the last
    // line moves the mark back from 2 to 1. That call emits no idClicked, so the handler does not
    // run again.
    connect(m_mainMenu, &QButtonGroup::idClicked, this, [this](int panel) {
        if (panel == 3) {
            ImageMenu3SetupClick();
        } else {
            ActionMainMenuClick(panel);
        }
        // A refused click leaves the selection where it was.
        m_mainMenu->button(m_nSelectedMainMenu)->setChecked(true);
    });
    row->addSpacing(12);
    m_description = new QLabel(strip);
    m_description->setObjectName(QStringLiteral("LabelScreenDiscription"));
    m_description->setWordWrap(true);
    m_description->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(m_description, 1);
    auto* logo = new QLabel(strip);
    logo->setObjectName(QStringLiteral("ImageLogo"));
    logo->setPixmap(shellIcon(ShellPicture::Program).pixmap(34, 34));
    row->addWidget(logo);
    return strip;
}

// Needs m_panels to exist, since it is the parent here. The caller adds the returned widget to the
// stack, which makes it the third panel.
QWidget* TFormVeltranaMain::buildSettingsPanel()
{
    m_setupPanel = new QWidget(m_panels);
    m_setupPanel->setObjectName(QStringLiteral("Panel3Setup"));
    auto* row = new QHBoxLayout(m_setupPanel);
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(6);
    auto* column = new QWidget(m_setupPanel);
    column->setFixedWidth(kSetupMenuWidth);
    auto* buttons = new QVBoxLayout(column);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(2);
    // A QButtonGroup is exclusive by default, so one page button at most is checked.
    m_setupMenu = new QButtonGroup(column);
    const std::array<QString, 5> captions{
        u"기본설정"_s, u"예외설정"_s, u"비밀번호 변경"_s, u"예약검사"_s, u"고급설정"_s};
    // Pages count from 1 and the array from 0: page 3 takes captions[2] and gets the name
    // LabelSetupMenu3.
    for (int page = 1; page <= 5; ++page) {
        QToolButton* button =
            setupButton(captions[static_cast<std::size_t>(page - 1)], u"LabelSetupMenu%1"_s.arg(page), column);
        m_setupMenu->addButton(button, page);
        buttons->addWidget(button);
    }
    connect(m_setupMenu, &QButtonGroup::idClicked, this, [this](int page) {
        ActionSetupMenuClick(page);
        m_setupMenu->button(m_nSelectedSetupMenu)->setChecked(true);
    });
    // The stretch takes up the free height, which keeps the page buttons at the top and pushes the
    // button added after it to the bottom.
    buttons->addStretch(1);
    // Kept out of m_setupMenu and not checkable, so a click on it changes neither the page nor the
    // check mark.
    m_productLink = new QToolButton(column);
    m_productLink->setObjectName(QStringLiteral("LabelSetupMenu9"));
    m_productLink->setText(QStringLiteral("서버연결 정보"));
    m_productLink->setAutoRaise(true);
    m_productLink->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_productLink, &QToolButton::clicked, this, [this] {
        if (m_session->settings().EditionCode == Edition::StandAlone) {
            QDesktopServices::openUrl(QUrl(client::productAddress(m_session->settings())));
        }
        // The server editions open the server address dialog here once it exists.
    });
    buttons->addWidget(m_productLink);
    row->addWidget(column);
    m_notebook = new SettingsNotebook(m_session->settings(), m_setupPanel);
    m_notebook->setObjectName(QStringLiteral("NotebookSetup"));
    m_notebook->useSession(*m_session);
    row->addWidget(m_notebook, 1);
    // Marks the first page without running ActionSetupMenuClick, as setChecked does not emit
    // idClicked.
    m_setupMenu->button(1)->setChecked(true);
    return m_setupPanel;
}

QWidget* TFormVeltranaMain::buildCopyrightStrip()
{
    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("PanelCopyright"));
    strip->setFixedHeight(kCopyrightHeight);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(10, 0, 10, 0);
    m_copyright = new QLabel(QStringLiteral("Copyright © Veltrana"), strip);
    m_copyright->setObjectName(QStringLiteral("LabelCopyright"));
    row->addWidget(m_copyright, 1);
    // The href is only a marker. QLabel does not open links itself by default but emits
    // linkActivated, and the slot ignores the href and asks faqAddress for the target at the time
    // of the click.
    auto* faq = new QLabel(u"<a href=\"faq\">자주 묻는 질문</a>"_s, strip);
    faq->setObjectName(QStringLiteral("LabelFaq"));
    connect(faq, &QLabel::linkActivated, this, [this] {
        QDesktopServices::openUrl(QUrl(client::faqAddress(m_session->settings())));
    });
    row->addWidget(faq);
    row->addSpacing(10);
    // Created without text; nothing in this method fills it.
    m_version = new QLabel(strip);
    m_version->setObjectName(QStringLiteral("LabelVersion"));
    row->addWidget(m_version);
    return strip;
}

}  // namespace vlt::ui
