#pragma once

#include <array>

#include <QDialog>

#include "vlt/client/results/WideViewBook.h"
#include "vlt/ui/results/ResultPage.h"

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vlt::ui {

class ProcessingPanel;

// The wide view: the result rows with the patterns found in each file, in a large modal window,
// with keeping and deleting of checked files and the pattern and content views of a file.
class TFormWideView : public QDialog, public ResultSurface
{
    Q_OBJECT

public:
    TFormWideView(client::ResultBook& book, QString caption, QWidget* parent = nullptr);
    ~TFormWideView() override;
    TFormWideView(const TFormWideView&) = delete;
    TFormWideView& operator=(const TFormWideView&) = delete;
    TFormWideView(TFormWideView&&) = delete;
    TFormWideView& operator=(TFormWideView&&) = delete;

    // Fills the view from the result page's rows with the two header counts.
    void SetListViewResult(const QList<client::ResultRow>& mainRows, int hitTotal, int fileCount);

    void ImgBtnEncryptClick();
    void ImgBtnDeleteClick();
    void ImgBtnXlsSaveClick();
    void ImgBtnCloseClick();
    void PopMenuListPopup();
    void N0PatternViewClick();
    void N1FileViewClick();

    [[nodiscard]] QTreeWidget* list() const { return m_list; }

    [[nodiscard]] QMenu* menu() const { return m_menu; }

    [[nodiscard]] client::WideViewBook& wideBook() { return m_wide; }

    // ResultSurface
    void setControlsEnabled(bool enabled) override;
    void clearSelectAll() override;
    void showPanel(const QString& text, int maximum) override;
    void advancePanel(int value) override;
    void hidePanel() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showRows();
    void fitColumns();
    void setButtonsEnabled(bool enabled);
    void ListViewResultCheckClick(QTreeWidgetItem* item);
    void CheckBoxAllMouseUp();
    void runOnSelected(void (client::WideViewBook::*command)(int));
    [[nodiscard]] int selectedRow() const;

    client::ResultBook& m_book;
    client::WideViewBook m_wide;
    QString m_caption;
    bool m_filling = false;
    QLabel* m_fileCount = nullptr;
    QLabel* m_hitCount = nullptr;
    QCheckBox* m_selectAll = nullptr;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_encrypt = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_xls = nullptr;
    QPushButton* m_close = nullptr;
    ProcessingPanel* m_panel = nullptr;
    QMenu* m_menu = nullptr;
    std::array<QAction*, 6> m_items{};
};

}  // namespace vlt::ui
