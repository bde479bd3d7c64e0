/*
 * Puts an icon with a menu into the system tray and turns the user's choices into signals.
 * trayMenuEntries supplies captions with command numbers, the constructor makes menu actions of
 * such a list, and a chosen action emits its number. A double click has its own signal. The icon
 * stays invisible until show() is called.
 */
#include "vlt/ui/shell/ShellTray.h"

#include <QFileInfo>
#include <QMenu>
#include <QSystemTrayIcon>

#include "vlt/client/window/ShellRules.h"
#include "vlt/ui/shell/ShellIcons.h"

namespace vlt::ui {

QList<TrayMenuEntry> trayMenuEntries(bool standalone, bool shortMenu)
{
    using namespace client;
    // Tested first, so the short menu wins even when standalone is set as well.
    if (shortMenu) {
        return {{QStringLiteral("서버연결 정보"), kMessageTrayServerInfo}, {QStringLiteral("종료"), kMessageTrayExit}};
    }
    if (standalone) {
        return {{QStringLiteral("VLT 열기"), kMessageTrayOpen},
                {QStringLiteral("탐지로그"), kMessageTrayDetectionLog},
                {QString(), 0},
                {QStringLiteral("종료"), kMessageTrayExit}};
    }
    return {{QStringLiteral("VLT 열기"), kMessageTrayOpen},
            {QStringLiteral("복호화결재"), kMessageTrayApproval},
            {QStringLiteral("서버연결 정보"), kMessageTrayServerInfo},
            {QStringLiteral("다시 시작하기"), kMessageTrayRestart},
            {QString(), 0},
            {QStringLiteral("탐지로그"), kMessageTrayDetectionLog},
            {QStringLiteral("종료"), kMessageTrayExit}};
}

ShellTray::ShellTray(const QString& toolTip, const QList<TrayMenuEntry>& entries, QObject* parent)
    : QObject(parent)
    , m_menu(new QMenu)
    , m_icon(new QSystemTrayIcon(shellIcon(ShellPicture::Program), this))
{
    m_menu->setObjectName(QStringLiteral("PopupMenuTray"));
    for (const TrayMenuEntry& entry : entries) {
        // Command 0 marks a separator, so it cannot be used for a real command.
        if (entry.command == 0) {
            m_menu->addSeparator();
            continue;
        }
        // Copied because the action fires long after the loop's entry is gone.
        const quint32 command = entry.command;
        m_menu->addAction(entry.caption, this, [this, command] { Q_EMIT commandChosen(command); });
    }
    m_icon->setToolTip(toolTip);
    m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick) {
            Q_EMIT TrayIconDblClick();
        }
    });
}

ShellTray::~ShellTray()
{
    // The tray icon does not take ownership of its context menu, and the menu has no parent, so it
    // is deleted by hand.
    delete m_menu;
}

void ShellTray::setIconFile(const QString& file)
{
    const QIcon icon(file);
    // A QIcon made from an unusable file need not be null, hence the extra checks. If one fails,
    // the current icon stays.
    if (QFileInfo(file).isFile() && !icon.isNull() && !icon.availableSizes().isEmpty()) {
        m_icon->setIcon(icon);
    }
}

void ShellTray::show()
{
    m_icon->show();
}

void ShellTray::hide()
{
    m_icon->hide();
}

}  // namespace vlt::ui
