/*
 * Offers a folder tree whose check boxes are worked out from one small set of paths, m_checked,
 * instead of being stored per row. The set keeps one rule: no member lies below another. Checking
 * a folder therefore swallows the members below it, and unchecking inside a checked folder splits
 * that member into the siblings along the way. A view reads the states through data and writes
 * them through setData; setChecked changes the set and then announces the loaded rows that may
 * look different.
 */
#include "vlt/ui/CheckableFolderModel.h"

#include <QDir>
#include <QFileInfo>

namespace vlt::ui {
namespace {

constexpr QDir::Filters kFolders = QDir::AllDirs | QDir::NoDotAndDotDot;

// Whether `path` lies below `folder` (not `folder` itself).
bool isBelow(const QString& path, const QString& folder)
{
    // The root already ends in its slash, so the general test, which wants a slash right after the
    // folder's name, would reject "/home".
    if (folder == u"/") {
        return path.size() > 1 && path.startsWith(u'/');
    }
    // The slash test rules out mere name prefixes: "/home2/x" starts with "/home", but its
    // character 5 is "2", so it is not below it.
    return path.size() > folder.size() + 1 && path.startsWith(folder) && path.at(folder.size()) == u'/';
}

QString parentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    // The only slash of "/home" is at 0, and left(0) would give an empty path instead of the root.
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString childPath(const QString& folder, const QString& name)
{
    return folder == u"/" ? QString(u'/' + name) : QString(folder + u'/' + name);
}

}  // namespace

CheckableFolderModel::CheckableFolderModel(QObject* parent)
    : QFileSystemModel(parent)
{
    setFilter(kFolders);
    setRootPath(QStringLiteral("/"));
}

Qt::ItemFlags CheckableFolderModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags base = QFileSystemModel::flags(index);
    return index.column() == 0 ? base | Qt::ItemIsUserCheckable : base;
}

QVariant CheckableFolderModel::data(const QModelIndex& index, int role) const
{
    if (role == Qt::CheckStateRole && index.column() == 0) {
        return checkState(filePath(index));
    }
    return QFileSystemModel::data(index, role);
}

bool CheckableFolderModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || index.column() != 0) {
        return QFileSystemModel::setData(index, value, role);
    }
    // Any value other than Qt::Checked unchecks. The change signals come from setChecked.
    setChecked(filePath(index), value.toInt() == Qt::Checked);
    return true;
}

Qt::CheckState CheckableFolderModel::checkState(const QString& path) const
{
    // With "/home/u/docs" checked, "/home/u/docs/x" counts as checked, "/home" as partially
    // checked and "/mnt" as unchecked.
    bool below = false;
    for (const QString& checked : m_checked) {
        if (checked == path || isBelow(path, checked)) {
            return Qt::Checked;
        }
        below = below || isBelow(checked, path);
    }
    return below ? Qt::PartiallyChecked : Qt::Unchecked;
}

void CheckableFolderModel::setChecked(const QString& path, bool checked)
{
    // Whatever was checked below the folder now follows the folder.
    for (auto it = m_checked.begin(); it != m_checked.end();) {
        it = isBelow(*it, path) ? m_checked.erase(it) : std::next(it);
    }
    QString checkedAbove;
    // At most one member can match, because members never lie below one another.
    for (const QString& c : std::as_const(m_checked)) {
        if (c == path || isBelow(path, c)) {
            checkedAbove = c;
        }
    }
    if (checked) {
        if (checkedAbove.isEmpty()) {
            m_checked.insert(path);
        }
    } else if (!checkedAbove.isEmpty()) {
        // Unchecking inside a checked folder keeps everything else of it checked: the folders
        // beside each step down to `path`.
        m_checked.remove(checkedAbove);
        // Example: "/a" is checked and "/a/b/c" gets unchecked. The first round adds the siblings
        // of c in "/a/b", the second those of b in "/a", and the loop stops at "/a".
        QString folder = path;
        while (folder != checkedAbove) {
            const QString parent = parentOf(folder);
            const QStringList siblings = QDir(parent).entryList(kFolders, QDir::Name);
            for (const QString& name : siblings) {
                const QString sibling = childPath(parent, name);
                if (sibling != folder) {
                    m_checked.insert(sibling);
                }
            }
            folder = parent;
        }
    }
    // After a split, rows change as high up as the former member, so the signals start there and
    // not at `path`.
    notify(checkedAbove.isEmpty() ? path : checkedAbove);
}

QStringList CheckableFolderModel::checkedFolders() const
{
    QStringList folders(m_checked.cbegin(), m_checked.cend());
    folders.sort();
    return folders;
}

QStringList CheckableFolderModel::placeFolders(const QString& home, const QString& user)
{
    QStringList places;
    const auto addIfFolder = [&places](const QString& path) {
        if (!path.isEmpty() && QFileInfo(path).isDir() && !places.contains(path)) {
            places.append(path);
        }
    };
    // Home goes first because ScanPage scrolls to the first place.
    addIfFolder(home);
    for (const QString& mounts : QStringList{QStringLiteral("/media/") + user, QStringLiteral("/run/media/") + user}) {
        if (!user.isEmpty()) {
            for (const QString& name : QDir(mounts).entryList(kFolders, QDir::Name)) {
                addIfFolder(mounts + u'/' + name);
            }
        }
    }
    for (const QString& name : QDir(QStringLiteral("/mnt")).entryList(kFolders, QDir::Name)) {
        addIfFolder(QStringLiteral("/mnt/") + name);
    }
    addIfFolder(QStringLiteral("/"));
    return places;
}

void CheckableFolderModel::notify(const QString& path)
{
    const QModelIndex top = index(path);
    if (!top.isValid()) {
        return;
    }
    // The folder, everything loaded below it and every folder above it may change state.
    notifyBelow(top);
    for (QModelIndex above = top.parent(); above.isValid(); above = above.parent()) {
        Q_EMIT dataChanged(above, above, {Qt::CheckStateRole});
    }
}

void CheckableFolderModel::notifyBelow(const QModelIndex& folder)
{
    Q_EMIT dataChanged(folder, folder, {Qt::CheckStateRole});
    // rowCount covers only rows already loaded, so this walk does not read the disk.
    const int rows = rowCount(folder);
    for (int row = 0; row < rows; ++row) {
        notifyBelow(index(row, 0, folder));
    }
}

}  // namespace vlt::ui
