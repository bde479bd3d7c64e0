#pragma once

#include <QFileSystemModel>
#include <QSet>

namespace vlt::ui {

// The folder tree of the scan page: folders only, each with a check box.
class CheckableFolderModel final : public QFileSystemModel
{
    Q_OBJECT

public:
    explicit CheckableFolderModel(QObject* parent = nullptr);

    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // The checked folders, as paths.
    [[nodiscard]] QStringList checkedFolders() const;

private:
    QSet<QString> m_checked;
};

}  // namespace vlt::ui
