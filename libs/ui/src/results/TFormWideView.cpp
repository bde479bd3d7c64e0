/*
 * Lists result rows in a wide modal dialog and passes the user's commands on to m_wide, which
 * holds the rows. SetListViewResult fills m_wide, and showRows then builds the list from it. Ticks
 * travel back through ListViewResultCheckClick, while buttons and menu items call m_wide and then
 * rebuild the list. A list item and its row in m_wide are matched by position alone, so the list
 * must keep the order of m_wide.rows(). The two detail views open in a TFormSubView.
 */
#include "vlt/ui/results/TFormWideView.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "vlt/client/foundation/UserPrompt.h"
#include "vlt/client/startup/AppSettings.h"
#include "vlt/ui/results/ProcessingPanel.h"
#include "vlt/ui/results/TFormSubView.h"

namespace vlt::ui {
namespace {

using namespace Qt::StringLiterals;

constexpr int kColumns = 6;
// Column widths in per cent of the list's width.
constexpr std::array<int, kColumns> kShares = {30, 20, 20, 10, 10, 10};
constexpr int kPanelWidth = 300;
constexpr int kPanelHeight = 70;

}  // namespace

TFormWideView::TFormWideView(client::ResultBook& book, QString caption, QWidget* parent)
    : QDialog(parent)
    , m_book(book)
    , m_wide(book)
    , m_caption(std::move(caption))
{
    setObjectName(u"TFormWideView"_s);
    setWindowTitle(book.services().settings.PartnerEdition ? u"Wide Viewer"_s : u"Corvel Service(VLT) - Wide Viewer"_s);
    setModal(true);
    resize(960, 600);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    auto* header = new QHBoxLayout;
    header->setSpacing(16);
    m_selectAll = new QCheckBox(u"모든 항목 선택"_s, this);
    m_selectAll->setObjectName(u"CheckBoxAll"_s);
    m_fileCount = new QLabel(this);
    m_fileCount->setObjectName(u"LabelFileCount"_s);
    m_hitCount = new QLabel(this);
    m_hitCount->setObjectName(u"LabelPatternCount"_s);
    header->addWidget(m_selectAll);
    header->addStretch(1);
    header->addWidget(m_fileCount);
    header->addWidget(m_hitCount);
    layout->addLayout(header);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(u"ListViewResult"_s);
    m_list->setColumnCount(kColumns);
    m_list->setHeaderLabels({u"파일명"_s, u"경로"_s, u"검출패턴"_s, u"패턴 수"_s, u"처리상태"_s, u"처리결과"_s});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // Keeps the last column at its own share; fitColumns sets the widths.
    m_list->header()->setStretchLastSection(false);
    // Watching the viewport rather than the dialog also catches width changes caused by the
    // vertical scroll bar coming or going.
    m_list->viewport()->installEventFilter(this);
    layout->addWidget(m_list, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    m_encrypt = new QPushButton(u"선택 암호화"_s, this);
    m_encrypt->setObjectName(u"ImgBtnEncrypt"_s);
    m_delete = new QPushButton(u"선택 삭제"_s, this);
    m_delete->setObjectName(u"ImgBtnDelete"_s);
    m_xls = new QPushButton(u"엑셀저장폴더"_s, this);
    m_xls->setObjectName(u"ImgBtnXlsSave"_s);
    m_close = new QPushButton(u"와이드뷰 닫기"_s, this);
    m_close->setObjectName(u"ImgBtnClose"_s);
    buttons->addWidget(m_encrypt);
    buttons->addWidget(m_delete);
    buttons->addStretch(1);
    buttons->addWidget(m_xls);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);
    m_encrypt->setVisible(m_wide.encryptButtonVisible());

    // Belongs to no layout, so it floats above the list; resizeEvent places it.
    m_panel = new ProcessingPanel(this);

    m_menu = new QMenu(this);
    const std::array<QString, 6> texts = {u"검출패턴 보기"_s,
                                          u"원본내용 보기"_s,
                                          u"보관(암호화)"_s,
                                          u"복원(복호화)"_s,
                                          u"삭제(완전삭제)"_s,
                                          u"원본폴더 열기"_s};
    // The position in m_items is the item's identity: the connections below and PopMenuListPopup
    // use the same order.
    for (size_t i = 0; i < texts.size(); ++i) {
        m_items.at(i) = m_menu->addAction(texts.at(i));
    }
    connect(m_items[0], &QAction::triggered, this, &TFormWideView::N0PatternViewClick);
    connect(m_items[1], &QAction::triggered, this, &TFormWideView::N1FileViewClick);
    connect(m_items[2], &QAction::triggered, this, [this] { runOnSelected(&client::WideViewBook::N2EncryptClick); });
    // Restoring is offered on the result page only; the item stays for its place in the menu.
    connect(m_items[4], &QAction::triggered, this, [this] { runOnSelected(&client::WideViewBook::N4DeleteClick); });
    connect(m_items[5], &QAction::triggered, this, [this] { runOnSelected(&client::WideViewBook::N5FolderOpenClick); });

    connect(m_list, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // A right click on a row makes it current first, so the menu state and the command apply
        // to the row under the pointer. On empty space the selection stays as it was.
        if (QTreeWidgetItem* item = m_list->itemAt(pos)) {
            m_list->setCurrentItem(item);
        }
        PopMenuListPopup();
        m_menu->exec(m_list->viewport()->mapToGlobal(pos));
    });
    // itemChanged also reports text and icon changes; the tick box lives in column 0, so other
    // columns are ignored.
    connect(m_list, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (column == 0) {
            ListViewResultCheckClick(item);
        }
    });
    // clicked is raised by the user and not by setChecked(). Clearing this box from code therefore
    // leaves the ticks of the rows alone.
    connect(m_selectAll, &QCheckBox::clicked, this, &TFormWideView::CheckBoxAllMouseUp);
    connect(m_encrypt, &QPushButton::clicked, this, &TFormWideView::ImgBtnEncryptClick);
    connect(m_delete, &QPushButton::clicked, this, &TFormWideView::ImgBtnDeleteClick);
    connect(m_xls, &QPushButton::clicked, this, &TFormWideView::ImgBtnXlsSaveClick);
    connect(m_close, &QPushButton::clicked, this, &TFormWideView::ImgBtnCloseClick);
}

TFormWideView::~TFormWideView() = default;

void TFormWideView::SetListViewResult(const QList<client::ResultRow>& mainRows, int hitTotal, int fileCount)
{
    m_wide.SetListViewResult(mainRows, hitTotal, fileCount);
    // The totals are written here and not in showRows, so they keep the given figures when a
    // command changes the rows.
    m_fileCount->setText(u"총 검출 파일 수 : "_s + QString::number(fileCount));
    m_hitCount->setText(u"총 검출 패턴 수 : "_s + QString::number(hitTotal));
    showRows();
}

// Rebuilds the whole list from m_wide. Clearing it also drops the selection, so selectedRow()
// gives -1 until a row is selected again.
void TFormWideView::showRows()
{
    // While this is set, ListViewResultCheckClick returns at once, so the rebuild cannot write
    // ticks back into m_wide.
    m_filling = true;
    m_list->clear();
    const QFileIconProvider icons;
    // The program's icon stands in for a file without one; without a program icon, the style's.
    const QIcon programIcon = QApplication::windowIcon();
    const QIcon fallback = programIcon.isNull() ? style()->standardIcon(QStyle::SP_FileIcon) : programIcon;
    QList<QTreeWidgetItem*> items;
    for (const client::WideRow& wide : m_wide.rows()) {
        const client::ResultRow& row = wide.row;
        auto* item = new QTreeWidgetItem;
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // The cells follow the order of the header labels, and there must be kColumns of them
        // because the loop indexes each one.
        const QStringList cells = {row.caption, row.folder, wide.patterns, row.searchCount, row.action, row.note};
        for (int column = 0; column < kColumns; ++column) {
            item->setText(column, cells[column]);
            item->setToolTip(column, client::ResultBook::toolTipText(cells[column]));
        }
        const QFileInfo file(row.targetPath());
        // A file that no longer exists gets an empty icon here and so the fallback below.
        const QIcon icon = file.exists() ? icons.icon(file) : QIcon();
        item->setIcon(0, icon.isNull() ? fallback : icon);
        item->setCheckState(0, row.checked ? Qt::Checked : Qt::Unchecked);
        item->setData(0, Qt::UserRole, row.record);
        items.append(item);
    }
    // Adds the finished items in one call, in row order; the list then owns them.
    m_list->addTopLevelItems(items);
    m_filling = false;
}

bool TFormWideView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::Resize) {
        fitColumns();
    }
    // The event is passed on, so the viewport still handles its own resize.
    return QDialog::eventFilter(watched, event);
}

// The constructor calls resize() while the dialog is hidden. Qt delivers that event before showing
// it, by which time m_panel exists.
void TFormWideView::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    m_panel->centreOn(rect(), {kPanelWidth, kPanelHeight});
}

void TFormWideView::fitColumns()
{
    const int width = m_list->viewport()->width();
    for (int column = 0; column < kColumns; ++column) {
        // Multiplies before dividing to keep the precision. A width of 955 gives 286, 191, 191,
        // 95, 95 and 95, which is 953: rounding down leaves a few pixels free rather than
        // overrunning the width.
        m_list->header()->resizeSection(column, width * kShares.at(static_cast<size_t>(column)) / 100);
    }
}

int TFormWideView::selectedRow() const
{
    QTreeWidgetItem* item = m_list->currentItem();
    // An item can be current without being selected, so both are required; -1 means no row.
    if (item == nullptr || !item->isSelected()) {
        return -1;
    }
    return m_list->indexOfTopLevelItem(item);
}

void TFormWideView::ListViewResultCheckClick(QTreeWidgetItem* item)
{
    if (m_filling) {
        return;
    }
    const int row = m_list->indexOfTopLevelItem(item);
    QList<client::WideRow>& rows = m_wide.rows();
    if (row < 0 || row >= rows.size()) {
        return;
    }
    const bool checked = item->checkState(0) == Qt::Checked;
    rows[row].row.checked = checked;
    // One unticked row means that not all are selected. Ticking the last open row does not set the
    // box in return.
    if (!checked) {
        m_selectAll->setChecked(false);
        m_list->setCurrentItem(item);
    }
}

void TFormWideView::CheckBoxAllMouseUp()
{
    // Changes the rows first; the rebuild then draws every tick from them.
    m_wide.setAllChecked(m_selectAll->isChecked());
    showRows();
}

void TFormWideView::ImgBtnEncryptClick()
{
    m_wide.ImgBtnEncryptClick();
    showRows();
}

void TFormWideView::ImgBtnDeleteClick()
{
    m_wide.ImgBtnDeleteClick();
    showRows();
}

void TFormWideView::ImgBtnXlsSaveClick()
{
    // Opens the report folder with the desktop's handler; no report is written here.
    QDesktopServices::openUrl(QUrl::fromLocalFile(m_book.services().settings.paths.reportFolder));
}

void TFormWideView::ImgBtnCloseClick()
{
    accept();
}

void TFormWideView::PopMenuListPopup()
{
    // Without a selection this passes -1, and m_wide decides what the menu offers then.
    const client::WideMenuState state = m_wide.PopMenuListPopup(selectedRow());
    // Same order as m_items; a swapped entry would enable the wrong command.
    const std::array<bool, 6> enabled = {
        state.patternView, state.contentView, state.encrypt, state.decrypt, state.remove, state.folder};
    for (size_t i = 0; i < enabled.size(); ++i) {
        m_items.at(i)->setEnabled(enabled.at(i));
    }
    m_items[2]->setVisible(state.encryptVisible);
    m_items[3]->setVisible(state.decryptVisible);
}

// Runs one m_wide command, given as a member pointer, on the selected row. The row is read first
// because showRows clears the selection.
void TFormWideView::runOnSelected(void (client::WideViewBook::*command)(int))
{
    const int row = selectedRow();
    if (row < 0) {
        return;
    }
    (m_wide.*command)(row);
    showRows();
}

void TFormWideView::N0PatternViewClick()
{
    const int row = selectedRow();
    if (row < 0) {
        return;
    }
    const client::PatternView view = m_wide.N0PatternViewClick(row);
    // Refreshes before the check on ok, so a change to the row shows even when no view opens.
    showRows();
    if (!view.ok) {
        return;
    }
    QList<QStringList> rows;
    for (const client::PatternHit& hit : view.hits) {
        rows.append({hit.name, hit.hit});
    }
    // The buttons stay off while exec() runs the viewer's own event loop, and come back when it
    // returns.
    setButtonsEnabled(false);
    TFormSubView sub(this);
    sub.SetViewMode(1);
    sub.SetPattern(rows);
    sub.exec();
    setButtonsEnabled(true);
}

void TFormWideView::N1FileViewClick()
{
    const int row = selectedRow();
    if (row < 0) {
        return;
    }
    const client::ContentView view = m_wide.N1FileViewClick(row);
    showRows();
    // The message is independent of ok: a warning can come before a view that still opens.
    if (!view.message.isEmpty()) {
        m_book.services().prompt.warning(m_caption, view.message);
    }
    if (!view.ok) {
        return;
    }
    setButtonsEnabled(false);
    TFormSubView sub(this);
    sub.SetViewMode(2);
    sub.SetFile(view.lines, view.hitLines);
    sub.exec();
    setButtonsEnabled(true);
}

void TFormWideView::setButtonsEnabled(bool enabled)
{
    for (QPushButton* button : {m_encrypt, m_delete, m_xls, m_close}) {
        button->setEnabled(enabled);
    }
}

// Locks the list as well as the buttons, so rows can be neither ticked nor picked meanwhile.
void TFormWideView::setControlsEnabled(bool enabled)
{
    m_list->setEnabled(enabled);
    setButtonsEnabled(enabled);
}

void TFormWideView::clearSelectAll()
{
    // setChecked() raises no clicked signal, so CheckBoxAllMouseUp does not run and the rows keep
    // their ticks.
    m_selectAll->setChecked(false);
}

void TFormWideView::showPanel(const QString& text, int maximum)
{
    m_panel->start(text, maximum);
}

void TFormWideView::advancePanel(int value)
{
    m_panel->advance(value);
}

void TFormWideView::hidePanel()
{
    m_panel->hide();
}

}  // namespace vlt::ui
