/*
 * Turns the text of exclusion rules into two upper-case lists, one of folders and one of
 * extensions, and tests paths and names against them. add() does the normalising once, so the
 * tests only upper-case their argument and compare strings. Folder paths passed to the test must
 * already use "/", since only rules have their backslashes converted.
 */
#include "ExclusionRules.h"

namespace vlt::engine {

// Takes the part from the last dot: "a.tar.gz" gives ".GZ", ".profile" gives ".PROFILE".
QString upperExtension(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        return {};
    }
    return fileName.mid(dot).toUpper();
}

void ExclusionRules::clear()
{
    m_folders.clear();
    m_extensions.clear();
}

void ExclusionRules::add(const QString& rule, int mode)
{
    // Clearing precedes the blank check, so a blank rule in mode 0 leaves no rules.
    if (mode == 0) {
        clear();
    }
    QString text = rule.trimmed();
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (text.isEmpty()) {
        return;
    }
    if (text.contains(QLatin1String("*."))) {
        const QString extension = upperExtension(text);
        // A bare "*." yields just "." and is dropped here.
        if (extension.size() > 1 && !m_extensions.contains(extension)) {
            m_extensions.append(extension);
        }
        return;
    }
    QString folder = text.toUpper();
    while (folder.contains(QLatin1String("//"))) {
        folder.replace(QLatin1String("//"), QLatin1String("/"));
    }
    if (!folder.endsWith(QLatin1Char('/'))) {
        folder.append(QLatin1Char('/'));
    }
    if (folder != QLatin1String("/") && !m_folders.contains(folder)) {
        m_folders.append(folder);
    }
}

bool ExclusionRules::excludesFolder(const QString& folderPath) const
{
    if (m_folders.isEmpty()) {
        return false;
    }
    QString path = folderPath.toUpper();
    if (!path.endsWith(QLatin1Char('/'))) {
        path.append(QLatin1Char('/'));
    }
    for (const QString& folder : m_folders) {
        // The trailing "/" on both sides keeps the rule "/TMP/" from matching "/TMPX/".
        if (folder.startsWith(QLatin1Char('/'))) {
            if (path.startsWith(folder)) {
                return true;
            }
        } else if (path.contains(QLatin1Char('/') + folder)) {
            return true;
        }
    }
    return false;
}

bool ExclusionRules::excludesFileName(const QString& fileName) const
{
    if (m_extensions.isEmpty()) {
        return false;
    }
    const QString extension = upperExtension(fileName);
    return !extension.isEmpty() && m_extensions.contains(extension);
}

}  // namespace vlt::engine
