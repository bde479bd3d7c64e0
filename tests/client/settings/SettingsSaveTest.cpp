/*
 * Runs the settings page's save against an installed client in a test folder and checks the files
 * on disk, the settings in memory and the calls that follow. A save validates the values, picks a
 * pattern if none is ticked, writes the main, server and comm files with their backups, and then
 * registers autostart, reports and confirms. The tests break this path at different points and
 * check that the later effects do not happen. Every test calls startEdition() before saver(),
 * which needs the writers made there.
 */
#include <csignal>
#include <ostream>

#include <QDir>
#include <QFile>

#include <sys/wait.h>
#include <unistd.h>

#include "InstallFixture.h"
#include "vlt/client/settings/Autostart.h"
#include "vlt/client/settings/SettingsForm.h"
#include "vlt/client/startup/AppSettings.h"
#include "vlt/client/startup/SettingsFile.h"
#include "vlt/client/startup/SettingsKeys.h"

namespace vlt::client::test {
namespace {

using namespace Qt::StringLiterals;

// The row starts unticked and is no default pattern, since sub-item 5 is "0".
PatternRow row(const QString& caption, const QString& name)
{
    return {caption, {name, u"expr"_s, u""_s, u"cat"_s, u""_s, u"0"_s, u"f9"_s}, false};
}

}  // namespace
}  // namespace vlt::client::test

// GoogleTest finds PrintTo through argument-dependent lookup, so it has to be in the namespace of
// QString. That is why the test namespaces are closed above and reopened below.
QT_BEGIN_NAMESPACE

// Readable failures for texts.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << text.toStdString();
}

QT_END_NAMESPACE

namespace vlt::client::test {
namespace {

QByteArray bytesOf(const QString& path)
{
    // A file that cannot be opened gives empty bytes, the same as an empty file.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An installed client after start-up, with the settings page's save wired to fakes that record
// what they were asked.
class SettingsSaveTest : public InstallFixture
{
protected:
    void startEdition(const QString& edition)
    {
        // Order matters: the writer needs the data key, which is taken from the started client.
        install(edition);
        ASSERT_EQ(start(), StartupEnd::Run);
        m_writer = std::make_unique<SettingsWriter>(m_startup->dataKey(), m_prompt);
        m_autostart = std::make_unique<AutostartWriter>(root() + u"autostart"_s, u"veltrana"_s);
        // Cleared last, so that the tests see only the texts asked after start-up.
        m_prompt = ScriptedPrompt();
    }

    AppSettings& settings() { return m_startup->settings(); }

    // Each call builds a new save object, but the counters and logs live in the fixture and add up
    // over several saves. The callbacks capture this, so the object must not outlive the fixture.
    // Autostart is the exception among the fakes: it writes a real entry below root().
    SettingsSave saver()
    {
        return SettingsSave(SettingsSaveServices{settings(),
                                                 *m_writer,
                                                 m_prompt,
                                                 [this](const AppSettings& s) {
                                                     ++m_registrations;
                                                     return m_autostart->apply(s);
                                                 },
                                                 [this](const QString& description) { m_userLogs += description; },
                                                 [this] { ++m_notifications; },
                                                 [this](const QString& selection, const QString&) {
                                                     m_savedSelection = selection;
                                                 }});
    }

    // The page as the user leaves it after a few changes.
    SettingsValues edited()
    {
        SettingsValues v =
            LoadSettingsValues(settings(), {row(u"1-1011"_s, u"주민"_s), row(u"1-1012"_s, u"여권"_s)}).values;
        // Nothing is left ticked, so a test that does not tick a row itself gets the notice about
        // the automatic choice and the top pattern, 1-1011.
        for (PatternRow& r : v.patterns) {
            r.selected = false;
        }
        v.defaultAction = 1;
        v.encryptPath = root() + u"kept"_s;
        v.autoExecute = true;
        // The second folder lacks its slash on purpose; the save adds it, as it does for the
        // kept-copy path.
        v.exclusions = {u"/srv/a/"_s, u"/srv/b"_s, u"*.tmp"_s};
        v.scheduled = true;
        v.scheduleDay = 4;
        v.scheduleHour = 9;
        v.priority = 5;
        return v;
    }

    std::unique_ptr<SettingsWriter> m_writer;
    std::unique_ptr<AutostartWriter> m_autostart;
    int m_registrations = 0;
    QStringList m_userLogs;
    int m_notifications = 0;
    QString m_savedSelection;
};

TEST_F(SettingsSaveTest, ASaveStoresThePagesValuesAndConfirmsLast)
{
    startEdition(u"9"_s);
    SettingsValues values = edited();
    const SaveOutcome outcome = saver().LabelBtnSetupSaveClick(values);
    EXPECT_TRUE(outcome.filesSaved);
    EXPECT_TRUE(outcome.confirmed);
    // The confirmation must be the last text, after the notice about the chosen pattern.
    EXPECT_EQ(m_prompt.texts(),
              (QStringList{u"선택된 패턴이 없습니다. 자동으로 최상위 패턴이 선택됩니다."_s, u"저장되었습니다."_s}));

    const SettingsDocument main = readSettings(mainSettingsPath());
    EXPECT_EQ(main.value(keys::Pattern), u"1-1011;");
    EXPECT_EQ(main.value(keys::DefaultAction), u"1");
    EXPECT_EQ(main.value(keys::EncryptFilePath), root() + u"kept/"_s);
    // The file joins exclusions with '|', while the setting in memory, checked below, joins them
    // with line breaks.
    EXPECT_EQ(main.value(keys::ExcludeTarget), u"/srv/a/|/srv/b/|*.tmp");
    EXPECT_EQ(main.value(keys::ReservationExec), u"1");
    EXPECT_EQ(main.value(keys::ReservationDate), u"4;수요일");
    EXPECT_EQ(main.value(keys::ReservationTime), u"9;오전 9:00");
    EXPECT_EQ(main.value(keys::ThreadPriority), u"5");
    EXPECT_EQ(main.value(keys::AutoExecute), u"1");
    EXPECT_EQ(bytesOf(mainSettingsPath()), bytesOf(mainSettingsPath() + u".back"_s));
    EXPECT_TRUE(QFile::exists(m_autostart->entryPath()));
    EXPECT_EQ(m_savedSelection, u"1-1011;");
    EXPECT_EQ(settings().ThreadPriority, 5);
    EXPECT_EQ(settings().ExcludeTarget, u"/srv/a/\r\n/srv/b/\r\n*.tmp");
    EXPECT_TRUE(m_userLogs.isEmpty()) << "the stand-alone edition reports to no server";
    EXPECT_EQ(m_notifications, 1);

    // Idle has no value of its own in the file: it is stored as priority 0 and overrides the 5
    // still held in the page's values.
    values.idle = true;
    ASSERT_TRUE(saver().LabelBtnSetupSaveClick(values).confirmed);
    EXPECT_EQ(readSettings(mainSettingsPath()).value(keys::ThreadPriority), u"0");
}

TEST_F(SettingsSaveTest, ServerLinkedSaveReportsTheChangeAfterEveryFile)
{
    startEdition(u"1"_s);
    // The comm file takes part in the save of this edition, so its settings must have been loaded
    // at start-up.
    ASSERT_TRUE(settings().serverLinked && settings().CommSettingsLoaded);
    SettingsValues values = edited();
    values.patterns[1].selected = true;
    ASSERT_TRUE(saver().LabelBtnSetupSaveClick(values).confirmed);
    EXPECT_EQ(readSettings(commSettingsPath()).value(keys::DefaultAction), u"1");
    // The whole change is one report. It names the pattern by its name, not its caption, and
    // includes the tray icon although edited() does not set it.
    EXPECT_EQ(
        m_userLogs,
        QStringList{u"기본조치 - 삭제 |암호화 파일경로 - "_s + root()
                    + u"kept/|검사패턴 - 여권|컴퓨터 시작할 때 실행하기 - 선택|실행시 트레이 아이콘 - 선택안함"_s});
}

TEST_F(SettingsSaveTest, ARefusedValueWritesNothing)
{
    startEdition(u"9"_s);
    const QByteArray before = bytesOf(mainSettingsPath());
    SettingsValues values = edited();
    // The last valid hour is 23. No pattern is ticked either, yet the refusal is the only text,
    // which shows that validation comes before the automatic choice.
    values.scheduleHour = 25;
    const SaveOutcome outcome = saver().LabelBtnSetupSaveClick(values);
    EXPECT_TRUE(outcome.refused);
    EXPECT_EQ(m_prompt.texts(), QStringList{u"예약검사 시간 값이 올바르지 않습니다.(25)"_s});
    EXPECT_EQ(bytesOf(mainSettingsPath()), before);
    EXPECT_EQ(m_registrations, 0);
}

TEST_F(SettingsSaveTest, AVanishedFileStopsTheSaveBeforeAnyFileIsWritten)
{
    startEdition(u"1"_s);
    const QByteArray mainBefore = bytesOf(mainSettingsPath());
    const int priorityBefore = settings().ThreadPriority;
    // Removed after start-up, so the client still expects the file. The save has to notice this
    // before its first write, or the main file would already hold new values.
    ASSERT_TRUE(QFile::remove(commSettingsPath()));
    SettingsValues values = edited();
    const SaveOutcome outcome = saver().LabelBtnSetupSaveClick(values);
    EXPECT_FALSE(outcome.filesSaved);
    EXPECT_FALSE(outcome.confirmed);
    EXPECT_EQ(m_prompt.texts(),
              (QStringList{u"선택된 패턴이 없습니다. 자동으로 최상위 패턴이 선택됩니다."_s,
                           u"설치폴더(USB등)을 제거하여 설정값을 저장할 수 없습니다."_s,
                           u"(서버)설정 내용을 저장하지 못했습니다.(5)"_s}));
    EXPECT_EQ(bytesOf(mainSettingsPath()), mainBefore);
    EXPECT_FALSE(QFile::exists(commSettingsPath()));
    // The settings in memory must not run ahead of the files: nothing was written, so the old
    // priority stays.
    EXPECT_EQ(settings().ThreadPriority, priorityBefore);
    EXPECT_EQ(m_registrations, 0);
    EXPECT_TRUE(m_userLogs.isEmpty());
}

TEST_F(SettingsSaveTest, AFailedFileDoesNotStopTheOthersNorLetTheConfirmationThrough)
{
    startEdition(u"1"_s);
    // A folder in the server file's place: its replacement fails at the rename.
    ASSERT_TRUE(QFile::remove(serverSettingsPath()));
    ASSERT_TRUE(QDir().mkpath(serverSettingsPath()));
    SettingsValues values = edited();
    // Ticking a pattern avoids the notice about the automatic choice, leaving the failure as the
    // only text.
    values.patterns[0].selected = true;
    const SaveOutcome outcome = saver().LabelBtnSetupSaveClick(values);
    EXPECT_FALSE(outcome.filesSaved);
    EXPECT_EQ(m_prompt.texts(), QStringList{u"(서버)설정 내용을 저장하지 못했습니다.(4)"_s});
    EXPECT_EQ(readSettings(mainSettingsPath()).value(keys::ThreadPriority), u"5");
    EXPECT_EQ(readSettings(commSettingsPath()).value(keys::DefaultAction), u"1");
    EXPECT_EQ(settings().ThreadPriority, 5) << "memory follows the files that were saved";
    // Registration, the user log and the notification wait for every file to be saved; one failure
    // holds them all back, even though two files were written.
    EXPECT_EQ(m_registrations, 0);
    EXPECT_TRUE(m_userLogs.isEmpty());
    EXPECT_EQ(m_notifications, 0);
}

// A save killed at any step leaves every settings file and backup whole, each with the old or
// the new values, and no autostart entry before the files are saved.
TEST_F(SettingsSaveTest, ASaveKilledAtAnyStepLeavesEveryFileOldOrNew)
{
    startEdition(u"1"_s);
    const QStringList files = {mainSettingsPath(), serverSettingsPath(), commSettingsPath()};
    const QString oldPriority = readSettings(mainSettingsPath()).value(keys::ThreadPriority);
    const QString oldAction = readSettings(commSettingsPath()).value(keys::DefaultAction);
    // If an old value equalled the new one, the checks below could not tell the two apart.
    ASSERT_NE(oldPriority, u"5");
    ASSERT_NE(oldAction, u"1");
    // Builds 20 stopping points: "checked", three steps for each of three files and their backups
    // (18, such as "main.back:Renamed"), and "autostart".
    QStringList steps = {u"checked"_s};
    for (const char* file : {"main", "server", "comm"}) {
        for (const char* copy : {"", ".back"}) {
            for (const char* step : {"TempWritten", "TempSynced", "Renamed"}) {
                steps += QString::fromLatin1(file) + QString::fromLatin1(copy) + u':' + QString::fromLatin1(step);
            }
        }
    }
    steps += u"autostart"_s;

    for (const QString& stopAt : steps) {
        SCOPED_TRACE(stopAt.toStdString());
        // Clears the entry so that the check at the end of the round speaks of this child alone.
        QFile::remove(m_autostart->entryPath());
        // The save runs in a child so that SIGKILL can end it without cleanup, as a crash would.
        // Parent and child share the files but not memory, so the parent's settings stay as they
        // were at start-up.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            SettingsSave save = saver();
            save.setStepObserver([&](const QString& reached) {
                if (reached == stopAt) {
                    ::kill(::getpid(), SIGKILL);
                }
            });
            // Getting past the save means the step was never reported. The child then leaves
            // through _exit, which skips the fixture's destructors and exit handlers that belong
            // to the parent; the normal exit fails the signal check below.
            SettingsValues values = edited();
            (void)save.LabelBtnSetupSaveClick(values);
            ::_exit(3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the step was never reached";

        for (const QString& file : files) {
            for (const QString& copy : QStringList{file, file + u".back"_s}) {
                const SettingsDocument document = readSettings(copy);
                const QString priority = document.value(keys::ThreadPriority);
                const QString action = document.value(keys::DefaultAction);
                if (file == mainSettingsPath()) {
                    EXPECT_TRUE(priority == oldPriority || priority == u"5") << copy.toStdString();
                }
                if (file == commSettingsPath()) {
                    EXPECT_TRUE(action == oldAction || action == u"1") << copy.toStdString();
                }
            }
        }
        // The entry exists only for the last stop, so that step is reported after the entry is
        // written, and the entry is written after the files.
        EXPECT_EQ(QFile::exists(m_autostart->entryPath()), stopAt == u"autostart") << "registered before the files";
        // The next save starts from whatever the kill left, as the next start would.
        editSettings(mainSettingsPath(), [&](SettingsDocument& d) { d.setValue(keys::ThreadPriority, oldPriority); });
        // Without the old values back in place, later rounds would start from the new ones and
        // could not show a half-finished save.
        editSettings(commSettingsPath(), [&](SettingsDocument& d) { d.setValue(keys::DefaultAction, oldAction); });
    }
}

}  // namespace
}  // namespace vlt::client::test
