/*
 * Checks the logic behind the settings page without showing it: validating edited values, adding
 * exclusions, turning stored settings into page values, keeping default patterns ticked and
 * writing the autostart entry. Most tests walk a table of cases, with SCOPED_TRACE or a streamed
 * value naming the one that failed. The fixture supplies a real folder and a real file, because
 * some rules depend on what exists on disk. Stored settings enter through LoadSettingsValues(),
 * and edited ones are judged by ValidateSettings().
 */
#include "vlt/client/settings/SettingsForm.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "vlt/client/settings/Autostart.h"
#include "vlt/client/startup/AppSettings.h"
#include "vlt/client/startup/SettingsKeys.h"

namespace vlt::client::test {
namespace {

using namespace Qt::StringLiterals;

// Sub-item 5 carries the default flag as the text "1" or "0"; the select-all and enforce functions
// tested below treat rows differently by it.
PatternRow row(const QString& caption, const QString& name, bool isDefault, bool selected = false)
{
    return {caption,
            {name, u"\\d{6}-\\d{7}"_s, u""_s, u"주민번호"_s, u""_s, isDefault ? u"1"_s : u"0"_s, u"x"_s},
            selected};
}

class SettingsFormTest : public ::testing::Test
{
protected:
    SettingsFormTest()
    {
        // EXPECT is used because GoogleTest's ASSERT macros return from the function, which a
        // constructor does not allow.
        EXPECT_TRUE(m_dir.isValid());
        QDir(m_dir.path()).mkpath(u"folder"_s);
        // Opening for writing is enough to create the empty file; it closes when the QFile goes
        // out of scope.
        QFile file(path(u"file.txt"_s));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    }

    [[nodiscard]] QString path(const QString& name) const { return m_dir.path() + u'/' + name; }

    QTemporaryDir m_dir;
};

TEST_F(SettingsFormTest, EachRefusedValueGetsItsOwnMessage)
{
    struct Case
    {
        const char* name;
        std::function<void(SettingsValues&)> edit;
        QString message;  // empty: accepted
    };

    const QString file = path(u"file.txt"_s);
    // Each edit changes one aspect of otherwise acceptable values, so a refusal can be tied to it.
    // Exclusions come in two kinds: a full folder path, which need not exist any more, and a rule
    // of the form *.ext without a folder part.
    const Case cases[] = {
        {"defaults", [](SettingsValues&) {}, {}},
        {"folder and extension rules",
         [&](SettingsValues& v) {
             v.exclusions = {path(u"folder/"_s), u"*.tmp"_s};
         },
         {}},
        {"a vanished excluded folder is kept", [](SettingsValues& v) { v.exclusions = {u"/no/such/folder/"_s}; }, {}},
        {"idle ignores the priority",
         [](SettingsValues& v) {
             v.idle = true;
             v.priority = 4;
         },
         {}},
        {"default action 2", [](SettingsValues& v) { v.defaultAction = 2; }, u"기본조치 값이 올바르지 않습니다.(2)"_s},
        {"default action -1",
         [](SettingsValues& v) { v.defaultAction = -1; },
         u"기본조치 값이 올바르지 않습니다.(-1)"_s},
        {"separate folder without a path",
         [](SettingsValues& v) {
             // The path is two spaces: blanks count as no path once a separate folder is asked
             // for.
             v.separateFolder = true;
             v.encryptPath = u"  "_s;
         },
         u"별도 보관(암호화) 파일 경로를 입력해 주십시오."_s},
        {"kept-copy folder that is a file",
         [&](SettingsValues& v) { v.encryptPath = file; },
         u"별도 보관(암호화) 파일 경로가 폴더가 아닙니다.\r\n"_s + file},
        {"relative kept-copy folder",
         [](SettingsValues& v) { v.encryptPath = u"EnSave"_s; },
         u"별도 보관(암호화) 파일 경로가 폴더가 아닙니다.\r\nEnSave"_s},
        {"relative excluded folder",
         [](SettingsValues& v) { v.exclusions = {u"Documents/"_s}; },
         u"제외할 폴더는 전체 경로로 입력해 주십시오.\r\nDocuments/"_s},
        {"extension rule without an extension",
         [](SettingsValues& v) { v.exclusions = {u"*."_s}; },
         u"확장자 제외는 *.확장자 형식으로 입력해 주십시오.(예: *.tmp)\r\n*."_s},
        {"extension rule with a folder",
         [](SettingsValues& v) { v.exclusions = {u"/tmp/*.log"_s}; },
         u"확장자 제외는 *.확장자 형식으로 입력해 주십시오.(예: *.tmp)\r\n/tmp/*.log"_s},
        {"day 8", [](SettingsValues& v) { v.scheduleDay = 8; }, u"예약검사 요일 값이 올바르지 않습니다.(8)"_s},
        {"day -1", [](SettingsValues& v) { v.scheduleDay = -1; }, u"예약검사 요일 값이 올바르지 않습니다.(-1)"_s},
        {"hour 24", [](SettingsValues& v) { v.scheduleHour = 24; }, u"예약검사 시간 값이 올바르지 않습니다.(24)"_s},
        {"priority 2", [](SettingsValues& v) { v.priority = 2; }, u"검사 우선순위 값이 올바르지 않습니다.(2)"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsValues values;
        // Starts from an existing folder as the kept-copy path, so the problem found comes from
        // the case's edit and not from the starting values.
        values.encryptPath = path(u"folder"_s);
        c.edit(values);
        const QList<SettingsProblem> problems = ValidateSettings(values);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(problems.isEmpty()) << problems.value(0).message.toStdString();
        } else {
            // Stops the test unless there is exactly one problem, which also keeps first() from
            // being called on an empty list.
            ASSERT_EQ(problems.size(), 1);
            EXPECT_EQ(problems.first().message, c.message);
        }
    }
}

TEST_F(SettingsFormTest, AddingExclusionsTakesFoldersAndRulesAndKeepsWhatItRefuses)
{
    const QString folder = path(u"folder"_s);
    const QString file = path(u"file.txt"_s);
    const QString missing = path(u"missing"_s);
    // One below the limit of ten. The limit looks at the rows present when adding starts: nine
    // rows still take both entries of one field, while ten rows take none.
    const QStringList nine = {u"/a/"_s, u"/b/"_s, u"/c/"_s, u"/d/"_s, u"/e/"_s, u"/f/"_s, u"/g/"_s, u"/h/"_s, u"/i/"_s};

    struct Case
    {
        const char* name;
        QStringList current;
        QString field;
        QStringList added;
        QString remaining;
        QStringList messages;
    };

    // The field is split at '|' and the parts are trimmed. Accepted parts leave the field, refused
    // ones stay there in their order with one message each: file|missing|folder|docs adds folder/
    // and leaves file|missing|docs. A folder already listed is compared with its slash added, and
    // leaves the field without being added or reported.
    const Case cases[] = {
        {"blank field", {}, u"  "_s, {}, {}, {}},
        {"folder gets its slash, rule as typed", {}, folder + u" | *.tmp"_s, {folder + u'/', u"*.tmp"_s}, {}, {}},
        {"nine rows take two more", nine, folder + u"|*.bak"_s, {folder + u'/', u"*.bak"_s}, {}, {}},
        {"ten rows take none",
         nine + QStringList{u"/j/"_s},
         u"*.bak"_s,
         {},
         u"*.bak"_s,
         {u"더 이상 추가할 수 없습니다.(최대 10개)"_s}},
        {"a listed folder is not added twice", {folder + u'/'}, folder, {}, {}, {}},
        {"a file, a missing path and a relative one stay in the field",
         {},
         file + u'|' + missing + u"|" + folder + u"|docs"_s,
         {folder + u'/'},
         file + u'|' + missing + u"|docs"_s,
         {u"폴더가 아니거나 존재하지 않는 경로는 제외할 수 없습니다.\r\n"_s + file,
          u"폴더가 아니거나 존재하지 않는 경로는 제외할 수 없습니다.\r\n"_s + missing,
          u"제외할 폴더는 전체 경로로 입력해 주십시오.\r\ndocs"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ExclusionAdd add = BtnExcludeAdd(c.current, c.field);
        EXPECT_EQ(add.added, c.added);
        EXPECT_EQ(add.remainingField, c.remaining);
        EXPECT_EQ(add.messages, c.messages);
    }
}

TEST(SettingsValuesTest, StoredValuesAreShownAndUnreadableOnesSaySo)
{
    struct Case
    {
        const char* name;
        QString date;
        QString time;
        QString label;  // shown
        QStringList notices;
        int priority;
        bool scheduled;
        bool shownScheduled;
    };

    // The placeholder takes the stored text that could not be read: the day in one case, the time
    // in the other.
    const QString unreadable =
        u"저장된 예약검사 설정을 읽을 수 없습니다.(%1)\r\n예약 검사를 끄고 매일 오전 12:00으로 표시합니다."_s;
    // Stored day and time are "number;caption", and the number decides. Day 0 is every day and 1
    // is Sunday, so 4 gives Wednesday. If either part is unreadable the whole schedule falls back:
    // hour 24 also discards the valid day 1, showing every day at midnight with the schedule off.
    // With the schedule off, the texts are ignored and give no notice.
    const Case cases[] = {
        {"Wednesday 9 am", u"4;수요일"_s, u"9;오전 9:00"_s, u"수요일 오전 9:00"_s, {}, 5, true, true},
        {"every day at noon", u"0;매일"_s, u"12;오후 12:00"_s, u"매일 오후 12:00"_s, {}, 1, true, true},
        {"off: the texts are not read", u"garbage"_s, u""_s, u"매일 오전 12:00"_s, {}, 3, false, false},
        {"a day that is not a number",
         u"수요일"_s,
         u"9;오전 9:00"_s,
         u"매일 오전 12:00"_s,
         {unreadable.arg(u"수요일"_s)},
         3,
         true,
         false},
        {"an hour past the day",
         u"1;일요일"_s,
         u"24;오전 12:00"_s,
         u"매일 오전 12:00"_s,
         {unreadable.arg(u"24;오전 12:00"_s)},
         3,
         true,
         false},
        {"priority 7", {}, {}, u"매일 오전 12:00"_s, {u"검사 우선순위 값이 올바르지 않습니다.(7)"_s}, 7, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings settings;
        settings.ReservationExec = c.scheduled;
        settings.ReservationDate = c.date;
        settings.ReservationTime = c.time;
        settings.ThreadPriority = c.priority;
        const LoadedSettings loaded = LoadSettingsValues(settings, {});
        EXPECT_EQ(loaded.values.scheduled, c.shownScheduled);
        EXPECT_EQ(scheduleLabel(loaded.values), c.label);
        EXPECT_EQ(loaded.notices, c.notices);
        // An unknown priority is replaced by 3 along with its notice; 1, 3 and 5 come through
        // unchanged.
        EXPECT_EQ(loaded.values.priority, c.priority == 7 ? 3 : c.priority);
    }
}

TEST(SettingsValuesTest, TimeCaptionsRunFromMidnightToElevenAtNight)
{
    // Hours 0 and 12 are both written as 12:00 and differ only in the morning or afternoon word;
    // from 13 on, 12 is subtracted, so 23 becomes 11:00.
    const std::pair<int, const char16_t*> hours[] = {{0, u"오전 12:00"},
                                                     {1, u"오전 1:00"},
                                                     {11, u"오전 11:00"},
                                                     {12, u"오후 12:00"},
                                                     {13, u"오후 1:00"},
                                                     {23, u"오후 11:00"}};
    for (const auto& [hour, caption] : hours) {
        EXPECT_EQ(scheduleTimeCaption(hour), QString::fromUtf16(caption)) << hour;
    }
    EXPECT_EQ(scheduleDayCaptions().value(4), u"수요일");
    // Every day at index 0, followed by the seven weekdays.
    EXPECT_EQ(scheduleDayCaptions().size(), 8);
}

TEST(PatternChecksTest, DefaultPatternsCannotBeUncheckedNorLeftOutOfSelectAll)
{
    // Rows 0 and 2 are defaults, one unticked and one ticked, so both directions of select-all can
    // be seen to pass them by.
    QList<PatternRow> rows = {row(u"1-1011"_s, u"주민등록번호"_s, true),
                              row(u"1-1012"_s, u"외국인등록번호"_s, false),
                              row(u"1-1013"_s, u"여권번호"_s, true, true),
                              row(u"1-1014"_s, u"운전면허번호"_s, false)};
    selectAllPatterns(rows, true);
    EXPECT_FALSE(rows[0].selected);
    EXPECT_TRUE(rows[1].selected);
    EXPECT_TRUE(rows[3].selected);
    selectAllPatterns(rows, false);
    EXPECT_TRUE(rows[2].selected);
    EXPECT_FALSE(rows[1].selected);
    // Enforcing ticks row 0 again and reports it with one message. The second call finds nothing
    // to correct and returns no message, so it can be repeated.
    EXPECT_EQ(enforceDefaultPatterns(rows), QStringList{u"기본검사 패턴은 제외 시킬수 없습니다."_s});
    EXPECT_TRUE(rows[0].selected);
    EXPECT_TRUE(enforceDefaultPatterns(rows).isEmpty());
}

TEST(AutostartTest, TheEntryFollowsAutoExecuteExceptInTheDeskariaEdition)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + u"/config/autostart"_s;
    // The command arrives already quoted and is written after Exec= as given. The folder does not
    // exist yet; apply() has to create it.
    const AutostartWriter writer(folder, u"\"/opt/My Apps/veltrana\""_s);
    AppSettings settings;
    settings.AutoExecute = true;
    // apply() returns an error text, so an empty string means success.
    EXPECT_EQ(writer.apply(settings), QString());
    QFile entry(folder + u"/veltrana.desktop"_s);
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    entry.close();
    EXPECT_TRUE(text.startsWith(u"[Desktop Entry]\nType=Application\n"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"\nExec=\"/opt/My Apps/veltrana\"\n"_s)) << text.toStdString();

    // AutoExecute is turned off here as well, which would remove the entry in another edition;
    // that it survives shows that the edition is looked at first.
    settings.main.setValue(keys::Deskaria, u"1"_s);
    settings.AutoExecute = false;
    EXPECT_EQ(writer.apply(settings), QString());
    EXPECT_TRUE(entry.exists()) << "the Deskaria edition neither writes nor removes the entry";

    settings.main.setValue(keys::Deskaria, u"0"_s);
    EXPECT_EQ(writer.apply(settings), QString());
    EXPECT_FALSE(entry.exists());
    EXPECT_EQ(writer.apply(settings), QString()) << "removing an absent entry is no failure";
}

TEST(AutostartTest, CommandsAreQuotedForTheExecKey)
{
    // Two layers of escaping apply. Inside the quotes, a backslash goes before $, " and \, and
    // then each backslash is doubled because the value is a desktop entry string. So $x becomes
    // \$x and then \\$x, and one backslash in a path ends as four. The C++ literals double them
    // once more. A path without special characters stays unquoted.
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/veltrana", "/usr/bin/veltrana"},
        {"/home/kim/My Drive/veltrana", "\"/home/kim/My Drive/veltrana\""},
        {"/home/kim/$x/veltrana", "\"/home/kim/\\\\$x/veltrana\""},
        {"/home/kim/a\"b/veltrana", "\"/home/kim/a\\\\\"b/veltrana\""},
        {"/home/kim/a\\b", "\"/home/kim/a\\\\\\\\b\""},
    };
    for (const auto& [argument, quoted] : cases) {
        EXPECT_EQ(AutostartWriter::quotedExecArgument(QString::fromUtf8(argument)), QString::fromUtf8(quoted))
            << argument;
    }
}

}  // namespace
}  // namespace vlt::client::test
