/*
 * Drives the settings notebook through its own widgets and checks what it shows, asks and stores.
 * The fixture fills the settings in memory, creates an encrypted settings file in a temporary
 * folder and hands the notebook a writer, a scripted prompt and two scan patterns. The tests look
 * widgets up by object name or visible text, click them, then compare the recorded prompts, the
 * widgets and the settings. The save test also reads the file back with the writer's key, to show
 * that file and memory change together or not at all.
 */
#include "vlt/ui/settings/SettingsNotebook.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "vlt/client/foundation/UserPrompt.h"
#include "vlt/client/settings/SettingsForm.h"
#include "vlt/client/startup/AppSettings.h"
#include "vlt/client/startup/DataKey.h"
#include "vlt/client/startup/SettingsFile.h"
#include "vlt/client/startup/SettingsKeys.h"

namespace vlt::ui {
namespace {

using namespace Qt::StringLiterals;

// Builds a pattern row in which only the caption, the name and the sixth text vary. That sixth
// text is "1" for a default pattern, one the user may not switch off, and "0" otherwise.
client::PatternRow row(const QString& caption, const QString& name, bool isDefault)
{
    return {caption, {name, u"expr"_s, u""_s, u"cat"_s, u""_s, isDefault ? u"1"_s : u"0"_s, u""_s}, false};
}

// Searches the whole tree below parent for a widget that has both this type and this object name.
// A missing one is recorded as a failure with its name, and null is returned.
template <class T> T* child(QWidget& parent, const QString& name)
{
    T* found = parent.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
}

// Finds a check box by its exact visible text and takes the first match, so a changed caption in
// the notebook must be changed in these tests too.
QCheckBox* box(QWidget& parent, const QString& text)
{
    for (QCheckBox* b : parent.findChildren<QCheckBox*>()) {
        if (b->text() == text) {
            return b;
        }
    }
    ADD_FAILURE() << text.toStdString();
    return nullptr;
}

// A notebook over a stand-alone settings file in a temporary folder.
class SettingsNotebookTest : public ::testing::Test
{
protected:
    SettingsNotebookTest()
    {
        EXPECT_TRUE(m_dir.isValid());
        m_settings.AppTitle = u"Veltrana"_s;
        m_settings.paths.mainSettingsFile = m_dir.filePath(u"vltSetinfo.ini"_s);
        m_settings.paths.encryptFolder = m_dir.filePath(u"EnSave/"_s);
        m_settings.Pattern = u"1-1011;"_s;
        m_settings.ReservationExec = true;
        // Index and text are joined by a semicolon. The reservation label shows only the texts:
        // "4;수요일" and "9;오전 9:00" become "수요일 오전 9:00".
        m_settings.ReservationDate = u"4;수요일"_s;
        m_settings.ReservationTime = u"9;오전 9:00"_s;
        // Two exclusions separated by a line break in memory, which fill two list rows. In the
        // saved file the separator is "|".
        m_settings.ExcludeTarget = u"/srv/a/\r\n*.tmp"_s;
        // Zero goes with a checked idle box, which in turn keeps the priority choice disabled.
        m_settings.ThreadPriority = 0;
        // The file must exist before the first save: saving updates it and does not create one, as
        // the end of the save test shows.
        EXPECT_TRUE(m_writer.create(m_settings.paths.mainSettingsFile, client::SettingsDocument::kEmptyText));
        m_notebook = std::make_unique<SettingsNotebook>(m_settings);
        m_notebook->setServices(SettingsNotebookServices{
            &m_writer,
            &m_prompt,
            {row(u"1-1011"_s, u"주민등록번호"_s, true), row(u"1-1012"_s, u"여권번호"_s, false)},
            [this](const client::AppSettings&) {
                // Counts the calls so that a test can tell how often a save registers the
                // schedule. With the empty string as answer, the save goes on to its confirmation.
                ++m_registrations;
                return QString();
            },
            {},
            {},
            {},
            {},
            {}});
    }

    QTemporaryDir m_dir;
    client::AppSettings m_settings;
    client::ScriptedPrompt m_prompt;
    // The same key serves the writer and the read-back in the save test; with different keys the
    // file could not be checked.
    client::DataKey m_key{QByteArray("lumidrop7358cask.ferrowindolem")};
    // Declared after the key and the prompt because it is built from both, and members are
    // constructed in the order of their declaration.
    client::SettingsWriter m_writer{m_key, m_prompt};
    // Declared after the settings, the prompt and the writer it works with, so it is destroyed
    // before them.
    std::unique_ptr<SettingsNotebook> m_notebook;
    int m_registrations = 0;
};

TEST_F(SettingsNotebookTest, PagesAreChosenByIndexAndFitTheSettingsPanel)
{
    auto* save = child<QPushButton>(*m_notebook, u"LabelBtnSetupSave"_s);
    // Starting with 4 makes the save button come back on the next page, and ending with 2 gives
    // the out-of-range calls below a known page to leave alone.
    for (int index : {4, 0, 3, 1, 2}) {
        m_notebook->showNotebookPage(index);
        EXPECT_EQ(m_notebook->currentNotebookPage(), index);
        // The notebook is not shown in this test, so isVisible() would be false for every child.
        // isHidden() reports the button's own state.
        EXPECT_EQ(save->isHidden(), index == 4) << "the password page has its own button";
    }
    // 5 and -1 lie just outside the range 0 to 4 and must leave page 2 in place.
    m_notebook->showNotebookPage(5);
    m_notebook->showNotebookPage(-1);
    EXPECT_EQ(m_notebook->currentNotebookPage(), 2);
    // The window is 640 x 450 and cannot grow: every page must fit the panel's 600 x 330.
    const QSize least = m_notebook->minimumSizeHint();
    EXPECT_LE(least.width(), 600);
    EXPECT_LE(least.height(), 330);
}

TEST_F(SettingsNotebookTest, PagesShowTheStoredValues)
{
    SettingsNotebook& n = *m_notebook;
    auto* patterns = child<QTreeWidget>(n, u"ListViewPattern"_s);
    ASSERT_EQ(patterns->topLevelItemCount(), 2);
    // "1-1011;" in the stored Pattern checks the first row; 1-1012 is neither listed there nor a
    // default pattern.
    EXPECT_EQ(patterns->topLevelItem(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(patterns->topLevelItem(1)->checkState(0), Qt::Unchecked);
    auto* label = child<QLabel>(n, u"LabelReservation"_s);
    EXPECT_EQ(label->text(), u"예약 검사 : 수요일 오전 9:00");
    EXPECT_FALSE(label->isHidden());
    EXPECT_TRUE(box(n, u"사용자가 PC를 사용하지 않을 때만 검사 진행"_s)->isChecked());
    auto* priority = child<QComboBox>(n, u"ComboPriority"_s);
    EXPECT_FALSE(priority->isEnabled()) << "the priority choice waits while the idle box is checked";
    // click() toggles the box and runs its handlers before it returns, so the next line can check
    // the result at once.
    box(n, u"사용자가 PC를 사용하지 않을 때만 검사 진행"_s)->click();
    EXPECT_TRUE(priority->isEnabled());
    EXPECT_EQ(child<QListWidget>(n, u"ListViewExclude"_s)->count(), 2);

    // Unticking the scheduled scan hides the label that announced its day and time.
    box(n, u"예약 검사 실행"_s)->click();
    EXPECT_TRUE(label->isHidden());
    m_notebook->setAutoLoginVisible(false);
    EXPECT_TRUE(box(n, u"실행시 자동 로그인하기"_s)->isHidden());
}

// Tells two ways of unchecking a default pattern apart. Select-all skips it in silence, while
// unchecking the row itself is undone and answered with a notice.
TEST_F(SettingsNotebookTest, ADefaultPatternComesBackWithItsNotice)
{
    auto* patterns = child<QTreeWidget>(*m_notebook, u"ListViewPattern"_s);
    QCheckBox* all = box(*m_notebook, u"검사 패턴 모두 선택 )"_s);
    all->click();
    EXPECT_EQ(patterns->topLevelItem(1)->checkState(0), Qt::Checked);
    // The second click clears the rows that may be cleared: row 1 goes, row 0 stays, and no prompt
    // appears.
    all->click();
    EXPECT_EQ(patterns->topLevelItem(1)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(patterns->topLevelItem(0)->checkState(0), Qt::Checked) << "select-all leaves default patterns alone";
    EXPECT_TRUE(m_prompt.texts().isEmpty());
    // The row is checked again before setCheckState() returns, so no event processing is needed
    // before the next check.
    patterns->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(patterns->topLevelItem(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(m_prompt.texts(), QStringList{u"기본검사 패턴은 제외 시킬수 없습니다."_s});
    // Row 0 is already checked again, so this completes the set and the select-all box follows the
    // rows.
    patterns->topLevelItem(1)->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(all->isChecked()) << "every row checked";
}

TEST_F(SettingsNotebookTest, ExclusionsAreAddedAndRemovedFromTheList)
{
    SettingsNotebook& n = *m_notebook;
    auto* field = child<QLineEdit>(n, u"EditExclude"_s);
    auto* list = child<QListWidget>(n, u"ListViewExclude"_s);
    auto* remove = child<QPushButton>(n, u"BtnExcludeDel"_s);
    const QString folder = m_dir.path();
    // The field takes several entries separated by "|". The full path is added with a closing
    // slash, while "relative" is refused with a notice and stays in the field to be corrected.
    field->setText(folder + u"|relative"_s);
    child<QPushButton>(n, u"BtnExcludeAdd"_s)->click();
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(2)->text(), folder + u'/');
    EXPECT_EQ(field->text(), u"relative");
    EXPECT_EQ(m_prompt.texts(), QStringList{u"제외할 폴더는 전체 경로로 입력해 주십시오.\r\nrelative"_s});
    // Adding an entry does not select it, and the delete button waits for a selected row.
    EXPECT_FALSE(remove->isEnabled());
    list->setCurrentRow(0);
    EXPECT_TRUE(remove->isEnabled());
    remove->click();
    EXPECT_EQ(list->count(), 2);
    // With "/srv/a/" removed, "*.tmp" moves up from row 1 to row 0.
    EXPECT_EQ(list->item(0)->text(), u"*.tmp");
}

TEST_F(SettingsNotebookTest, TheSaveButtonWritesTheFileThenConfirms)
{
    // Created before the click, because a spy records only the signals sent after its
    // construction.
    QSignalSpy saved(m_notebook.get(), &SettingsNotebook::settingsSaved);
    box(*m_notebook, u"휴지통 검사 제외"_s)->setChecked(true);
    child<QPushButton>(*m_notebook, u"LabelBtnSetupSave"_s)->click();
    EXPECT_EQ(m_prompt.texts(), QStringList{u"저장되었습니다."_s});
    EXPECT_EQ(saved.count(), 1);
    EXPECT_EQ(m_registrations, 1);
    const client::Result<QString> text = client::ReadSettingsFile(m_settings.paths.mainSettingsFile, m_key);
    // Ends the test when the file cannot be read, since the next step dereferences the result.
    ASSERT_TRUE(text);
    const std::optional<client::SettingsDocument> document = client::SettingsDocument::parse(*text);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->value(client::keys::ExlucdeCheckRecycle), u"1");
    EXPECT_EQ(document->value(client::keys::ExcludeTarget), u"/srv/a/|*.tmp");
    EXPECT_EQ(document->value(client::keys::ThreadPriority), u"0");
    EXPECT_EQ(document->value(client::keys::Pattern), u"1-1011;");
    // The settings in memory take the new value together with the file.
    EXPECT_TRUE(m_settings.ExlucdeCheckRecycle);

    // A vanished file: the old values stay in memory and nothing is confirmed.
    m_prompt = client::ScriptedPrompt();
    // Replacing the prompt's value above clears the recorded texts while the object keeps its
    // address, so the notebook's pointer to it still holds.
    ASSERT_TRUE(QFile::remove(m_settings.paths.mainSettingsFile));
    box(*m_notebook, u"휴지통 검사 제외"_s)->setChecked(false);
    child<QPushButton>(*m_notebook, u"LabelBtnSetupSave"_s)->click();
    EXPECT_EQ(m_prompt.texts(),
              (QStringList{u"설치폴더(USB등)을 제거하여 설정값을 저장할 수 없습니다."_s,
                           u"설정 내용을 저장하지 못했습니다.(4)"_s}));
    // Still 1 from the first save: a failed save sends no signal.
    EXPECT_EQ(saved.count(), 1);
    // The box is now unchecked, yet the setting keeps true, because the new value could not be
    // written.
    EXPECT_TRUE(m_settings.ExlucdeCheckRecycle);
    EXPECT_FALSE(QFile::exists(m_settings.paths.mainSettingsFile));
}

}  // namespace
}  // namespace vlt::ui
