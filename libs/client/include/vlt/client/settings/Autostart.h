#pragma once

#include <QString>

namespace vlt::client {

struct AppSettings;

// The start at logon, as the desktop session expects it: an entry "veltrana.desktop" in the
// user's autostart folder while AutoExecute is on, no entry while it is off. The Deskaria edition
// leaves the entry as it is.
class AutostartWriter
{
public:
    // `folder`: the autostart folder; `command`: what the entry runs.
    AutostartWriter(QString folder, QString command);

    // $XDG_CONFIG_HOME/autostart (by default ~/.config/autostart).
    [[nodiscard]] static QString defaultFolder();
    // The packaged launcher "veltrana" when it is on the PATH (it lays out an upgraded package
    // before the client starts), otherwise the running program.
    [[nodiscard]] static QString defaultCommand(const AppSettings& settings);
    // `argument` quoted for the Exec key of a desktop entry where it needs it.
    [[nodiscard]] static QString quotedExecArgument(const QString& argument);

    // Writes or removes the entry as `settings` says. Empty on success, otherwise the reason.
    [[nodiscard]] QString apply(const AppSettings& settings) const;

    [[nodiscard]] QString entryPath() const;

private:
    QString m_folder;
    QString m_command;
};

}  // namespace vlt::client
