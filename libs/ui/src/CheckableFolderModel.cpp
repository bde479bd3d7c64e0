#include "vlt/ui/CheckableFolderModel.h"

namespace vlt::ui {

CheckableFolderModel::CheckableFolderModel(QObject* parent)
    : QFileSystemModel(parent)
{
    setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
}

Qt::ItemFlags CheckableFolderModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags base = QFileSystemModel::flags(index);
    return index.column() == 0 ? base | Qt::ItemIsUserCheckable : base;
}

QVariant CheckableFolderModel::data(const QModelIndex& index, int role) const
{
    if (role == Qt::CheckStateRole && index.column() == 0) {
        return m_checked.contains(filePath(index)) ? Qt::Checked : Qt::Unchecked;
    }
    return QFileSystemModel::data(index, role);
}

bool CheckableFolderModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || index.column() != 0) {
        return QFileSystemModel::setData(index, value, role);
    }
    if (value.toInt() == Qt::Checked) {
        m_checked.insert(filePath(index));
    } else {
        m_checked.remove(filePath(index));
    }
    Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

QStringList CheckableFolderModel::checkedFolders() const
{
    return QStringList(m_checked.cbegin(), m_checked.cend());
}

}  // namespace vlt::ui
