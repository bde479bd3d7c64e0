/*
 * Runs a scan from the choice of folders to the list of results, on three stacked panels. The two
 * scan buttons lead to startScan, which copies the switches into the controller's state, starts
 * the controller and turns to the progress panel. While the scan runs, queued signals from the
 * shared progress object fill the cells and m_numbers, and a 100 ms timer turns those numbers into
 * the bar and the totals. When the driver ends, onDriverEnded completes the session and shows
 * either the results or, after a cancel, the choice again. The session is held by reference and
 * must outlive the page, whose destructor still uses it.
 */
#include "vlt/ui/ScanPage.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "vlt/client/foundation/TextFields.h"
#include "vlt/client/request/EngineApi.h"
#include "vlt/client/request/ScanProgress.h"
#include "vlt/client/request/ScanRules.h"
#include "vlt/client/request/ScanSession.h"
#include "vlt/client/results/FileStateWords.h"
#include "vlt/client/results/ResultListDocument.h"
#include "vlt/client/startup/AppSettings.h"
#include "vlt/engine/SearchEngine.h"
#include "vlt/ui/CheckableFolderModel.h"

namespace vlt::ui {
namespace {

// The values are indexes into m_stack, so they must match the order in which the constructor adds
// its three pages.
enum Page
{
    ChoosePage = 0,
    ProgressPage = 1,
    ResultPage = 2,
};

}  // namespace

ScanPage::ScanPage(client::ScanSession& session, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_engine(std::make_unique<client::LocalEngineApi>(session.engine()))
    , m_meter(std::make_unique<client::ScanProgressMeter>(*m_engine))
{
    auto* layout = new QVBoxLayout(this);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);
    // The panels are built only after all the pages exist, since each build function receives its
    // page by index.
    for (int page = 0; page < 3; ++page) {
        m_stack->addWidget(new QWidget(m_stack));
    }
    buildChoosePanel(m_stack->widget(ChoosePage));
    buildProgressPanel(m_stack->widget(ProgressPage));
    buildResultPanel(m_stack->widget(ResultPage));
    connectProgress();
    // The queued call moves the work into the page's own thread, whichever thread reports the end,
    // and lets the controller return first. With the page as context object, a call still waiting
    // when the page is destroyed is dropped.
    m_session.controller().setDriverEnd([this] {
        QMetaObject::invokeMethod(
            this, [this] { onDriverEnded(); }, Qt::QueuedConnection);
    });
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &ScanPage::tick);
    timer->start(100);
}

// Both hooks are removed before the stop, so a scan that ends because of this stop cannot call
// back into a page being destroyed. The main window calls stopForExit too, so one session can
// receive it more than once.
ScanPage::~ScanPage()
{
    m_session.controller().setDriverEnd({});
    m_session.controller().setProgress(nullptr);
    m_session.stopForExit();
}

// Hands the controller a progress object that the page co-owns through a shared pointer. Every
// connection is queued, so the slots touch widgets only in the page's thread, even when a worker
// thread emits.
void ScanPage::connectProgress()
{
    m_progress = std::make_shared<client::ScanProgress>();
    client::ScanProgress* progress = m_progress.get();
    connect(progress, &client::ScanProgress::workerItem, this, &ScanPage::showItem, Qt::QueuedConnection);
    connect(progress, &client::ScanProgress::workerStepChanged, this, &ScanPage::showStep, Qt::QueuedConnection);
    connect(progress, &client::ScanProgress::detected, this, &ScanPage::showDetected, Qt::QueuedConnection);
    connect(
        progress,
        &client::ScanProgress::countsChanged,
        this,
        [this](qint64 processed, qint64 tested) {
            // m_numbers is the input of the meter: slot 0 holds the processed files, slot 1 the
            // tested files, and the slots from 2 on hold the latest item number of each worker
            // kind, written by showItem.
            m_numbers[0] = static_cast<int>(processed);
            m_numbers[1] = static_cast<int>(tested);
        },
        Qt::QueuedConnection);
    m_session.controller().setProgress(m_progress);
}

void ScanPage::buildChoosePanel(QWidget* panel)
{
    auto* layout = new QVBoxLayout(panel);
    m_folders = new CheckableFolderModel(panel);
    m_tree = new QTreeView(panel);
    m_tree->setObjectName(QStringLiteral("ShellTreeView"));
    m_tree->setModel(m_folders);
    // Columns from 1 on hold QFileSystemModel's details, such as size and type; only the name,
    // which carries the check box, stays visible.
    for (int column = 1; column < m_folders->columnCount(); ++column) {
        m_tree->hideColumn(column);
    }
    m_tree->setHeaderHidden(true);
    m_tree->setUniformRowHeights(true);
    layout->addWidget(m_tree);
    // Needs both the tree and its model, so it comes after setModel.
    showPlaces();

    auto* switches = new QHBoxLayout;
    m_fast = new QCheckBox(QStringLiteral("빠른검사"), panel);
    m_documents = new QCheckBox(QStringLiteral("문서 포함"), panel);
    m_images = new QCheckBox(QStringLiteral("이미지 포함"), panel);
    m_archives = new QCheckBox(QStringLiteral("압축파일 포함"), panel);
    m_documents->setChecked(true);
    for (QCheckBox* box : {m_fast, m_documents, m_images, m_archives}) {
        switches->addWidget(box);
    }
    // clicked fires only for the user's own clicks, so a setChecked from code does not run the
    // handler or bring up its message.
    connect(m_fast, &QCheckBox::clicked, this, &ScanPage::CheckBoxFastTestClick);
    layout->addLayout(switches);

    auto* buttons = new QHBoxLayout;
    auto* all = new QPushButton(QStringLiteral("전체 폴더 검사"), panel);
    auto* selected = new QPushButton(QStringLiteral("선택 폴더 검사"), panel);
    all->setObjectName(QStringLiteral("ImageBtnTestAll"));
    selected->setObjectName(QStringLiteral("ImageBtnTestSelect"));
    connect(all, &QPushButton::clicked, this, &ScanPage::ActionTestAllFolder);
    connect(selected, &QPushButton::clicked, this, &ScanPage::ActionTestSelectedFolder);
    buttons->addWidget(all);
    buttons->addWidget(selected);
    layout->addLayout(buttons);
}

void ScanPage::buildProgressPanel(QWidget* panel)
{
    auto* layout = new QVBoxLayout(panel);
    auto* labels = new QHBoxLayout;
    m_kind = new QLabel(panel);
    m_priority = new QLabel(panel);
    m_processing = new QLabel(panel);
    for (QLabel* label : {m_kind, m_priority, m_processing}) {
        labels->addWidget(label);
    }
    layout->addLayout(labels);
    m_times = new QLabel(panel);
    m_counts = new QLabel(panel);
    m_total = new QLabel(panel);
    m_total->setObjectName(QStringLiteral("LabelTotalCount"));
    layout->addWidget(m_times);
    auto* counts = new QHBoxLayout;
    counts->addWidget(m_total);
    counts->addWidget(m_counts, 1);
    layout->addLayout(counts);
    // Each row belongs to one worker kind, with kindNumber as its index. showItem fills columns 0
    // to 3 and showStep fills column 4; startScan's loops rely on the same 3 by 5 size.
    m_rows = new QTableWidget(3, 5, panel);
    m_rows->setHorizontalHeaderLabels({QStringLiteral("   순번"),
                                       QStringLiteral("파일명"),
                                       QStringLiteral("파일위치"),
                                       QStringLiteral("구분"),
                                       QStringLiteral("처리내용")});
    m_rows->verticalHeader()->hide();
    m_rows->horizontalHeader()->setStretchLastSection(true);
    m_rows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(m_rows);
    m_detected = new QListWidget(panel);
    layout->addWidget(m_detected);
    m_bar = new QProgressBar(panel);
    layout->addWidget(m_bar);
    auto* bottom = new QHBoxLayout;
    m_notice = new QLabel(panel);
    m_cancel = new QPushButton(QStringLiteral("검사취소"), panel);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        m_session.controller().cancel();
        // The state is read back after the request, so the button is disabled and the notice
        // appears only once the controller has really recorded the cancel.
        if (m_session.controller().state().cancelled) {
            m_cancel->setEnabled(false);
            m_notice->setText(QStringLiteral("검사 취소중 입니다. 잠시만 기다려 주십시오..."));
        }
    });
    // The engine cannot pause a launch: the control is there and stays disabled.
    auto* pause = new QPushButton(QStringLiteral("일시정지"), panel);
    pause->setObjectName(QStringLiteral("ImageBtnPause"));
    pause->setEnabled(false);
    bottom->addWidget(m_notice, 1);
    bottom->addWidget(pause);
    bottom->addWidget(m_cancel);
    layout->addLayout(bottom);
}

void ScanPage::buildResultPanel(QWidget* panel)
{
    auto* layout = new QVBoxLayout(panel);
    m_results = new QTableWidget(0, 5, panel);
    m_results->setHorizontalHeaderLabels({QStringLiteral("파일명"),
                                          QStringLiteral("파일위치"),
                                          QStringLiteral("검사일"),
                                          QStringLiteral("검출수"),
                                          QStringLiteral("처리")});
    m_results->verticalHeader()->hide();
    m_results->horizontalHeader()->setStretchLastSection(true);
    m_results->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(m_results);
    auto* back = new QPushButton(QStringLiteral("검사 화면으로"), panel);
    // Only the visible page changes: the table keeps its rows until the next showResults.
    connect(back, &QPushButton::clicked, this, [this] { m_stack->setCurrentIndex(ChoosePage); });
    layout->addWidget(back);
}

// A fast scan fixes the other switches: documents are forced on, images keep their value but
// cannot be changed, and archives are cleared. The message appears only if archives had been
// ticked. Unticking the fast box enables the switches again but does not tick archives again.
void ScanPage::CheckBoxFastTestClick()
{
    const bool fast = m_fast->isChecked();
    if (fast) {
        m_documents->setChecked(true);
    }
    m_documents->setEnabled(!fast);
    m_images->setEnabled(!fast);
    m_archives->setEnabled(!fast);
    if (fast && m_archives->isChecked()) {
        m_archives->setChecked(false);
        m_session.prompt().warning(m_session.settings().AppTitle,
                                   QStringLiteral("빠른검사시 압축파일은 검사대상에서 제외됩니다."));
    }
}

void ScanPage::showPlaces()
{
    const QString home = QDir::homePath();
    const QStringList places = CheckableFolderModel::placeFolders(home, qEnvironmentVariable("USER"));
    for (const QString& place : places) {
        // Open every folder on the way down so that the place shows without a search.
        for (QModelIndex index = m_folders->index(place); index.isValid(); index = index.parent()) {
            m_tree->expand(index);
        }
    }
    const QModelIndex start = m_folders->index(places.value(0, QStringLiteral("/")));
    m_tree->setCurrentIndex(start);
    m_tree->scrollTo(start, QAbstractItemView::PositionAtTop);
}

void ScanPage::ActionTestAllFolder()
{
    // The user's data on this PC: the home folder and mounted removable media.
    QStringList roots = {QDir::homePath()};
    for (const QString& media : {QStringLiteral("/media"), QStringLiteral("/mnt")}) {
        if (QFileInfo(media).isDir()) {
            roots.append(media);
        }
    }
    startScan(client::normaliseTargets(roots, true));
}

void ScanPage::ActionTestSelectedFolder()
{
    const QStringList targets = client::normaliseTargets(m_folders->checkedFolders(), false);
    if (targets.isEmpty()) {
        m_session.prompt().warning(m_session.settings().AppTitle, QStringLiteral("검사할 폴더를 선택하십시오."));
        return;
    }
    startScan(targets);
}

// Both buttons and the main window's file drop end here. If the controller does not report
// Started, the visible page stays as it is and scanStarted is not emitted.
void ScanPage::startScan(const QStringList& targets)
{
    client::ScanController& controller = m_session.controller();
    client::ScanState& state = controller.state();
    // Only the kinds "2" and "3" follow the fast box: "2" with the box ticked becomes "3", and "3"
    // without it becomes "2". Any other kind was set elsewhere and is left alone.
    if (state.SearchKind == u"2" || state.SearchKind == u"3") {
        state.SearchKind = m_fast->isChecked() ? QStringLiteral("3") : QStringLiteral("2");
    }
    state.checked = client::ScanSwitches{m_documents->isChecked(), m_images->isChecked(), m_archives->isChecked()};
    m_detected->clear();
    m_numbers.fill(0);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 5; ++column) {
            // showItem and showStep skip a cell without an item, so each cell needs one before the
            // first signal arrives. setItem deletes the item it replaces, which also clears the
            // previous scan's text.
            m_rows->setItem(row, column, new QTableWidgetItem);
        }
    }
    if (controller.ActionTestStart(targets) != client::StartOutcome::Started) {
        return;
    }
    m_kind->setText(state.kindLabel);
    m_priority->setText(state.priorityLabelText);
    m_processing->setText(state.processingLabelText);
    m_notice->clear();
    m_cancel->setEnabled(true);
    m_meter->start(targets);
    // If the maximum is still 0 here, Qt shows the bar as a busy indicator until tick sees the
    // count finished.
    m_bar->setRange(0, m_meter->maximum());
    m_bar->setValue(0);
    m_total->setText(QStringLiteral("전체 파일수 : ") + m_meter->totalText());
    m_elapsed.clear();
    showTimes();
    m_stack->setCurrentIndex(ProgressPage);
    Q_EMIT scanStarted();
}

bool ScanPage::fastScanChecked() const
{
    return m_fast->isChecked();
}

void ScanPage::showElapsed(const QString& text)
{
    m_elapsed = text;
    showTimes();
    // Paints at once instead of waiting for the event loop to get round to it.
    m_times->repaint();
}

void ScanPage::showTimes()
{
    // The morning/afternoon word in Korean ("오전 9:05:03"), whatever the process's locale.
    static const QLocale korean(QLocale::Korean, QLocale::SouthKorea);
    m_times->setText(QStringLiteral("시작시간 : ")
                     + korean.toString(m_session.controller().state().start, QStringLiteral("AP h:mm:ss"))
                     + QStringLiteral("    경과시간 : ") + m_elapsed);
}

void ScanPage::showItem(engine::WorkerKind kind, int number, const QString& path)
{
    const int row = engine::kindNumber(kind);
    // The first two slots are taken by the totals, so kind 0 writes slot 2 and kind 2 writes slot
    // 4.
    m_numbers.at(2 + static_cast<size_t>(row)) = number;
    const engine::RowFile file = engine::rowFile(path);
    const QStringList cells = {QString::number(number), file.name, file.folder, engine::kindWord(kind)};
    for (int column = 0; column < cells.size(); ++column) {
        if (QTableWidgetItem* item = m_rows->item(row, column)) {
            item->setText(cells[column]);
        }
    }
}

void ScanPage::showStep(engine::WorkerKind kind, const QString& step)
{
    if (QTableWidgetItem* item = m_rows->item(engine::kindNumber(kind), 4)) {
        item->setText(step);
    }
}

// Lists a file once, however often it is reported: "/home/u/a.txt" becomes "a.txt - (/home/u)",
// and a line that already exists in exactly that form is not added again.
void ScanPage::showDetected(const QString& path)
{
    const QFileInfo info(path);
    const QString line = info.fileName() + QStringLiteral(" - (") + info.path() + u')';
    if (m_detected->findItems(line, Qt::MatchExactly).isEmpty()) {
        m_detected->addItem(line);
    }
}

// The timer runs for the page's whole life, so ticks between scans must leave without touching the
// finished display.
void ScanPage::tick()
{
    const client::ScanState& state = m_session.controller().state();
    if (!state.running) {
        return;
    }
    // Comparing the flag before and after the poll catches the one tick on which the count
    // finishes; the bar's range is set there and not on every tick.
    const bool wasCounted = m_meter->counted();
    m_meter->poll(m_numbers, state.countingStop);
    if (m_meter->counted() && !wasCounted) {
        // Why: a bar of range 0 to 0 would turn into a busy indicator.
        m_bar->setRange(0, std::max(1, m_meter->maximum()));
    }
    m_bar->setValue(m_meter->position());
    m_total->setText(QStringLiteral("전체 파일수 : ") + m_meter->totalText());
    m_counts->setText(QStringLiteral("진행된 파일수 : ") + client::FormatCount(m_numbers[0])
                      + QStringLiteral("    검사된 파일수 : ") + client::FormatCount(m_numbers[1]));
}

// Listeners of driverEnded run before the session is completed, those of scanCompleted after it,
// when the panel has already been switched. The results are read from the session's list, so
// complete has to come before showResults.
void ScanPage::onDriverEnded()
{
    Q_EMIT driverEnded();
    const client::CompletionReport report = m_session.complete();
    m_cancel->setEnabled(false);
    m_meter->finish();
    // At least 1, so that an empty scan still ends with a full bar: range 0 to 1, value 1.
    m_bar->setRange(0, std::max(1, m_meter->maximum()));
    m_bar->setValue(m_bar->maximum());
    if (report.cancelled) {
        m_stack->setCurrentIndex(ChoosePage);
    } else {
        m_notice->setText(QStringLiteral("검사가 완료되었습니다."));
        showResults(report);
    }
    Q_EMIT scanCompleted(report.cancelled);
    Q_EMIT scanFinished();
}

void ScanPage::showResults(const client::CompletionReport& report)
{
    Q_UNUSED(report);
    client::ResultListDocument& list = m_session.resultList();
    const QString date = list.attribute(QStringLiteral("date"));
    // Turns yyyyMMdd into yyyy-MM-dd by position: characters 0 to 3, 4 to 5 and 6 to 7.
    const QString day = date.left(4) + u'-' + date.mid(4, 2) + u'-' + date.mid(6, 2);
    m_results->setRowCount(0);
    for (int i = 0; i < list.recordCount(); ++i) {
        const QString state = list.nodeValue(i, client::result_field::FileState);
        if (link::fileStateFromCode(state) == link::FileState::Excluded) {
            continue;
        }
        const QFileInfo info(list.nodeValue(i, client::result_field::FileName));
        // Excluded records take no row, so a row number is not a record number: if record 0 is
        // excluded, record 1 lands in row 0.
        const int row = m_results->rowCount();
        m_results->insertRow(row);
        const QStringList cells = {info.fileName(),
                                   info.path() + u'/',
                                   day,
                                   list.nodeValue(i, client::result_field::SearchCount),
                                   client::fileStateWord(state)};
        for (int column = 0; column < cells.size(); ++column) {
            m_results->setItem(row, column, new QTableWidgetItem(cells[column]));
        }
    }
    m_stack->setCurrentIndex(ResultPage);
}

}  // namespace vlt::ui
