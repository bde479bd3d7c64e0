/*
 * Shows the rows of a ResultBook as a checkable list with filters, batch buttons, a context menu
 * and a side area that switches between statistics and hit details. The book holds the rows, their
 * order and their ticks; the page passes user actions to it and then rebuilds the list from it. In
 * the other direction the book reaches the page through the callbacks set in wireServices, some of
 * which go to the wide view while that is open. Event processing can run in the middle of a job,
 * so most handlers first check processing().
 */
#include "vlt/ui/results/ResultPage.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "vlt/client/foundation/UserPrompt.h"
#include "vlt/client/report/ReportFigures.h"
#include "vlt/client/results/ResultListDocument.h"
#include "vlt/client/startup/AppSettings.h"
#include "vlt/ui/report/ScanReport.h"
#include "vlt/ui/report/StatisticsChart.h"
#include "vlt/ui/results/ProcessingPanel.h"
#include "vlt/ui/results/TFormWideView.h"

namespace vlt::ui {
namespace {

using namespace Qt::StringLiterals;

constexpr int kColumns = 6;
constexpr int kChartWidth = 210;
constexpr int kPanelWidth = 260;
constexpr int kPanelHeight = 70;

// Starting widths of the list's columns, in pixels, for the 640-pixel window.
constexpr std::array<int, kColumns> kColumnWidths = {96, 90, 74, 46, 46, 120};

// The values are page indexes of m_side and must match the order in which the constructor adds the
// pages.
enum Side
{
    ChartSide = 0,
    DetailSide = 1,
};

}  // namespace

// Keeps a reference to `book`, which must outlive the page because the destructor still uses it.
ResultPage::ResultPage(client::ResultBook& book, QString caption, QStringList categoryNames, QWidget* parent)
    : QWidget(parent)
    , m_book(book)
    , m_caption(std::move(caption))
    , m_categoryNames(std::move(categoryNames))
{
    setObjectName(u"Panel2Result"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);
    buildFilterRow(layout);

    auto* middle = new QHBoxLayout;
    middle->setSpacing(6);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(u"ListViewResult"_s);
    m_list->setColumnCount(kColumns);
    m_list->setHeaderLabels({u"파일명"_s, u"파일위치"_s, u"날짜"_s, u"검색 수"_s, u"조치"_s, u"처리내용"_s});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    // selectedRow and the context menu work on one row at a time; batch commands go by the ticks
    // instead.
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->header()->setSectionsClickable(true);
    // The book does the sorting, so the tree's own sorting stays off. The arrow first appears when
    // a header is clicked.
    m_list->header()->setSortIndicatorShown(false);
    m_list->header()->setStretchLastSection(true);
    for (int column = 0; column < kColumns; ++column) {
        m_list->header()->resizeSection(column, kColumnWidths.at(static_cast<size_t>(column)));
    }
    middle->addWidget(m_list, 1);

    m_side = new QStackedWidget(this);
    m_side->setFixedWidth(kChartWidth);
    auto* chartPage = new QWidget(m_side);
    auto* chartLayout = new QVBoxLayout(chartPage);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    chartLayout->setSpacing(4);
    m_chart = new StatisticsChart(chartPage);
    m_chart->setObjectName(u"ChartResult"_s);
    chartLayout->addWidget(m_chart, 1);
    m_wideView = new QPushButton(u"결과 와이드뷰"_s, chartPage);
    m_wideView->setObjectName(u"BtnWideView"_s);
    chartLayout->addWidget(m_wideView);
    auto* reports = new QHBoxLayout;
    reports->setSpacing(4);
    auto* reportLabel = new QLabel(u"보고서보기"_s, chartPage);
    m_reportLast = new QPushButton(u"[최종]"_s, chartPage);
    m_reportLast->setObjectName(u"LabelReportViewLast"_s);
    m_reportPrev = new QPushButton(u"[이전]"_s, chartPage);
    m_reportPrev->setObjectName(u"LabelReportViewPrev"_s);
    reports->addWidget(reportLabel);
    reports->addWidget(m_reportLast);
    reports->addWidget(m_reportPrev);
    chartLayout->addLayout(reports);
    m_side->addWidget(chartPage);

    auto* detailPage = new QWidget(m_side);
    detailPage->setObjectName(u"PanelWord"_s);
    auto* detailLayout = new QVBoxLayout(detailPage);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(4);
    m_wordList = new QTreeWidget(detailPage);
    m_wordList->setObjectName(u"ListViewWord"_s);
    m_wordList->setHeaderLabels({u"패턴명"_s, u"패턴"_s});
    m_wordList->setRootIsDecorated(false);
    m_wordList->header()->resizeSection(0, 90);
    m_wordMemo = new QTextEdit(detailPage);
    m_wordMemo->setObjectName(u"MemoWord"_s);
    m_wordMemo->setReadOnly(true);
    m_wordMemo->setAcceptRichText(false);
    auto* closeDetail = new QPushButton(u"닫기"_s, detailPage);
    detailLayout->addWidget(m_wordList, 3);
    detailLayout->addWidget(m_wordMemo, 2);
    detailLayout->addWidget(closeDetail);
    m_side->addWidget(detailPage);
    connect(closeDetail, &QPushButton::clicked, this, [this] { m_side->setCurrentIndex(ChartSide); });
    middle->addWidget(m_side);
    layout->addLayout(middle, 1);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(6);
    m_selectAll = new QCheckBox(u"모든 항목 선택"_s, this);
    m_selectAll->setObjectName(u"CheckBoxAll"_s);
    m_encryptAll = new QPushButton(u"선택 암호화"_s, this);
    m_encryptAll->setObjectName(u"LabelBtnEncryptAll"_s);
    m_encryptAll->setToolTip(u"모두 보관(암호화)"_s);
    m_decryptAll = new QPushButton(u"선택 복호화"_s, this);
    m_decryptAll->setObjectName(u"LabelBtnDecryptAll"_s);
    m_decryptAll->setToolTip(u"모두 복원(복호화)"_s);
    m_deleteAll = new QPushButton(u"선택 삭제"_s, this);
    m_deleteAll->setObjectName(u"LabelBtnDeleteAll"_s);
    m_deleteAll->setToolTip(u"모두 삭제"_s);
    m_jobLabel = new QLabel(u"처리 중.. "_s, this);
    m_jobLabel->setObjectName(u"LabelJobDisplay"_s);
    m_jobGauge = new QProgressBar(this);
    m_jobGauge->setObjectName(u"GaugeJobDisplay"_s);
    m_jobGauge->setFixedWidth(80);
    m_jobGauge->setMaximumHeight(14);
    m_jobGauge->setTextVisible(false);
    m_jobLabel->hide();
    m_jobGauge->hide();
    bottom->addWidget(m_selectAll);
    bottom->addWidget(m_encryptAll);
    bottom->addWidget(m_decryptAll);
    bottom->addWidget(m_deleteAll);
    bottom->addStretch(1);
    bottom->addWidget(m_jobLabel);
    bottom->addWidget(m_jobGauge);
    layout->addLayout(bottom);

    m_panel = new ProcessingPanel(this);
    m_panel->setObjectName(u"PanelDelete"_s);

    buildMenu();
    wireServices();

    // itemChanged reports changes in every column, but only column 0 carries the tick box.
    connect(m_list, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (column == 0) {
            syncChecks(item);
        }
    });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
        ListViewResultDblClick(item);
    });
    connect(m_list->header(), &QHeaderView::sectionClicked, this, &ResultPage::ListViewResultColumnClick);
    connect(m_list, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (processing()) {
            return;
        }
        // The row under the pointer becomes the current one before the menu state is computed, so
        // the commands apply to the row that was clicked.
        if (QTreeWidgetItem* item = m_list->itemAt(pos)) {
            m_list->setCurrentItem(item);
        }
        PopMenuListPopup();
        m_menu->exec(m_list->viewport()->mapToGlobal(pos));
    });
    // clicked fires for user clicks only. With toggled, each setChecked call in this class would
    // come back here and change the ticks of all rows.
    connect(m_selectAll, &QCheckBox::clicked, this, &ResultPage::CheckBoxAllMouseUp);
    connect(
        m_encryptAll, &QPushButton::clicked, this, [this] { runBatch(&client::ResultBook::LabelBtnEncryptAllClick); });
    connect(
        m_decryptAll, &QPushButton::clicked, this, [this] { runBatch(&client::ResultBook::LabelBtnDecryptAllClick); });
    connect(
        m_deleteAll, &QPushButton::clicked, this, [this] { runBatch(&client::ResultBook::LabelBtnDeleteAllClick); });
    connect(m_wideView, &QPushButton::clicked, this, &ResultPage::BtnWideViewClick);
    connect(m_reportLast, &QPushButton::clicked, this, &ResultPage::LabelReportViewLastClick);
    connect(m_reportPrev, &QPushButton::clicked, this, &ResultPage::LabelReportViewPrevClick);
    applyButtons();
}

// The book outlives the page, and most of these callbacks capture `this`. Clearing them keeps the
// book from calling into a destroyed page; this body runs before Qt deletes the child widgets that
// they use.
ResultPage::~ResultPage()
{
    client::ResultServices& services = m_book.services();
    services.keepResponsive = {};
    services.busyChanged = {};
    services.jobGauge = {};
    services.setControlsEnabled = {};
    services.clearSelectAll = {};
    services.beforeBatchDelete = {};
    services.openWithShell = {};
    services.panel = {};
}

// `layout` must be a box layout, since the cast at the end isn't checked.
void ResultPage::buildFilterRow(QLayout* layout)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    m_filterGroup = new QButtonGroup(this);
    const std::array<QString, 5> texts = {
        u"모든 항목"_s, u"미처리 항목"_s, u"보관(암호화) 항목"_s, u"복원(복호화) 항목"_s, u"삭제 항목"_s};
    // selectFilter uses the numeric value of a filter as an index into m_filters, so this order
    // has to match the values of the enum.
    const std::array<client::ResultFilter, 5> filters = {client::ResultFilter::All,
                                                         client::ResultFilter::Normal,
                                                         client::ResultFilter::Encrypted,
                                                         client::ResultFilter::Decrypted,
                                                         client::ResultFilter::Deleted};
    for (size_t i = 0; i < texts.size(); ++i) {
        auto* radio = new QRadioButton(texts.at(i), this);
        radio->setObjectName(u"RdoBtn%1"_s.arg(i));
        m_filterGroup->addButton(radio, static_cast<int>(i));
        m_filters.at(i) = radio;
        row->addWidget(radio);
        const client::ResultFilter filter = filters.at(i);
        connect(radio, &QRadioButton::clicked, this, [this, filter] { selectFilter(filter); });
    }
    m_filters[0]->setChecked(true);
    row->addStretch(1);
    static_cast<QBoxLayout*>(layout)->addLayout(row);
}

// PopMenuListPopup addresses the entries by position, so the order here and the order of its flags
// must change together.
void ResultPage::buildMenu()
{
    m_menu = new QMenu(this);
    m_menu->setObjectName(u"PopMenuList"_s);
    const std::array<QString, 6> texts = {u"원본파일 보기"_s,
                                          u"보관(암호화)"_s,
                                          u"복원(복호화)"_s,
                                          u"삭제(완전삭제)"_s,
                                          u"파일전송"_s,
                                          u"원본폴더 열기"_s};
    const std::array<QString, 6> names = {u"N1OrgFileOpen"_s,
                                          u"N2FileEncrypt"_s,
                                          u"N3FileDecrypt"_s,
                                          u"N4FileDelete"_s,
                                          u"N5FtpUpload"_s,
                                          u"N6FolderOpen"_s};
    for (size_t i = 0; i < texts.size(); ++i) {
        m_items.at(i) = m_menu->addAction(texts.at(i));
        m_items.at(i)->setObjectName(names.at(i));
    }
    m_items[4]->setVisible(false);
    connect(m_items[0], &QAction::triggered, this, [this] { runOnSelected(&client::ResultBook::N1OrgFileOpenClick); });
    connect(m_items[1], &QAction::triggered, this, [this] { runOnSelected(&client::ResultBook::N2FileEncryptClick); });
    connect(m_items[2], &QAction::triggered, this, [this] { runOnSelected(&client::ResultBook::N3FileDecryptClick); });
    connect(m_items[3], &QAction::triggered, this, [this] { runOnSelected(&client::ResultBook::N4FileDeleteClick); });
    connect(m_items[5], &QAction::triggered, this, [this] { runOnSelected(&client::ResultBook::N6FolderOpenClick); });
}

// Connects the book's callbacks to this page. Controls, the tick box and the panel go to m_surface
// if one is set and to the page otherwise. The choice is made on each call, so setSurface takes
// effect at once without wiring again.
void ResultPage::wireServices()
{
    client::ResultServices& services = m_book.services();
    // Lets the window repaint while the book is working. User input is delivered too, which is why
    // handlers can be entered during a job.
    services.keepResponsive = [] {
        QApplication::processEvents();
    };
    services.busyChanged = [this](bool busy) {
        if (!busy) {
            m_jobGauge->setValue(m_jobGauge->maximum());
        }
        m_jobLabel->setVisible(busy);
        m_jobGauge->setVisible(busy);
    };
    services.jobGauge = [this](int value, int maximum) {
        // The range comes before the value because a value outside the old range would be ignored.
        // The lower bound of 1 avoids the 0 to 0 range, which shows a busy animation.
        m_jobGauge->setRange(0, std::max(maximum, 1));
        m_jobGauge->setValue(value);
    };
    services.setControlsEnabled = [this](bool enabled) {
        (m_surface != nullptr ? m_surface : this)->setControlsEnabled(enabled);
    };
    services.clearSelectAll = [this] {
        (m_surface != nullptr ? m_surface : this)->clearSelectAll();
    };
    services.beforeBatchDelete = [this] {
        m_side->setCurrentIndex(ChartSide);
    };
    services.openWithShell = [](const QString& path) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    };
    services.panel.show = [this](const QString& text, int maximum) {
        (m_surface != nullptr ? m_surface : this)->showPanel(text, maximum);
    };
    services.panel.advance = [this](int value) {
        (m_surface != nullptr ? m_surface : this)->advancePanel(value);
    };
    services.panel.hide = [this] {
        (m_surface != nullptr ? m_surface : this)->hidePanel();
    };
}

// Redirects the surface callbacks; null sends them back to the page. The pointer isn't owned, so
// it must be reset before the surface is destroyed.
void ResultPage::setSurface(ResultSurface* surface)
{
    m_surface = surface;
}

bool ResultPage::processing() const
{
    // isHidden looks at the label's own state. isVisible would also be false while a parent is
    // hidden, and a running job would then go unnoticed.
    return m_book.busy() || !m_jobLabel->isHidden();
}

// Loads the list afresh and returns the filter to the first choice. The labels of this load are
// kept in m_labels, because later filter changes don't touch them and both the wide view and the
// report need them.
void ResultPage::SetListFromResultLogAndDB()
{
    m_labels.reset();
    m_chart->setLabels({}, {}, {});
    m_filters[0]->setChecked(true);
    const client::ViewOutcome outcome = m_book.SetListFromResultLogAndDB();
    m_labels = outcome.labels;
    showView(outcome);
}

// Does nothing during a job. Otherwise it closes the details and clears the select-all box, as
// both belong to the view being left, and then shows the book's new view.
void ResultPage::selectFilter(client::ResultFilter filter)
{
    if (processing()) {
        return;
    }
    m_filters.at(static_cast<size_t>(filter))->setChecked(true);
    m_side->setCurrentIndex(ChartSide);
    uncheckSelectAll();
    const client::ViewOutcome outcome = m_book.selectFilter(filter);
    showView(outcome);
}

void ResultPage::showView(const client::ViewOutcome& outcome)
{
    showRows();
    // A view without labels leaves the chart's present ones standing.
    if (outcome.labels) {
        m_chart->setLabels(outcome.labels->date, outcome.labels->total, outcome.labels->test);
    }
    m_chart->ActionChartDraw(outcome.hitTotal, outcome.types, outcome.hits, m_categoryNames);
    applyButtons();
}

// Rebuilds the whole tree in the order of the book's rows, so that an item's top-level index is
// also its row number in the book; syncChecks and selectedRow depend on this. The old items are
// deleted, so the selection is lost and pointers to them become invalid.
void ResultPage::showRows()
{
    // While this is set, syncChecks ignores itemChanged and ticks aren't written back to the book
    // during the rebuild.
    m_filling = true;
    m_list->clear();
    const QList<client::ResultRow>& rows = m_book.rows();
    QList<QTreeWidgetItem*> items;
    items.reserve(rows.size());
    for (const client::ResultRow& row : rows) {
        auto* item = new QTreeWidgetItem;
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        for (int column = 0; column < kColumns; ++column) {
            const QString text = row.cell(column);
            item->setText(column, text);
            item->setToolTip(column, client::ResultBook::toolTipText(text));
        }
        item->setCheckState(0, row.checked ? Qt::Checked : Qt::Unchecked);
        item->setData(0, Qt::UserRole, row.record);
        items.append(item);
    }
    m_list->addTopLevelItems(items);
    m_filling = false;
}

// A batch button is enabled only if the list has rows and the book allows the action; visibility
// follows the book alone.
void ResultPage::applyButtons()
{
    const bool rows = !m_book.rows().isEmpty();
    const client::ButtonState state = m_book.buttons();
    m_encryptAll->setEnabled(rows && state.encryptAll);
    m_decryptAll->setEnabled(rows && state.decryptAll);
    m_deleteAll->setEnabled(rows && state.deleteAll);
    m_encryptAll->setVisible(state.encryptAllVisible);
    m_decryptAll->setVisible(state.decryptAllVisible);
}

// An entry is enabled only if the current view allows the menu and the book allows that action for
// the row. The row is -1 when nothing is selected, and it is passed to the book as it is.
void ResultPage::PopMenuListPopup()
{
    const int row = selectedRow();
    const bool viewAllows = !m_book.rows().isEmpty() && m_book.buttons().menuEnabled;
    const client::MenuState state = m_book.PopMenuListPopup(row);
    const std::array<bool, 6> enabled = {
        state.open, state.encrypt, state.decrypt, state.remove, state.upload, state.folder};
    for (size_t i = 0; i < enabled.size(); ++i) {
        m_items.at(i)->setEnabled(viewAllows && enabled.at(i));
    }
    m_items[1]->setVisible(state.encryptVisible);
    m_items[2]->setVisible(state.decryptVisible);
    m_items[4]->setVisible(false);
}

int ResultPage::selectedRow() const
{
    QTreeWidgetItem* item = m_list->currentItem();
    // Qt can have a current item that isn't selected; that counts as no selection, so a command
    // can't hit a row that isn't highlighted.
    if (item == nullptr || !item->isSelected()) {
        return -1;
    }
    return m_list->indexOfTopLevelItem(item);
}

// Copies a user's tick into the book's row, which is what the next rebuild shows, and then updates
// the select-all box.
void ResultPage::syncChecks(QTreeWidgetItem* item)
{
    if (m_filling) {
        return;
    }
    const int row = m_list->indexOfTopLevelItem(item);
    QList<client::ResultRow>& rows = m_book.rows();
    if (row < 0 || row >= rows.size()) {
        return;
    }
    rows[row].checked = item->checkState(0) == Qt::Checked;
    ListViewResultMouseUp();
}

void ResultPage::ListViewResultMouseUp()
{
    // An empty list always leaves the box unticked, whatever allChecked returns for it.
    m_selectAll->setChecked(!m_book.rows().isEmpty() && m_book.allChecked());
}

void ResultPage::CheckBoxAllMouseUp()
{
    if (processing()) {
        // The click has already flipped the box when this runs, so flipping it again restores the
        // state from before the click.
        m_selectAll->setChecked(!m_selectAll->isChecked());
        return;
    }
    m_book.setAllChecked(m_selectAll->isChecked());
    if (m_book.rows().isEmpty()) {
        m_selectAll->setChecked(false);
    }
    // setAllChecked changes only the book's rows; the rebuild brings the ticks into the tree.
    showRows();
}

void ResultPage::uncheckSelectAll()
{
    m_selectAll->setChecked(false);
}

void ResultPage::ListViewResultColumnClick(int column)
{
    if (processing()) {
        return;
    }
    // The book sorts first, and only then is the direction read, so that the arrow shows the order
    // now in effect.
    m_book.ListViewResultColumnClick(column);
    m_list->header()->setSortIndicatorShown(true);
    m_list->header()->setSortIndicator(column, m_book.sortAscending() ? Qt::AscendingOrder : Qt::DescendingOrder);
    showRows();
}

void ResultPage::ListViewResultDblClick(QTreeWidgetItem* item)
{
    if (processing() || item == nullptr) {
        return;
    }
    const client::DetailHits detail = m_book.ListViewResultDblClick(m_list->indexOfTopLevelItem(item));
    if (!detail.message.isEmpty()) {
        m_book.services().prompt.warning(m_caption, detail.message);
    }
    // The old details are cleared even if there is nothing new to show, so hits of another file
    // can't remain behind. A message doesn't rule out details: both may come from one
    // double-click.
    m_wordMemo->clear();
    m_wordList->clear();
    if (!detail.show) {
        m_side->setCurrentIndex(ChartSide);
        return;
    }
    m_wordMemo->setPlainText(detail.memo);
    for (const client::PatternHit& hit : detail.hits) {
        auto* row = new QTreeWidgetItem(m_wordList);
        row->setText(0, hit.name);
        row->setText(1, hit.hit);
    }
    m_side->setCurrentIndex(DetailSide);
}

// Runs one book command on the selected row, or does nothing during a job or without a selection.
// The list is rebuilt afterwards to show what the command changed, and the select-all box is
// matched to the ticks.
void ResultPage::runOnSelected(void (client::ResultBook::*command)(int))
{
    if (processing()) {
        return;
    }
    const int row = selectedRow();
    if (row < 0) {
        return;
    }
    (m_book.*command)(row);
    showRows();
    ListViewResultMouseUp();
}

// Takes no row because the book works from its own ticks. A click during a running job is dropped,
// not queued.
void ResultPage::runBatch(void (client::ResultBook::*batch)())
{
    if (processing()) {
        return;
    }
    (m_book.*batch)();
    showRows();
    ListViewResultMouseUp();
}

// Opens the wide view as a modal dialog and makes it the surface for as long as it runs. The list
// is reloaded afterwards, which also puts the filter back to all entries.
void ResultPage::BtnWideViewClick()
{
    if (processing()) {
        return;
    }
    m_wideView->setEnabled(false);
    const client::ViewOutcome& view = m_book.lastView();
    // toInt gives 0 for text that isn't a number, the same as when no labels were loaded.
    const int fileCount = m_labels ? m_labels->test.toInt() : 0;
    {
        TFormWideView wide(m_book, m_caption, this);
        setSurface(&wide);
        wide.SetListViewResult(m_book.rows(), view.hitTotal, fileCount);
        wide.exec();
        // Must happen before the block ends and destroys `wide`; otherwise the callbacks would use
        // a dangling pointer during the reload below.
        setSurface(nullptr);
    }
    SetListFromResultLogAndDB();
    m_wideView->setEnabled(true);
}

// Builds a report from the loaded list and opens it. Nothing happens during a job, with an empty
// view or without records, and a report that couldn't be written isn't opened. The hits per
// category come from the book's last view.
void ResultPage::LabelReportViewLastClick()
{
    const client::ResultServices& services = m_book.services();
    if (processing() || m_book.rows().isEmpty() || !services.list.hasRecords()) {
        return;
    }
    const client::ReportFigures figures = client::reportFigures(services.list,
                                                                m_labels ? m_labels->test : QString(),
                                                                m_book.lastView().hits,
                                                                m_categoryNames,
                                                                services.settings.paths.reportFolder);
    const QString path = DoCreateReport(figures);
    if (!path.isEmpty()) {
        openScanReport(path);
    }
}

void ResultPage::LabelReportViewPrevClick()
{
    // Opens the report folder itself and leaves the choice of an earlier report to the user.
    QDesktopServices::openUrl(QUrl::fromLocalFile(m_book.services().settings.paths.reportFolder));
}

void ResultPage::setControlsEnabled(bool enabled)
{
    m_list->setEnabled(enabled);
    for (QPushButton* button : {m_encryptAll, m_decryptAll, m_deleteAll, m_wideView, m_reportLast, m_reportPrev}) {
        button->setEnabled(enabled);
    }
    // The loop has just enabled every button, so applyButtons must follow to take back what the
    // view doesn't allow. With an empty list the three batch buttons end up disabled again, while
    // the wide view and report buttons stay enabled.
    if (enabled) {
        applyButtons();
    }
}

void ResultPage::clearSelectAll()
{
    uncheckSelectAll();
}

void ResultPage::showPanel(const QString& text, int maximum)
{
    placePanel();
    m_panel->start(text, maximum);
}

void ResultPage::advancePanel(int value)
{
    m_panel->advance(value);
}

void ResultPage::hidePanel()
{
    m_panel->hide();
    // Rows may have changed while the panel was up, so the list is rebuilt as soon as it is gone.
    showRows();
}

void ResultPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placePanel();
}

void ResultPage::placePanel()
{
    // List and panel have the same parent, so the list's geometry can be used directly. For a list
    // at (6, 40) sized 400 x 300 the centre is (205, 189), which puts the 260 x 70 panel at (75,
    // 154).
    m_panel->centreOn(m_list->geometry(), {kPanelWidth, kPanelHeight});
}

}  // namespace vlt::ui
