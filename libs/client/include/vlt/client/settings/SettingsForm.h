#pragma once

#include <functional>

#include <QList>
#include <QString>
#include <QStringList>

#include "vlt/client/session/PatternList.h"

namespace vlt::client {

struct AppSettings;
class SettingsWriter;
class UserPrompt;

// What the settings pages show and edit, in the form the user sees it.
struct SettingsValues
{
    int defaultAction = 0;  // 0 keep (encrypt), 1 delete
    bool separateFolder = false;
    QString encryptPath;
    bool autoLogin = false;
    bool autoExecute = false;
    bool autoTray = false;
    QList<PatternRow> patterns;  // `selected` is the row's check
    QStringList exclusions;      // folders ending in "/" and extension rules ("*.tmp")
    bool excludeProgram = false;
    bool excludeSystem = false;
    bool excludeInternet = false;
    bool excludeRecycle = false;
    bool scheduled = false;
    int scheduleDay = 0;   // 0 every day, 1 Sunday ... 7 Saturday
    int scheduleHour = 0;  // 0 ... 23
    bool idle = false;     // scan only while the user is away (priority 0)
    int priority = 3;      // 1 low, 3 normal, 5 high
};

// The captions of the schedule's day choice: "매일", then "일요일" ... "토요일".
[[nodiscard]] const QStringList& scheduleDayCaptions();
// The caption of the schedule's time choice for `hour` (0 ... 23): "오전 12:00" ... "오후 11:00".
[[nodiscard]] QString scheduleTimeCaption(int hour);
// The text the scheduled-scan label shows: day caption, a blank, time caption.
[[nodiscard]] QString scheduleLabel(const SettingsValues& values);
// The priority choice's captions, low to high, and the stored value of each.
[[nodiscard]] const QStringList& priorityCaptions();
[[nodiscard]] int priorityOfIndex(int index);
// -1 for a value that is not a choice.
[[nodiscard]] int indexOfPriority(int priority);

// The values the pages show for the settings, and a notice for each stored value that could not
// be read and was shown as its default instead.
struct LoadedSettings
{
    SettingsValues values;
    QStringList notices;
};

[[nodiscard]] LoadedSettings LoadSettingsValues(const AppSettings& settings, const QList<PatternRow>& patterns);

// One refused value and the message that says why.
struct SettingsProblem
{
    enum class Field
    {
        DefaultAction,
        EncryptPath,
        Exclusion,
        ScheduleDay,
        ScheduleTime,
        Priority,
    };
    Field field;
    QString message;
};

// Every value the save would refuse, in page order; empty when the values can be saved.
[[nodiscard]] QList<SettingsProblem> ValidateSettings(const SettingsValues& values);
// Why `entry` cannot be an exclusion (empty when it can). With `mustExist` a folder entry must
// name an existing folder, as it must when the user adds it.
[[nodiscard]] QString exclusionProblem(const QString& entry, bool mustExist);
// The stored form of an exclusion entry: folders end in "/", rules are trimmed.
[[nodiscard]] QString normalisedExclusion(const QString& entry);

// The add button of the exclusion page: the new-entries field's entries ("|"-separated) that can
// be added, in order, what stays in the field, and the messages to show.
struct ExclusionAdd
{
    QStringList added;
    QString remainingField;
    QStringList messages;
};

[[nodiscard]] ExclusionAdd BtnExcludeAdd(const QStringList& current, const QString& field);

// The pattern list's click: default patterns that were unchecked are checked again, with one
// notice per row. Returns the notices.
QStringList enforceDefaultPatterns(QList<PatternRow>& patterns);
// The select-all box: every row that is not a default pattern takes `checked`.
void selectAllPatterns(QList<PatternRow>& patterns, bool checked);
// Whether `row` is a default pattern, which can never be unchecked.
[[nodiscard]] bool isDefaultPattern(const PatternRow& row);

// What the save may call besides the settings files.
struct SettingsSaveServices
{
    AppSettings& settings;
    SettingsWriter& writer;
    UserPrompt& prompt;
    // Registers or removes the start at logon as `settings` says; empty on success, otherwise the
    // reason.
    std::function<QString(const AppSettings& settings)> registerAutostart;
    // Reports the saved change to the server (user log of type "3"); server-linked mode only.
    std::function<void(const QString& description)> sendUserLog;
    // Tells the log module that the settings changed.
    std::function<void()> notifyLogModule;
    // The saved pattern selection ("1-1012;...") and the pattern lines handed to every later scan.
    std::function<void(const QString& selection, const QString& patternLines)> patternsSaved;
};

// How a save ended.
struct SaveOutcome
{
    bool refused = false;     // a value was refused; nothing was written
    bool filesSaved = false;  // every settings file was written
    bool autostartRegistered = false;
    bool confirmed = false;  // "저장되었습니다." was shown
    QString description;     // the change as the user log reports it
};

// The save button of the settings pages. Validates the values, writes them into copies of the
// settings documents, checks that every file can be written, then replaces the files one by one
// (each atomically). The settings in memory take the documents that reached their files. The
// start at logon is registered, the user log sent and "저장되었습니다." shown only after every
// file was saved.
class SettingsSave
{
public:
    explicit SettingsSave(SettingsSaveServices services);

    // Test seam: called with the name of each step as it is reached ("main:TempSynced",
    // "server.back:Renamed", "autostart", ...).
    void setStepObserver(std::function<void(const QString& step)> observer) { m_observer = std::move(observer); }

    // Saves `values`; with no pattern checked the first row is checked first (with its notice).
    SaveOutcome LabelBtnSetupSaveClick(SettingsValues& values);

private:
    void step(const QString& name) const;

    SettingsSaveServices m_services;
    std::function<void(const QString&)> m_observer;
};

}  // namespace vlt::client
