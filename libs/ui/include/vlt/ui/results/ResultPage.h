#pragma once

#include <array>
#include <optional>

#include <QString>
#include <QStringList>
#include <QWidget>

#include "vlt/client/results/ResultBook.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace vlt::ui {

class ProcessingPanel;

class StatisticsChart;

// The window that currently shows the result actions' progress: the result page, or the wide view
// while it is open.
class ResultSurface
{
public:
    ResultSurface() = default;
    virtual ~ResultSurface() = default;
    ResultSurface(const ResultSurface&) = delete;
    ResultSurface& operator=(const ResultSurface&) = delete;
    ResultSurface(ResultSurface&&) = delete;
    ResultSurface& operator=(ResultSurface&&) = delete;

    virtual void setControlsEnabled(bool enabled) = 0;
    virtual void clearSelectAll() = 0;
    virtual void showPanel(const QString& text, int maximum) = 0;
    virtual void advancePanel(int value) = 0;
    virtual void hidePanel() = 0;
};

// The result page of the main window: the detected files of the latest scan as a checkable list
// with its filters, batch buttons, context menu, detail panel and statistics chart. Every event
// becomes a call on the result book; the page only shows what the book holds.
class ResultPage : public QWidget, public ResultSurface
{
    Q_OBJECT

public:
    // The page fills the window hooks of the book's services and empties them again when it goes.
    // `caption` heads the boxes; `categoryNames` names the chart's pattern categories.
    ResultPage(client::ResultBook& book, QString caption, QStringList categoryNames, QWidget* parent = nullptr);
    ~ResultPage() override;
    ResultPage(const ResultPage&) = delete;
    ResultPage& operator=(const ResultPage&) = delete;
    ResultPage(ResultPage&&) = delete;
    ResultPage& operator=(ResultPage&&) = delete;

    [[nodiscard]] client::ResultBook& book() { return m_book; }

    // Rebuilds the full view ("모든 항목"), reconciling the rows with the files on disk.
    void SetListFromResultLogAndDB();
    // A filter radio button: builds its view.
    void selectFilter(client::ResultFilter filter);
    // "결과 와이드뷰": shows the wide view modally, then rebuilds the full view.
    void BtnWideViewClick();
    // The context menu's state for the selected row, as it opens.
    void PopMenuListPopup();
    // Unchecks the select-all box.
    void uncheckSelectAll();

    // The window that shows progress while a result action runs (nullptr: this page).
    void setSurface(ResultSurface* surface);

    [[nodiscard]] QTreeWidget* list() const { return m_list; }

    [[nodiscard]] QMenu* menu() const { return m_menu; }

    [[nodiscard]] StatisticsChart* chart() const { return m_chart; }

    // Whether "처리 중.. " is shown.
    [[nodiscard]] bool processing() const;

    // ResultSurface
    void setControlsEnabled(bool enabled) override;
    void clearSelectAll() override;
    void showPanel(const QString& text, int maximum) override;
    void advancePanel(int value) override;
    void hidePanel() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildFilterRow(QLayout* layout);
    void buildMenu();
    void wireServices();
    void showRows();
    void showView(const client::ViewOutcome& outcome);
    void applyButtons();
    void syncChecks(QTreeWidgetItem* item);
    void ListViewResultMouseUp();
    void CheckBoxAllMouseUp();
    void ListViewResultDblClick(QTreeWidgetItem* item);
    void ListViewResultColumnClick(int column);
    void runOnSelected(void (client::ResultBook::*command)(int));
    void runBatch(void (client::ResultBook::*batch)());
    void LabelReportViewLastClick();
    void LabelReportViewPrevClick();
    void placePanel();
    [[nodiscard]] int selectedRow() const;

    client::ResultBook& m_book;
    QString m_caption;
    QStringList m_categoryNames;
    ResultSurface* m_surface = nullptr;
    bool m_filling = false;
    std::optional<client::ChartLabels> m_labels;

    std::array<QRadioButton*, 5> m_filters{};
    QButtonGroup* m_filterGroup = nullptr;
    QTreeWidget* m_list = nullptr;
    QCheckBox* m_selectAll = nullptr;
    QPushButton* m_encryptAll = nullptr;
    QPushButton* m_decryptAll = nullptr;
    QPushButton* m_deleteAll = nullptr;
    QPushButton* m_wideView = nullptr;
    QPushButton* m_reportLast = nullptr;
    QPushButton* m_reportPrev = nullptr;
    QLabel* m_jobLabel = nullptr;
    QProgressBar* m_jobGauge = nullptr;
    ProcessingPanel* m_panel = nullptr;
    QStackedWidget* m_side = nullptr;
    StatisticsChart* m_chart = nullptr;
    QTextEdit* m_wordMemo = nullptr;
    QTreeWidget* m_wordList = nullptr;
    QMenu* m_menu = nullptr;
    std::array<QAction*, 6> m_items{};
};

}  // namespace vlt::ui
