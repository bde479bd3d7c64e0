#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QMenu;
class QSystemTrayIcon;

namespace vlt::ui {

// One entry of the tray menu: its caption and the private message it stands for (0: separator).
struct TrayMenuEntry
{
    QString caption;
    quint32 command = 0;
};

// The tray menu for the edition: the short menu holds the server information and exit only.
[[nodiscard]] QList<TrayMenuEntry> trayMenuEntries(bool standalone, bool shortMenu);

// The program's own tray icon with its menu. A chosen entry and a double click come out as signals.
class ShellTray : public QObject
{
    Q_OBJECT

public:
    ShellTray(const QString& toolTip, const QList<TrayMenuEntry>& entries, QObject* parent = nullptr);
    ~ShellTray() override;
    ShellTray(const ShellTray&) = delete;
    ShellTray& operator=(const ShellTray&) = delete;
    ShellTray(ShellTray&&) = delete;
    ShellTray& operator=(ShellTray&&) = delete;

    // Uses the icon in `file` (a partner's icon); the program's own when it cannot be read.
    void setIconFile(const QString& file);
    void show();
    void hide();

    [[nodiscard]] QMenu* menu() const { return m_menu; }

    [[nodiscard]] QSystemTrayIcon* icon() const { return m_icon; }

Q_SIGNALS:
    void commandChosen(quint32 command);
    void TrayIconDblClick();

private:
    QMenu* m_menu = nullptr;
    QSystemTrayIcon* m_icon = nullptr;
};

}  // namespace vlt::ui
