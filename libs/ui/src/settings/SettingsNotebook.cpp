/*
 * Holds the settings pages and moves values between their widgets and the application settings.
 * Loading runs from the settings through reload() and showValues() into the widgets; saving
 * collects the widgets with values() and passes the result to the save object. The services supply
 * the writer, prompt, pattern rows and callbacks, and replacing them reloads every page. The
 * pattern tree and the service's pattern list are matched by position, so their order has to stay
 * the same. Password changes take a separate path with their own button and callback.
 */
#include "vlt/ui/settings/SettingsNotebook.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "vlt/client/request/ScanSession.h"
#include "vlt/client/settings/Autostart.h"
#include "vlt/client/settings/PasswordRules.h"
#include "vlt/client/settings/SettingsForm.h"
#include "vlt/client/settings/SettingsMessages.h"
#include "vlt/client/startup/AppSettings.h"
#include "vlt/client/startup/SettingsFile.h"
#include "vlt/client/startup/StartupMessages.h"
#include "vlt/ui/QtPrompt.h"

namespace vlt::ui {
namespace {

using namespace Qt::StringLiterals;

constexpr int kSpacing = 6;
// Has to match the position at which the constructor adds the password page, counted from 0;
// showNotebookPage() hides the save button by it.
constexpr int kPasswordPage = 4;
const QColor kDefaultPatternColour(128, 128, 128);

QVBoxLayout* pageLayout(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(kSpacing, kSpacing, kSpacing, kSpacing);
    layout->setSpacing(kSpacing);
    return layout;
}

QLineEdit* passwordBox(QWidget* parent)
{
    auto* box = new QLineEdit(parent);
    box->setEchoMode(QLineEdit::Password);
    box->setMaxLength(client::kPasswordBoxLimit);
    return box;
}

}  // namespace

// All pages are built before reload(), which writes into widgets on several of them. That first
// load runs with empty services; setServices() loads again once the real ones arrive.
SettingsNotebook::SettingsNotebook(client::AppSettings& settings, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_pages(new QStackedWidget(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSpacing);
    layout->addWidget(m_pages, 1);
    m_pages->addWidget(buildBasicPage());
    m_pages->addWidget(buildExclusionPage());
    m_pages->addWidget(buildSchedulePage());
    m_pages->addWidget(buildAdvancedPage());
    m_pages->addWidget(buildPasswordPage());

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_save = new QPushButton(tr("설정 저장"), this);
    m_save->setObjectName(u"LabelBtnSetupSave"_s);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);
    connect(m_save, &QPushButton::clicked, this, &SettingsNotebook::LabelBtnSetupSaveClick);
    reload();
}

SettingsNotebook::~SettingsNotebook() = default;

QWidget* SettingsNotebook::buildBasicPage()
{
    auto* page = new QWidget(m_pages);
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(kSpacing, kSpacing, kSpacing, kSpacing);
    layout->setSpacing(kSpacing * 2);

    auto* left = new QVBoxLayout;
    m_patterns = new QTreeWidget(page);
    m_patterns->setObjectName(u"ListViewPattern"_s);
    m_patterns->setRootIsDecorated(false);
    m_patterns->setHeaderLabels({tr("패턴"), tr("패턴명")});
    m_patterns->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_patterns->header()->setStretchLastSection(true);
    left->addWidget(m_patterns, 1);
    m_patternAll = new QCheckBox(tr("검사 패턴 모두 선택 )"), page);
    m_patternAll->setObjectName(u"CheckBoxPatternAll"_s);
    left->addWidget(m_patternAll);
    layout->addLayout(left, 1);
    // itemChanged also fires when code changes a row's check state, font or colour. The flag lets
    // only the user's changes through to the handler.
    connect(m_patterns, &QTreeWidget::itemChanged, this, [this] {
        if (!m_fillingPatterns) {
            ListViewPatternClick();
        }
    });
    // Uses clicked, which setChecked() doesn't emit. updatePatternAllBox() can therefore set the
    // box without selecting or clearing every pattern in return.
    connect(m_patternAll, &QCheckBox::clicked, this, &SettingsNotebook::CheckBoxPatternAllMouseUp);

    auto* right = new QVBoxLayout;
    auto* action = new QGroupBox(tr("검사 후 기본조치"), page);
    auto* actionLayout = new QHBoxLayout(action);
    m_defaultAction = new QButtonGroup(this);
    auto* keep = new QRadioButton(tr("보관(암호화)"), action);
    auto* remove = new QRadioButton(tr("삭제"), action);
    // The ids 0 and 1 are the stored values of defaultAction: showValues() looks up the button by
    // id and values() reads the id back.
    m_defaultAction->addButton(keep, 0);
    m_defaultAction->addButton(remove, 1);
    actionLayout->addWidget(keep);
    actionLayout->addWidget(remove);
    actionLayout->addStretch(1);
    right->addWidget(action);

    auto* folder = new QGroupBox(tr("보관(암호화) 파일 경로"), page);
    auto* folderLayout = new QGridLayout(folder);
    m_separateFolder = new QCheckBox(tr("별도 보관(암호화) 파일 경로 사용하기"), folder);
    m_encryptPath = new QLineEdit(folder);
    m_encryptPath->setObjectName(u"EditEncryptPath"_s);
    m_changePath = new QPushButton(tr("경로선택"), folder);
    folderLayout->addWidget(m_separateFolder, 0, 0, 1, 2);
    folderLayout->addWidget(m_encryptPath, 1, 0);
    folderLayout->addWidget(m_changePath, 1, 1);
    right->addWidget(folder);
    connect(m_separateFolder, &QCheckBox::toggled, this, &SettingsNotebook::CheckBoxEnPathMouseUp);
    connect(m_changePath, &QPushButton::clicked, this, &SettingsNotebook::BtnChangePathClick);

    auto* autoBox = new QGroupBox(tr("자동 실행"), page);
    auto* autoLayout = new QVBoxLayout(autoBox);
    m_autoLogin = new QCheckBox(tr("실행시 자동 로그인하기"), autoBox);
    m_autoExecute = new QCheckBox(tr("컴퓨터 시작할 때 실행하기"), autoBox);
    m_autoTray = new QCheckBox(tr("실행시 트레이 아이콘"), autoBox);
    autoLayout->addWidget(m_autoLogin);
    autoLayout->addWidget(m_autoExecute);
    autoLayout->addWidget(m_autoTray);
    right->addWidget(autoBox);
    right->addStretch(1);
    layout->addLayout(right, 1);
    return page;
}

QWidget* SettingsNotebook::buildExclusionPage()
{
    auto* page = new QWidget(m_pages);
    auto* layout = pageLayout(page);
    auto* entry = new QHBoxLayout;
    m_newExclusions = new QLineEdit(page);
    m_newExclusions->setObjectName(u"EditExclude"_s);
    m_newExclusions->setPlaceholderText(tr("폴더 경로 또는 *.확장자 (여러 개는 | 로 구분)"));
    auto* find = new QPushButton(tr("찾아보기"), page);
    auto* add = new QPushButton(tr("추가"), page);
    add->setObjectName(u"BtnExcludeAdd"_s);
    m_removeExclusion = new QPushButton(tr("제거"), page);
    m_removeExclusion->setObjectName(u"BtnExcludeDel"_s);
    m_removeExclusion->setEnabled(false);
    entry->addWidget(m_newExclusions, 1);
    entry->addWidget(find);
    entry->addWidget(add);
    entry->addWidget(m_removeExclusion);
    layout->addLayout(entry);
    m_exclusions = new QListWidget(page);
    m_exclusions->setObjectName(u"ListViewExclude"_s);
    layout->addWidget(m_exclusions, 1);
    auto* boxes = new QGridLayout;
    m_excludeProgram = new QCheckBox(tr("프로그램 폴더 검사 제외"), page);
    m_excludeSystem = new QCheckBox(tr("시스템 폴더 검사 제외"), page);
    m_excludeInternet = new QCheckBox(tr("임시 인터넷 파일 폴더 검사 제외"), page);
    m_excludeRecycle = new QCheckBox(tr("휴지통 검사 제외"), page);
    boxes->addWidget(m_excludeProgram, 0, 0);
    boxes->addWidget(m_excludeSystem, 0, 1);
    boxes->addWidget(m_excludeInternet, 1, 0);
    boxes->addWidget(m_excludeRecycle, 1, 1);
    layout->addLayout(boxes);
    connect(find, &QPushButton::clicked, this, &SettingsNotebook::BtnExcludeFindClick);
    connect(add, &QPushButton::clicked, this, &SettingsNotebook::BtnExcludeAddClick);
    // Enter in the entry field does the same as the add button.
    connect(m_newExclusions, &QLineEdit::returnPressed, this, &SettingsNotebook::BtnExcludeAddClick);
    connect(m_removeExclusion, &QPushButton::clicked, this, &SettingsNotebook::BtnExcludeDelClick);
    // The remove button follows the selection, so it can only be pressed while an entry is
    // selected.
    connect(m_exclusions, &QListWidget::itemSelectionChanged, this, [this] {
        m_removeExclusion->setEnabled(!m_exclusions->selectedItems().isEmpty());
    });
    return page;
}

QWidget* SettingsNotebook::buildSchedulePage()
{
    auto* page = new QWidget(m_pages);
    auto* layout = pageLayout(page);
    m_scheduled = new QCheckBox(tr("예약 검사 실행"), page);
    layout->addWidget(m_scheduled);
    auto* when = new QHBoxLayout;
    m_day = new QComboBox(page);
    m_day->addItems(client::scheduleDayCaptions());
    m_hour = new QComboBox(page);
    // Entries are added in hour order, so the combo index is the hour itself: index 13 is 13:00.
    // showValues() and values() store the index without converting it.
    for (int hour = 0; hour < 24; ++hour) {
        m_hour->addItem(client::scheduleTimeCaption(hour));
    }
    when->addWidget(m_day);
    when->addWidget(m_hour);
    when->addStretch(1);
    layout->addLayout(when);
    m_scheduleLabel = new QLabel(page);
    m_scheduleLabel->setObjectName(u"LabelReservation"_s);
    layout->addWidget(m_scheduleLabel);
    layout->addWidget(new QLabel(tr("서버 예약검사 일정"), page));
    m_serverSchedules = new QPlainTextEdit(page);
    m_serverSchedules->setReadOnly(true);
    layout->addWidget(m_serverSchedules, 1);
    // Brings the day and hour boxes and the summary line in line with the schedule check box. It
    // is connected after the combos have been filled, so filling them doesn't run it.
    const auto updateLabel = [this] {
        m_day->setEnabled(m_scheduled->isChecked());
        m_hour->setEnabled(m_scheduled->isChecked());
        m_scheduleLabel->setVisible(m_scheduled->isChecked());
        m_scheduleLabel->setText(tr("예약 검사 : ") + m_day->currentText() + u' ' + m_hour->currentText());
    };
    connect(m_scheduled, &QCheckBox::toggled, this, updateLabel);
    connect(m_day, &QComboBox::currentIndexChanged, this, updateLabel);
    connect(m_hour, &QComboBox::currentIndexChanged, this, updateLabel);
    return page;
}

QWidget* SettingsNotebook::buildAdvancedPage()
{
    auto* page = new QWidget(m_pages);
    auto* layout = pageLayout(page);
    m_idle = new QCheckBox(tr("사용자가 PC를 사용하지 않을 때만 검사 진행"), page);
    layout->addWidget(m_idle);
    auto* priority = new QHBoxLayout;
    priority->addWidget(new QLabel(tr("검사 우선순위"), page));
    m_priority = new QComboBox(page);
    m_priority->setObjectName(u"ComboPriority"_s);
    // The captions have to stand in the order that priorityOfIndex() and indexOfPriority() use,
    // because only the combo index is read and set.
    m_priority->addItems(client::priorityCaptions());
    priority->addWidget(m_priority);
    priority->addStretch(1);
    layout->addLayout(priority);
    layout->addStretch(1);
    connect(m_idle, &QCheckBox::toggled, this, &SettingsNotebook::CheckBoxPriorityIdleClick);
    return page;
}

QWidget* SettingsNotebook::buildPasswordPage()
{
    auto* page = new QWidget(m_pages);
    auto* layout = pageLayout(page);
    auto* form = new QGridLayout;
    m_currentPassword = passwordBox(page);
    m_newPassword = passwordBox(page);
    m_repeatPassword = passwordBox(page);
    m_currentPassword->setObjectName(u"EditPasswordNow"_s);
    m_newPassword->setObjectName(u"EditPasswordNew"_s);
    m_repeatPassword->setObjectName(u"EditPasswordAgain"_s);
    form->addWidget(new QLabel(tr("현재 비밀번호"), page), 0, 0);
    form->addWidget(m_currentPassword, 0, 1);
    form->addWidget(new QLabel(tr("새 비밀번호"), page), 1, 0);
    form->addWidget(m_newPassword, 1, 1);
    form->addWidget(new QLabel(tr("새 비밀번호 확인"), page), 2, 0);
    form->addWidget(m_repeatPassword, 2, 1);
    m_passwordGuide = new QLabel(page);
    form->addWidget(m_passwordGuide, 3, 1);
    layout->addLayout(form);
    m_passwordRule = new QLabel(page);
    m_passwordRule->setWordWrap(true);
    layout->addWidget(m_passwordRule);
    auto* apply = new QHBoxLayout;
    apply->addStretch(1);
    m_applyPassword = new QPushButton(tr("적용"), page);
    m_applyPassword->setObjectName(u"BtnPasswordApply"_s);
    apply->addWidget(m_applyPassword);
    layout->addLayout(apply);
    layout->addStretch(1);
    for (QLineEdit* box : {m_currentPassword, m_newPassword, m_repeatPassword}) {
        // textEdited fires for the user's typing but not for setText() or clear(), so
        // EventPassword() can empty a box without calling itself again.
        connect(box, &QLineEdit::textEdited, this, [this, box] { EventPassword(box); });
    }
    connect(m_applyPassword, &QPushButton::clicked, this, &SettingsNotebook::passwordApplyClick);
    return page;
}

// Takes over the services and reloads, because the pattern rows, the server schedules and the use
// of the password page all depend on them. Edits not yet saved in the settings widgets are
// overwritten.
void SettingsNotebook::setServices(SettingsNotebookServices services)
{
    m_services = std::move(services);
    reload();
}

// Fills the services from a scan session. The prompt pointer and the callback refer to the
// session, so it has to outlive this widget or the next change of services. No password callback
// is set, which leaves the password boxes disabled.
void SettingsNotebook::useSession(client::ScanSession& session)
{
    // The notebook owns this writer and the services only point to it. Replacing it destroys the
    // previous one, so setServices() has to follow before anything saves.
    m_ownWriter = std::make_unique<client::SettingsWriter>(session.dataKey(), session.prompt());
    SettingsNotebookServices services;
    services.writer = m_ownWriter.get();
    services.prompt = &session.prompt();
    services.patterns = session.patterns().rows();
    services.patternsSaved = [&session](const QString&, const QString& patternLines) {
        session.controller().setPatternLines(patternLines);
    };
    setServices(std::move(services));
}

// Loads the settings into the pages and puts the password page into its starting state, where the
// entry boxes are usable only if there is a callback to change the password.
void SettingsNotebook::reload()
{
    const client::LoadedSettings loaded = client::LoadSettingsValues(m_settings, m_services.patterns);
    showValues(loaded.values);
    m_serverSchedules->setPlainText(m_services.serverSchedules);
    const bool canChange = static_cast<bool>(m_services.changePassword);
    for (QWidget* w : {static_cast<QWidget*>(m_currentPassword), static_cast<QWidget*>(m_newPassword)}) {
        w->setEnabled(canChange);
    }
    // The repeat box and the apply button start disabled; EventPassword() enables them as the user
    // types.
    m_repeatPassword->setEnabled(false);
    m_applyPassword->setEnabled(false);
    m_passwordGuide->hide();
    m_passwordRule->setText(tr("1. 영문, 숫자, 지정된 특수문자(!, @, #, $, ^, *)만 사용할 수 있습니다.\n"
                               "2. 동일한 문자(숫자)를 4자 이상 연속하여 사용할 수 없습니다.\n")
                            + (m_settings.PWD39
                                   ? tr("3. 영문(대소문자),숫자,특수문자 중 3가지 조합 9자리 이상")
                                   : tr("3. 영문(대소문자), 숫자, 특수문자 중 2가지는 10자리, 3가지는 8자리 이상")));
}

// Writes loaded values into the widgets. Some handlers are called directly afterwards, because
// setChecked() sends no toggled signal when the state doesn't change, and dependent boxes would
// keep their old enabled state.
void SettingsNotebook::showValues(const client::SettingsValues& v)
{
    // An id without a button gives null, and the current choice then stays as it is.
    if (QAbstractButton* action = m_defaultAction->button(v.defaultAction)) {
        action->setChecked(true);
    }
    m_separateFolder->setChecked(v.separateFolder);
    m_encryptPath->setText(v.encryptPath);
    m_encryptPath->setCursorPosition(0);  // a long path shows its beginning
    CheckBoxEnPathMouseUp();
    m_autoLogin->setChecked(v.autoLogin);
    m_autoExecute->setChecked(v.autoExecute);
    m_autoTray->setChecked(v.autoTray);
    fillPatterns(v.patterns);

    m_exclusions->clear();
    m_exclusions->addItems(v.exclusions);
    m_removeExclusion->setEnabled(false);
    m_excludeProgram->setChecked(v.excludeProgram);
    m_excludeSystem->setChecked(v.excludeSystem);
    m_excludeInternet->setChecked(v.excludeInternet);
    m_excludeRecycle->setChecked(v.excludeRecycle);

    // Day and hour are set before the check box is toggled, so the label text made by the toggle
    // already has the right values.
    m_day->setCurrentIndex(v.scheduleDay);
    m_hour->setCurrentIndex(v.scheduleHour);
    m_scheduled->setChecked(!v.scheduled);  // Why: a toggle always runs the label update.
    m_scheduled->setChecked(v.scheduled);

    // A negative index, for a priority that isn't in the list, becomes the first entry instead of
    // an empty combo.
    m_priority->setCurrentIndex(std::max(0, client::indexOfPriority(v.priority)));
    m_idle->setChecked(v.idle);
    CheckBoxPriorityIdleClick();
}

// Rebuilds the tree from the rows in their given order and then updates the select-all box.
// Default patterns are set in bold and in their own colour in both columns.
void SettingsNotebook::fillPatterns(const QList<client::PatternRow>& rows)
{
    // Each item belongs to the tree from its creation, so every change below emits itemChanged.
    // Without the flag the click handler would run on a half-filled list.
    m_fillingPatterns = true;
    m_patterns->clear();
    for (const client::PatternRow& row : rows) {
        auto* item = new QTreeWidgetItem(m_patterns, {row.caption, row.subItem(0)});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, row.selected ? Qt::Checked : Qt::Unchecked);
        if (client::isDefaultPattern(row)) {
            QFont bold = item->font(0);
            bold.setBold(true);
            for (int column = 0; column < 2; ++column) {
                item->setFont(column, bold);
                item->setForeground(column, kDefaultPatternColour);
            }
        }
    }
    m_fillingPatterns = false;
    updatePatternAllBox();
}

// Collects the state of the pages in the form used for saving, and changes nothing. The click
// handlers for patterns use it too, to get the rows as the user sees them.
client::SettingsValues SettingsNotebook::values() const
{
    client::SettingsValues v;
    // checkedId() is -1 when no button is chosen; that becomes 0, the first action.
    v.defaultAction = std::max(0, m_defaultAction->checkedId());
    v.separateFolder = m_separateFolder->isChecked();
    v.encryptPath = m_encryptPath->text();
    v.autoLogin = m_autoLogin->isChecked();
    v.autoExecute = m_autoExecute->isChecked();
    v.autoTray = m_autoTray->isChecked();
    // Starts from the service's rows, which carry the other pattern fields, and takes only the
    // selection from the tree. The loop stops at the shorter of the two: with 5 rows and 3 tree
    // items, the last 2 rows keep the selection they had.
    v.patterns = m_services.patterns;
    for (int i = 0; i < v.patterns.size() && i < m_patterns->topLevelItemCount(); ++i) {
        v.patterns[i].selected = m_patterns->topLevelItem(i)->checkState(0) == Qt::Checked;
    }
    for (int i = 0; i < m_exclusions->count(); ++i) {
        v.exclusions += m_exclusions->item(i)->text();
    }
    v.excludeProgram = m_excludeProgram->isChecked();
    v.excludeSystem = m_excludeSystem->isChecked();
    v.excludeInternet = m_excludeInternet->isChecked();
    v.excludeRecycle = m_excludeRecycle->isChecked();
    v.scheduled = m_scheduled->isChecked();
    v.scheduleDay = m_day->currentIndex();
    v.scheduleHour = m_hour->currentIndex();
    v.idle = m_idle->isChecked();
    v.priority = client::priorityOfIndex(m_priority->currentIndex());
    return v;
}

// Uses the prompt from the services when there is one and otherwise a QtPrompt made for this one
// message.
void SettingsNotebook::warn(const QString& text)
{
    if (m_services.prompt) {
        m_services.prompt->warning(m_settings.AppTitle, text);
    } else {
        QtPrompt().warning(m_settings.AppTitle, text);
    }
}

void SettingsNotebook::showNotebookPage(int index)
{
    // An index out of range is ignored, and both the page and the save button stay as they are.
    if (index >= 0 && index < m_pages->count()) {
        m_pages->setCurrentIndex(index);
        // The password page has its own button; the settings save moves out of its way.
        m_save->setVisible(index != kPasswordPage);
    }
}

int SettingsNotebook::currentNotebookPage() const
{
    return m_pages->currentIndex();
}

// Refreshes only the three start options from the settings; unlike reload(), it leaves unsaved
// edits on the rest of the pages alone.
void SettingsNotebook::loadAutoBoxes()
{
    m_autoLogin->setChecked(m_settings.AutoLogin);
    m_autoExecute->setChecked(m_settings.AutoExecute);
    m_autoTray->setChecked(m_settings.AutoTray);
}

void SettingsNotebook::setAutoLoginVisible(bool visible)
{
    // Affects the display only: values() still reads the hidden box, so a save keeps its state.
    m_autoLogin->setVisible(visible);
}

// Runs after the user changes a row. The default-pattern rule is applied to a copy of the rows,
// and the tree is touched only if the rule reports something.
void SettingsNotebook::ListViewPatternClick()
{
    client::SettingsValues v = values();
    const QStringList notices = client::enforceDefaultPatterns(v.patterns);
    if (!notices.isEmpty()) {
        // Why: this runs inside the item's own change signal; the rows are updated in place.
        m_fillingPatterns = true;
        for (int i = 0; i < v.patterns.size() && i < m_patterns->topLevelItemCount(); ++i) {
            m_patterns->topLevelItem(i)->setCheckState(0, v.patterns[i].selected ? Qt::Checked : Qt::Unchecked);
        }
        // Released before the warnings, because a message box runs its own event loop and later
        // changes by the user have to be noticed again.
        m_fillingPatterns = false;
        for (const QString& notice : notices) {
            warn(notice);
        }
    }
    updatePatternAllBox();
}

// Applies the select-all box to a copy of the rows and rebuilds the tree. Rebuilding is possible
// here because the signal comes from the box, not from a tree item. fillPatterns() then sets the
// box from the resulting rows, so it shows what was really selected.
void SettingsNotebook::CheckBoxPatternAllMouseUp()
{
    client::SettingsValues v = values();
    client::selectAllPatterns(v.patterns, m_patternAll->isChecked());
    fillPatterns(v.patterns);
}

void SettingsNotebook::updatePatternAllBox()
{
    const int rows = m_patterns->topLevelItemCount();
    // With no rows the loop below would report all as selected, so the box is left unchanged.
    if (rows == 0) {
        return;
    }
    // The box is ticked only if every row is: checked, unchecked, checked gives false.
    bool all = true;
    for (int i = 0; i < rows; ++i) {
        all = all && m_patterns->topLevelItem(i)->checkState(0) == Qt::Checked;
    }
    m_patternAll->setChecked(all);
}

void SettingsNotebook::BtnExcludeFindClick()
{
    const QString folder = QFileDialog::getExistingDirectory(this, tr("제외할 폴더 선택"));
    if (!folder.isEmpty()) {
        // Appends instead of replacing, so several folders can be picked before adding them. With
        // "*.tmp|" in the field, choosing /home/data gives "*.tmp|/home/data|".
        m_newExclusions->setText(m_newExclusions->text() + folder + u'|');
    }
}

// Hands the present entries and the typed text to the client function, then shows its result:
// accepted entries join the list, the text it returns goes back into the field, and each message
// becomes a warning.
void SettingsNotebook::BtnExcludeAddClick()
{
    QStringList current;
    for (int i = 0; i < m_exclusions->count(); ++i) {
        current += m_exclusions->item(i)->text();
    }
    const client::ExclusionAdd add = client::BtnExcludeAdd(current, m_newExclusions->text());
    m_exclusions->addItems(add.added);
    m_newExclusions->setText(add.remainingField);
    for (const QString& message : add.messages) {
        warn(message);
    }
}

void SettingsNotebook::BtnExcludeDelClick()
{
    const QList<QListWidgetItem*> selected = m_exclusions->selectedItems();
    if (!selected.isEmpty()) {
        // Deleting the item also takes it out of the list widget. The selection can change with
        // that, so the button state is worked out again below.
        delete selected.first();
    }
    m_removeExclusion->setEnabled(!m_exclusions->selectedItems().isEmpty());
}

void SettingsNotebook::BtnChangePathClick()
{
    const QString folder =
        QFileDialog::getExistingDirectory(this, u"Please specify a directory"_s, m_encryptPath->text());
    // Cancelling the dialog returns an empty string, which keeps the old path. A chosen folder is
    // stored with a slash at the end: /data/keep becomes /data/keep/, while / stays as it is.
    if (!folder.trimmed().isEmpty()) {
        m_encryptPath->setText(folder.endsWith(u'/') ? folder : folder + u'/');
    }
}

// The path field and its button are usable only while a separate folder is chosen. The path text
// is kept when the box is cleared, and values() still returns it.
void SettingsNotebook::CheckBoxEnPathMouseUp()
{
    m_encryptPath->setEnabled(m_separateFolder->isChecked());
    m_changePath->setEnabled(m_separateFolder->isChecked());
}

void SettingsNotebook::CheckBoxPriorityIdleClick()
{
    // The priority can't be chosen while scanning is limited to idle time; the combo keeps its
    // selection and values() still returns it.
    m_priority->setEnabled(!m_idle->isChecked());
}

// Saves all settings pages through the client's save object. Without a writer it only warns.
void SettingsNotebook::LabelBtnSetupSaveClick()
{
    if (m_saving) {
        return;
    }
    // Prompts during the save can run a nested event loop, so the flag and the disabled button
    // keep a second save from starting inside the first.
    m_saving = true;
    m_save->setEnabled(false);
    client::SettingsValues v = values();
    if (!m_services.writer) {
        warn(client::msg::numbered(client::msg::SaveFailed, client::settingsmsg::kMainSaveFailure));
    } else {
        // Declared outside the save object because that object refers to the prompt; it has to
        // live until the save is done.
        QtPrompt boxes;
        client::UserPrompt& prompt = m_services.prompt ? *m_services.prompt : boxes;
        auto registerAutostart = m_services.registerAutostart;
        // Without a callback from the services, the autostart entry is written with the default
        // folder and a command derived from the settings.
        if (!registerAutostart) {
            registerAutostart = [](const client::AppSettings& settings) {
                return client::AutostartWriter(client::AutostartWriter::defaultFolder(),
                                               client::AutostartWriter::defaultCommand(settings))
                    .apply(settings);
            };
        }
        client::SettingsSave save(client::SettingsSaveServices{m_settings,
                                                               *m_services.writer,
                                                               prompt,
                                                               registerAutostart,
                                                               m_services.sendUserLog,
                                                               m_services.notifyLogModule,
                                                               m_services.patternsSaved});
        const client::SaveOutcome outcome = save.LabelBtnSetupSaveClick(v);
        // The save works on v, so the tree is filled again from the rows as the save left them.
        fillPatterns(v.patterns);
        if (outcome.filesSaved) {
            // The stored rows change only after the files were saved; after a failure they remain
            // the base that values() starts from. The signal is likewise sent only on success.
            m_services.patterns = v.patterns;
            Q_EMIT settingsSaved();
        }
    }
    m_save->setEnabled(true);
    m_saving = false;
}

// Runs on each edit in one of the three password boxes. A refused text empties its box, and
// everything below is then worked out from the boxes as they stand after that.
void SettingsNotebook::EventPassword(QLineEdit* box)
{
    if (const QString problem = client::passwordTypingProblem(box->text()); !problem.isEmpty()) {
        box->clear();
        warn(problem);
    }
    const bool longEnough = m_newPassword->text().size() >= client::kPasswordRepeatLength;
    // Repeating makes sense only once the new password has the minimum length, so the box is
    // disabled again if the user shortens it.
    m_repeatPassword->setEnabled(longEnough);
    const QString guide = client::passwordRepeatGuide(m_newPassword->text(), m_repeatPassword->text());
    m_passwordGuide->setVisible(!guide.isEmpty());
    m_passwordGuide->setText(guide);
    // A match needs enough length, a filled repeat box and equal texts. "Abcdef12#" against
    // "Abcdef12" is no match, so the guide is red and the apply button stays disabled.
    const bool match =
        longEnough && !m_repeatPassword->text().isEmpty() && m_newPassword->text() == m_repeatPassword->text();
    m_passwordGuide->setStyleSheet(match ? u"color: rgb(128,128,128);"_s : u"color: rgb(255,0,0);"_s);
    m_applyPassword->setEnabled(match && static_cast<bool>(m_services.changePassword));
}

// Checks the new password here first and calls the callback only if no problem is found. On any
// refusal the entries are kept for correction, except that the repeat box is emptied when the new
// password equals the current one.
void SettingsNotebook::passwordApplyClick()
{
    if (!m_services.changePassword) {
        return;
    }
    const QString problem =
        client::newPasswordProblem(m_currentPassword->text(), m_newPassword->text(), m_settings.PWD39);
    if (!problem.isEmpty()) {
        warn(problem);
        if (m_newPassword->text() == m_currentPassword->text()) {
            m_newPassword->setFocus();
            m_repeatPassword->clear();
        }
        return;
    }
    // An empty string from the callback means the password was changed; other text is the reason
    // for refusal and is shown to the user.
    const QString refusal = m_services.changePassword(m_currentPassword->text(), m_newPassword->text());
    if (!refusal.isEmpty()) {
        warn(refusal);
        return;
    }
    m_currentPassword->clear();
    m_newPassword->clear();
    m_repeatPassword->clear();
    // clear() sends no textEdited, so EventPassword() doesn't run here and the starting state has
    // to be restored by hand.
    m_repeatPassword->setEnabled(false);
    m_applyPassword->setEnabled(false);
    m_passwordGuide->hide();
}

}  // namespace vlt::ui
