#pragma once

#include <QFileSystemModel>
#include <QSet>

namespace vlt::ui {

// The folder tree of the scan page: the whole file system from the root, folders only, each with
// a check box. Checking a folder takes in everything below it; unchecking one folder below a
// checked one keeps its siblings checked; a folder with checked folders below it shows a partial
// check.
class CheckableFolderModel final : public QFileSystemModel
{
    Q_OBJECT

public:
    explicit CheckableFolderModel(QObject* parent = nullptr);

    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // The check state of the folder at `path`.
    [[nodiscard]] Qt::CheckState checkState(const QString& path) const;
    // Checks or unchecks the folder at `path` by the rules above.
    void setChecked(const QString& path, bool checked);
    // The checked folders, none inside another, as paths.
    [[nodiscard]] QStringList checkedFolders() const;

    // The folders a user looks for first, in order: the home folder, the mounted drives under
    // /media/<user> (or /run/media/<user>) and /mnt, and the root. Only those that exist.
    [[nodiscard]] static QStringList placeFolders(const QString& home, const QString& user);

private:
    void notify(const QString& path);
    void notifyBelow(const QModelIndex& index);

    QSet<QString> m_checked;
};

}  // namespace vlt::ui
