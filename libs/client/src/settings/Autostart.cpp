/*
 * Keeps the desktop entry that starts the program at login in step with the AutoExecute setting:
 * apply writes the entry or removes it. The folder and command are fixed at construction, and
 * static methods supply the usual values for them. apply reports failure as a text and success as
 * an empty one, so the caller can show the result as it is.
 */
#include "vlt/client/settings/Autostart.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "vlt/client/startup/AppSettings.h"
#include "vlt/client/startup/SettingsKeys.h"
#include "vlt/core/AtomicFile.h"

namespace vlt::client {
namespace {

using namespace Qt::StringLiterals;

const QString kEntryName = u"veltrana.desktop"_s;

// The comm document counts only when it is flagged as loaded and is really there; otherwise main
// is read.
const SettingsDocument& commSourceOf(const AppSettings& settings)
{
    return settings.CommSettingsLoaded && settings.comm ? *settings.comm : settings.main;
}

}  // namespace

AutostartWriter::AutostartWriter(QString folder, QString command)
    : m_folder(std::move(folder))
    , m_command(std::move(command))
{}

QString AutostartWriter::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

QString AutostartWriter::defaultCommand(const AppSettings& settings)
{
    // A name found on the search path is written bare; otherwise programFile goes in, quoted if it
    // needs it.
    const QString launcher = QStandardPaths::findExecutable(QStringLiteral("veltrana"));
    if (!launcher.isEmpty()) {
        return QStringLiteral("veltrana");
    }
    return quotedExecArgument(settings.paths.programFile);
}

// Quoting escapes in two rounds: /my $x first becomes "/my \$x" and then "/my \\$x". A literal
// backslash ends up as four.
QString AutostartWriter::quotedExecArgument(const QString& argument)
{
    static const QString kReserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    const bool needsQuotes = argument.isEmpty() || std::any_of(argument.begin(), argument.end(), [](QChar c) {
                                 return kReserved.contains(c);
                             });
    if (!needsQuotes) {
        return argument;
    }
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') {
            quoted += u'\\';
        }
        quoted += c;
    }
    quoted += u'"';
    // Why: the Exec value is itself a string value, in which a backslash is escaped once more.
    return quoted.replace(u'\\', QStringLiteral("\\\\"));
}

QString AutostartWriter::entryPath() const
{
    return m_folder + u'/' + kEntryName;
}

QString AutostartWriter::apply(const AppSettings& settings) const
{
    // With this value the entry is left untouched, neither written nor removed, whatever
    // AutoExecute says.
    if (commSourceOf(settings).value(keys::Deskaria) == u"1") {
        return {};
    }
    const QString path = entryPath();
    if (!settings.AutoExecute) {
        // An entry that is already absent counts as removed.
        if (QFileInfo::exists(path) && !QFile::remove(path)) {
            return QStringLiteral("%1 could not be removed").arg(path);
        }
        return {};
    }
    // mkpath also succeeds when the folder exists.
    if (!QDir().mkpath(m_folder)) {
        return QStringLiteral("%1 could not be created").arg(m_folder);
    }
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Veltrana\n"
                                        "Comment[ko]=로그인할 때 Veltrana를 시작합니다\n"
                                        "Comment=Start Veltrana at login\n"
                                        "Exec=%1\n"
                                        "Icon=veltrana\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(m_command);
    if (!writeFileAtomically(path, text.toUtf8())) {
        return QStringLiteral("%1 could not be written").arg(path);
    }
    return {};
}

}  // namespace vlt::client
