/*
 * Moves settings between the application's memory, an editable set of values and the settings
 * files. LoadSettingsValues fills the values and reports what it could not read; helpers then work
 * on exclusions and patterns, and ValidateSettings lists what is wrong. SettingsSave validates the
 * values, writes them into copies of the documents, saves the files and only then updates the
 * settings in memory and calls the autostart and user-log services. Loading and saving share the
 * same numbering of days, hours and priorities, so it must stay the same on both sides.
 */
#include "vlt/client/settings/SettingsForm.h"

#include <optional>

#include <QFileInfo>
#include <QRegularExpression>

#include "vlt/client/foundation/FileHelpers.h"
#include "vlt/client/foundation/UserPrompt.h"
#include "vlt/client/settings/SettingsMessages.h"
#include "vlt/client/startup/AppSettings.h"
#include "vlt/client/startup/SettingsFile.h"
#include "vlt/client/startup/SettingsKeys.h"
#include "vlt/client/startup/StartupMessages.h"

namespace vlt::client {
namespace {

using namespace Qt::StringLiterals;

// Separates exclusions in the settings in memory; the settings file gets "|" between them instead.
const QString kCrlf = u"\r\n"_s;
constexpr int kExclusionLimit = 10;
// Every day is choice 0, followed by the seven weekdays from Sunday on.
constexpr int kDays = 8;
constexpr int kHours = 24;

QString onOff(bool on)
{
    return on ? u"1"_s : u"0"_s;
}

// The index before the first ";" of a stored schedule text ("4;수요일"), when it is one of
// `count` choices.
std::optional<int> scheduleIndex(const QString& stored, int count)
{
    // "4;수요일" gives 4; an empty or non-numeric start leaves ok false and yields no index.
    bool ok = false;
    const int index = stored.section(u';', 0, 0).trimmed().toInt(&ok);
    if (!ok || index < 0 || index >= count) {
        return std::nullopt;
    }
    return index;
}

bool isExtensionRule(const QString& entry)
{
    return entry.contains(u"*."_s);
}

const char* stepName(AtomicWriteStep step)
{
    switch (step) {
    case AtomicWriteStep::TempWritten:
        return "TempWritten";
    case AtomicWriteStep::TempSynced:
        return "TempSynced";
    case AtomicWriteStep::Renamed:
        return "Renamed";
    }
    return "";
}

}  // namespace

// The position is the day number written to the file, so the order must not change.
const QStringList& scheduleDayCaptions()
{
    static const QStringList captions = {
        u"매일"_s, u"일요일"_s, u"월요일"_s, u"화요일"_s, u"수요일"_s, u"목요일"_s, u"금요일"_s, u"토요일"_s};
    return captions;
}

QString scheduleTimeCaption(int hour)
{
    // Hours 0 and 12 both show as 12, and 15 shows as 3; the prefix tells morning from afternoon.
    const int onClock = hour % 12 == 0 ? 12 : hour % 12;
    return (hour < 12 ? u"오전 "_s : u"오후 "_s) + QString::number(onClock) + u":00"_s;
}

QString scheduleLabel(const SettingsValues& values)
{
    return scheduleDayCaptions().value(values.scheduleDay) + u' ' + scheduleTimeCaption(values.scheduleHour);
}

const QStringList& priorityCaptions()
{
    static const QStringList captions = {u"낮음"_s, u"보통"_s, u"높음"_s};
    return captions;
}

int priorityOfIndex(int index)
{
    // Indexes 0, 1 and 2 stand for priorities 1, 3 and 5; an unexpected index, such as -1, gets
    // the middle one.
    return index == 0 ? 1 : index == 2 ? 5 : 3;
}

int indexOfPriority(int priority)
{
    switch (priority) {
    case 1:
        return 0;
    case 3:
        return 1;
    case 5:
        return 2;
    default:
        return -1;
    }
}

bool isDefaultPattern(const PatternRow& row)
{
    return row.subItem(5) == u"1";
}

// A stored value that cannot be used leaves its field at the initial value and adds a notice, so
// one bad setting does not stop the rest from loading.
LoadedSettings LoadSettingsValues(const AppSettings& settings, const QList<PatternRow>& patterns)
{
    LoadedSettings loaded;
    SettingsValues& v = loaded.values;
    if (settings.DefaultAction == u"1") {
        v.defaultAction = 1;
    } else if (settings.DefaultAction != u"0") {
        loaded.notices += settingsmsg::DefaultActionOutOfRange.arg(settings.DefaultAction);
    }
    v.separateFolder = settings.EncryptFilePathCheck == u"1";
    v.encryptPath = settings.paths.encryptFolder;
    v.autoLogin = settings.AutoLogin;
    v.autoExecute = settings.AutoExecute;
    v.autoTray = settings.AutoTray;

    const QStringList selection = settings.Pattern.split(u';', Qt::SkipEmptyParts);
    v.patterns = patterns;
    for (PatternRow& row : v.patterns) {
        // Set both ways, so ticks that the given rows already carried do not survive.
        row.selected = selection.contains(row.caption);
    }
    v.exclusions = settings.ExcludeTarget.split(kCrlf, Qt::SkipEmptyParts);
    v.excludeProgram = settings.ExlucdeCheckProgram;
    v.excludeSystem = settings.ExlucdeCheckSystem;
    v.excludeInternet = settings.ExlucdeCheckInternet;
    v.excludeRecycle = settings.ExlucdeCheckRecycle;

    v.scheduled = settings.ReservationExec;
    if (v.scheduled) {
        const std::optional<int> day = scheduleIndex(settings.ReservationDate, kDays);
        const std::optional<int> hour = scheduleIndex(settings.ReservationTime, kHours);
        if (day && hour) {
            v.scheduleDay = *day;
            v.scheduleHour = *hour;
        } else {
            // Why: a schedule that cannot be read must not start scans at a time nobody chose.
            v.scheduled = false;
            // Names the part that failed; when both did, the date is reported.
            const QString stored = (day ? settings.ReservationTime : settings.ReservationDate);
            loaded.notices += settingsmsg::ScheduleUnreadable.arg(stored);
        }
    }

    if (settings.ThreadPriority == 0) {
        // Priority 0 is how idle is stored; saving turns the flag back into 0.
        v.idle = true;
    } else if (indexOfPriority(settings.ThreadPriority) >= 0) {
        v.priority = settings.ThreadPriority;
    } else {
        loaded.notices += settingsmsg::PriorityOutOfRange.arg(settings.ThreadPriority);
    }
    return loaded;
}

// Gives the one form in which entries are stored and compared: trimmed, and for a folder passed
// through withSlash.
QString normalisedExclusion(const QString& entry)
{
    const QString trimmed = entry.trimmed();
    return isExtensionRule(trimmed) ? trimmed : withSlash(trimmed);
}

QString exclusionProblem(const QString& entry, bool mustExist)
{
    const QString trimmed = entry.trimmed();
    if (isExtensionRule(trimmed)) {
        // One extension without further dots: "*.tmp" passes, while "*.tar.gz" and "*." are
        // refused.
        static const QRegularExpression kRule(u"^\\*\\.[^\\s/\\\\*?|.]+$"_s);
        return kRule.match(trimmed).hasMatch() ? QString() : settingsmsg::ExclusionBadExtension.arg(trimmed);
    }
    if (!trimmed.startsWith(u'/')) {
        return settingsmsg::ExclusionNotAbsolute.arg(trimmed);
    }
    // Adding requires the folder to exist; saving does not, so a folder deleted since then cannot
    // block the save.
    if (mustExist && !QFileInfo(trimmed).isDir()) {
        return settingsmsg::ExclusionNotFolder.arg(trimmed);
    }
    return {};
}

// Collects the problems in a fixed order instead of stopping at the first one. The values
// themselves are not changed.
QList<SettingsProblem> ValidateSettings(const SettingsValues& values)
{
    using Field = SettingsProblem::Field;
    QList<SettingsProblem> problems;
    if (values.defaultAction != 0 && values.defaultAction != 1) {
        problems.append({Field::DefaultAction, settingsmsg::DefaultActionOutOfRange.arg(values.defaultAction)});
    }
    // A folder that does not exist yet is accepted; a relative path or an existing non-folder is
    // not. An empty path matters only when a separate folder is asked for.
    const QString path = values.encryptPath.trimmed();
    if (path.isEmpty()) {
        if (values.separateFolder) {
            problems.append({Field::EncryptPath, settingsmsg::EncryptPathMissing});
        }
    } else if (!path.startsWith(u'/') || (QFileInfo::exists(path) && !QFileInfo(path).isDir())) {
        problems.append({Field::EncryptPath, settingsmsg::EncryptPathNotFolder.arg(path)});
    }
    for (const QString& entry : values.exclusions) {
        if (const QString problem = exclusionProblem(entry, false); !problem.isEmpty()) {
            problems.append({Field::Exclusion, problem});
        }
    }
    // Day and hour are checked even with the schedule off, because saving writes them in either
    // case.
    if (values.scheduleDay < 0 || values.scheduleDay >= kDays) {
        problems.append({Field::ScheduleDay, settingsmsg::ScheduleDayOutOfRange.arg(values.scheduleDay)});
    }
    if (values.scheduleHour < 0 || values.scheduleHour >= kHours) {
        problems.append({Field::ScheduleTime, settingsmsg::ScheduleTimeOutOfRange.arg(values.scheduleHour)});
    }
    if (!values.idle && indexOfPriority(values.priority) < 0) {
        problems.append({Field::Priority, settingsmsg::PriorityOutOfRange.arg(values.priority)});
    }
    return problems;
}

// Works out an add without touching the list: the caller gets the entries to append, the messages,
// and the text to leave in the field. "*.tmp|docs|*.tmp" adds "*.tmp" once and leaves "docs" in
// the field with a message, as it is not an absolute path.
ExclusionAdd BtnExcludeAdd(const QStringList& current, const QString& field)
{
    ExclusionAdd add;
    if (field.trimmed().isEmpty()) {
        return add;
    }
    // The limit is tested once, before the entries are added, so one add of several entries can
    // take the list past it.
    if (current.size() >= kExclusionLimit) {
        add.remainingField = field;
        add.messages += settingsmsg::ExclusionsFull;
        return add;
    }
    QStringList refused;
    for (const QString& entry : field.split(u'|')) {
        const QString trimmed = entry.trimmed();
        if (trimmed.isEmpty()) {
            continue;
        }
        if (const QString problem = exclusionProblem(trimmed, true); !problem.isEmpty()) {
            refused += trimmed;
            add.messages += problem;
            continue;
        }
        const QString stored = normalisedExclusion(trimmed);
        // A duplicate of the list or of this same field is dropped without a message.
        if (!current.contains(stored) && !add.added.contains(stored)) {
            add.added += stored;
        }
    }
    add.remainingField = refused.join(u'|');
    return add;
}

// Ticks default patterns again and returns one notice for each row it had to change; rows already
// ticked give none.
QStringList enforceDefaultPatterns(QList<PatternRow>& patterns)
{
    QStringList notices;
    for (PatternRow& row : patterns) {
        if (isDefaultPattern(row) && !row.selected) {
            row.selected = true;
            notices += settingsmsg::DefaultPatternKept;
        }
    }
    return notices;
}

void selectAllPatterns(QList<PatternRow>& patterns, bool checked)
{
    for (PatternRow& row : patterns) {
        // Default patterns keep their state, so clearing all cannot untick them.
        if (!isDefaultPattern(row)) {
            row.selected = checked;
        }
    }
}

SettingsSave::SettingsSave(SettingsSaveServices services)
    : m_services(std::move(services))
{}

void SettingsSave::step(const QString& name) const
{
    if (m_observer) {
        m_observer(name);
    }
}

// Runs in fixed stages: validate, fill the document copies, check that the files exist, write
// them, update the memory, then call the services. Each stage relies on the one before it. The
// outcome shows how far it came: refused for invalid values, filesSaved when the target files were
// all written, confirmed when autostart succeeded too. values is changed in one case, when there
// are patterns but none is ticked.
SaveOutcome SettingsSave::LabelBtnSetupSaveClick(SettingsValues& values)
{
    AppSettings& settings = m_services.settings;
    UserPrompt& prompt = m_services.prompt;
    const QString& caption = settings.AppTitle;
    SaveOutcome outcome;

    if (const QList<SettingsProblem> problems = ValidateSettings(values); !problems.isEmpty()) {
        prompt.warning(caption, problems.first().message);
        outcome.refused = true;
        return outcome;
    }
    const bool anyChecked =
        std::any_of(values.patterns.begin(), values.patterns.end(), [](const PatternRow& r) { return r.selected; });
    if (!values.patterns.isEmpty() && !anyChecked) {
        // The save goes on with the first pattern, and the tick is made in the caller's values so
        // that they match what is saved.
        values.patterns.first().selected = true;
        prompt.warning(caption, settingsmsg::NoPatternSelected);
    }

    // The values go into copies of the documents; the settings in memory take a copy only once
    // its file holds it, so memory and disk never disagree.
    SettingsDocument main = settings.main;
    std::optional<SettingsDocument> server = settings.server;
    std::optional<SettingsDocument> comm = settings.comm;
    const bool commHoldsC = settings.CommSettingsLoaded && comm.has_value();
    // Refers to one of the local copies, never to the settings in memory. Its address is compared
    // further down to learn whether the default action reached the disk.
    SettingsDocument& commSource = commHoldsC ? *comm : main;

    main.setValue(keys::AutoExecute, onOff(values.autoExecute));
    main.setValue(keys::AutoTray, onOff(values.autoTray));
    main.setValue(keys::AutoLogin, onOff(values.autoLogin));
    main.setValue(keys::AutoLoginID, settings.profile.userId);
    // With automatic login off, an empty value replaces a password stored earlier.
    main.setValue(keys::AutoLoginPW, values.autoLogin ? settings.profile.loginPassword : QString());

    QString description = u"기본조치 - "_s + (values.defaultAction == 0 ? u"암호화 "_s : u"삭제 "_s);
    const QString defaultAction = QString::number(values.defaultAction);
    commSource.setValue(keys::DefaultAction, defaultAction);

    const QString typedPath = values.encryptPath.trimmed();
    // A blank path keeps the folder now in use.
    const QString encryptFolder = typedPath.isEmpty() ? settings.paths.encryptFolder : withSlash(typedPath);
    description += u"|암호화 파일경로 - "_s + encryptFolder;
    main.setValue(keys::EncryptFilePath, encryptFolder);
    main.setValue(keys::EncryptFilePathCheck, onOff(values.separateFolder));

    description += u"|검사패턴 - "_s;
    QString selection;
    QString patternLines;
    for (const PatternRow& row : values.patterns) {
        if (row.selected) {
            selection += row.caption + u';';
            patternLines += PatternList::patternLine(row);
            description += row.subItem(0) + u',';
        }
    }
    // Takes off the comma after the last pattern; with no patterns it takes the space after the
    // dash.
    description.chop(1);
    main.setValue(keys::Pattern, selection);
    description += u"|컴퓨터 시작할 때 실행하기 - "_s + (values.autoExecute ? u"선택"_s : u"선택안함"_s);
    description += u"|실행시 트레이 아이콘 - "_s + (values.autoTray ? u"선택"_s : u"선택안함"_s);
    outcome.description = description;

    QStringList exclusions;
    for (const QString& entry : values.exclusions) {
        exclusions += normalisedExclusion(entry);
    }
    main.setValue(keys::ExcludeTarget, exclusions.join(u'|'));
    main.setValue(keys::ExlucdeCheckProgram, onOff(values.excludeProgram));
    main.setValue(keys::ExlucdeCheckSystem, onOff(values.excludeSystem));
    main.setValue(keys::ExlucdeCheckInternet, onOff(values.excludeInternet));
    main.setValue(keys::ExlucdeCheckRecycle, onOff(values.excludeRecycle));

    // Number first, caption after it, the form scheduleIndex reads back: hour 15 becomes "15;오후
    // 3:00".
    const QString day = QString::number(values.scheduleDay) + u';' + scheduleDayCaptions().value(values.scheduleDay);
    const QString time = QString::number(values.scheduleHour) + u';' + scheduleTimeCaption(values.scheduleHour);
    main.setValue(keys::ReservationExec, onOff(values.scheduled));
    main.setValue(keys::ReservationDate, day);
    main.setValue(keys::ReservationTime, time);
    const int priority = values.idle ? 0 : values.priority;
    main.setValue(keys::ThreadPriority, QString::number(priority));

    // The files to write, in order. The comm document holds the default action, so it is saved
    // whenever it is loaded; the server document in server-linked mode.
    struct Target
    {
        QString name;
        QString path;
        // Points into the local copies, which outlive the list; the address also serves to
        // identify the document afterwards.
        const SettingsDocument* document;
        int failureNumber;
        bool isMain;
    };

    QList<Target> targets = {{u"main"_s, settings.paths.mainSettingsFile, &main, settingsmsg::kMainSaveFailure, true}};
    // None of the values above go into the server copy, so it is written back with the content it
    // had in memory.
    if (settings.serverLinked && settings.CommSettingsLoaded && server) {
        targets.append(
            {u"server"_s, settings.paths.serverSettingsFile, &*server, settingsmsg::kServerSaveFailure, false});
    }
    if (commHoldsC) {
        targets.append({u"comm"_s, settings.paths.commSettingsFile, &*comm, settingsmsg::kCommSaveFailure, false});
    }
    const auto failureText = [](const Target& t) {
        return msg::numbered(t.isMain ? msg::SaveFailed : msg::ServerSaveFailed, t.failureNumber);
    };

    // Every file must be writable before the first one is replaced: nothing is saved half-way
    // because a drive was taken out.
    for (const Target& target : targets) {
        // The test is for existence, so a settings file that is missing is not created here but
        // ends the save before the first write.
        if (!QFileInfo::exists(target.path)) {
            prompt.warning(msg::TitlePortable, msg::SettingsDriveRemoved);
            prompt.warning(caption, failureText(target));
            return outcome;
        }
    }
    step(u"checked"_s);

    bool allSaved = true;
    QList<const SettingsDocument*> saved;
    for (const Target& target : targets) {
        bool backup = false;
        // Steps after the first rename are named as the backup's: once "main:Renamed" has been
        // reported, the next TempWritten becomes "main.back:TempWritten".
        m_services.writer.setObserver([this, &backup, name = target.name](AtomicWriteStep s) {
            step(name + (backup ? u".back:"_s : u":"_s) + QLatin1StringView(stepName(s)));
            if (s == AtomicWriteStep::Renamed) {
                backup = true;
            }
        });
        const bool ok = m_services.writer.write(target.path, target.document->toText());
        // The observer refers to backup, which ends with this round of the loop, so it must be
        // taken off first.
        m_services.writer.setObserver({});
        if (ok) {
            saved.append(target.document);
        } else {
            prompt.warning(caption, failureText(target));
            allSaved = false;
        }
    }

    // The settings in memory follow what reached the disk.
    if (saved.contains(&main)) {
        settings.main = main;
        settings.AutoExecute = values.autoExecute;
        settings.AutoTray = values.autoTray;
        settings.AutoLogin = values.autoLogin;
        settings.EncryptFilePathCheck = onOff(values.separateFolder);
        settings.paths.encryptFolder = encryptFolder;
        settings.Pattern = selection;
        settings.ExcludeTarget = exclusions.join(kCrlf);
        settings.ExlucdeCheckProgram = values.excludeProgram;
        settings.ExlucdeCheckSystem = values.excludeSystem;
        settings.ExlucdeCheckInternet = values.excludeInternet;
        settings.ExlucdeCheckRecycle = values.excludeRecycle;
        settings.ReservationExec = values.scheduled;
        settings.ReservationDate = day;
        settings.ReservationTime = time;
        settings.ThreadPriority = priority;
        if (m_services.patternsSaved) {
            m_services.patternsSaved(selection, patternLines);
        }
    }
    if (server && saved.contains(&*server)) {
        settings.server = server;
    }
    if (comm && saved.contains(&*comm)) {
        settings.comm = comm;
    }
    // When there is no loaded comm document, commSource is main and this follows the main file.
    if (saved.contains(&commSource)) {
        settings.DefaultAction = defaultAction;
    }
    outcome.filesSaved = allSaved;
    if (!allSaved) {
        return outcome;
    }

    // Must come after the memory update, as the callback is given the settings just changed. An
    // empty reason means success, and so does having no callback.
    const QString reason = m_services.registerAutostart ? m_services.registerAutostart(settings) : QString();
    step(u"autostart"_s);
    outcome.autostartRegistered = reason.isEmpty();
    if (!outcome.autostartRegistered) {
        prompt.warning(caption, settingsmsg::AutostartFailed.arg(reason));
    }
    // Sent even when autostart failed, because the files have been saved by then.
    if (settings.serverLinked && m_services.sendUserLog) {
        m_services.sendUserLog(description);
    }
    if (outcome.autostartRegistered) {
        prompt.warning(caption, settingsmsg::Saved);
        outcome.confirmed = true;
        if (m_services.notifyLogModule) {
            m_services.notifyLogModule();
        }
    }
    return outcome;
}

}  // namespace vlt::client
