#include "vlt/client/results/ResultBook.h"

#include <algorithm>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "vlt/client/foundation/FileHelpers.h"
#include "vlt/client/foundation/InterfaceTemplates.h"
#include "vlt/client/foundation/OnlineGate.h"
#include "vlt/client/foundation/PendingLog.h"
#include "vlt/client/foundation/RequestHeaders.h"
#include "vlt/client/foundation/TemplateMessages.h"
#include "vlt/client/foundation/TextFields.h"
#include "vlt/client/foundation/UserPrompt.h"
#include "vlt/client/protect/FileProtection.h"
#include "vlt/client/results/FileStateWords.h"
#include "vlt/client/results/ResultListDocument.h"
#include "vlt/client/startup/AppSettings.h"
#include "vlt/core/AnsiCodec.h"
#include "vlt/core/TraceLog.h"
#include "vlt/link/LinkState.h"

namespace vlt::client {

using namespace Qt::StringLiterals;

namespace {

constexpr int kReconcileLimit = 300;
constexpr int kToolTipLength = 100;
constexpr int kListChannel = 555;
constexpr int kIndexErrorChannel = 998;

namespace msg {
const QString kKeepMissing = u"보관된 파일이거나 보관할 파일이 존재하지 않습니다."_s;
const QString kFileIdFailed = u"파일고유정보 실패"_s;
const QString kRestoreMissing = u"복원할 파일이 존재하지 않습니다."_s;
const QString kDeleteMissing = u"파일이 존재하지 않습니다.(1)"_s;
const QString kBatchMissing = u"파일이 존재하지 않습니다."_s;
const QString kSelectDelete = u"삭제 할 파일을 선택해 주십시오."_s;
const QString kSelectEncrypt = u"암호화 할 파일을 선택해 주십시오."_s;
const QString kSelectDecrypt = u"복호화 할 파일을 선택해 주십시오."_s;
const QString kAskDelete = u"삭제된 파일은 복구할 수 없습니다. 삭제하시겠습니까?"_s;
const QString kDeleting = u"파일 삭제 중입니다."_s;
const QString kDrmLogin = u"DRM 로그인이 필요합니다."_s;
const QString kBatchFailed = u"하나 이상의 파일을 처리하지 못했습니다.\r\n해당 파일의 처리내용을 확인하십시오."_s;
const QString kNotFound = u"선택된 항목의 파일을 찾을 수 없습니다."_s;
const QString kNoOpenWhenKept = u"현재 조치 상태에서는 '원본파일 보기'를 할 수 없습니다."_s;
const QString kOpenInfo = u"원본파일 보기는 시스템(Windows XP 등)에서 설정된 연결 프로그램을 통해서 실행됩니다.\r\n"
                          u"(연결 프로그램이 없거나 설치되지 않은 경우 기본 프로그램 - 메모장 등 - 으로 열립니다)"_s;
const QString kNoFolder = u"해당 폴더가 없습니다."_s;
const QString kEncryptedNow = u"파일이 암호화되었습니다"_s;
const QString kDecryptedNow = u"파일이 복호화되었습니다"_s;
const QString kMoved = u"파일이 이동되었습니다"_s;
const QString kGone = u"파일이 없습니다"_s;
const QString kDeletePending = u"삭제보류"_s;
const QString kMismatch = u"검색결과 불일치입니다."_s;
const QString kKeptNoView = u"암호화 된 파일은 내용을 볼 수 없습니다."_s;
const QString kIndexError = u"검색결과 조회오류입니다.\r\n이 문제가 지속될경우 재 검색해주시기 바랍니다"_s;
const QString kSymbolicLink = u"바로 가기(심볼릭 링크)로 바뀐 파일은 처리하지 않습니다. 원본 파일을 확인하십시오."_s;
const QString kNotRegular = u"일반 파일이 아니어서 처리하지 않습니다."_s;
}  // namespace msg

// Request fields of the search-log update.
namespace field {
constexpr QStringView kCompanyId = u"COMPANYID";
constexpr QStringView kUserId = u"USERID";
constexpr QStringView kSearchId = u"SEARCHID";
constexpr QStringView kSearchSeqNo = u"SEARCHSEQNO";
constexpr QStringView kResult = u"RESULT";
constexpr QStringView kFileId = u"FILEID";
}  // namespace field

QString withSlash(const QString& folder)
{
    if (folder.isEmpty() || folder.endsWith(u'/')) {
        return folder;
    }
    return folder + u'/';
}

QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash + 1);
}

QString nameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// "yyyy-MM-dd" of the list's 14-digit date.
QString listDate(const QString& date)
{
    return date.left(4) + u'-' + date.mid(4, 2) + u'-' + date.mid(6, 2);
}

QString chartDate(const QString& date)
{
    return date.left(4) + u"년"_s + date.mid(4, 2) + u"월"_s + date.mid(6, 2) + u"일"_s;
}

// Whether the entry itself (not what a link points to) is there.
bool entryExists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

int hitFieldCount(const QString& hitsLine)
{
    QString line = hitsLine;
    if (line.trimmed().isEmpty()) {
        return 0;
    }
    if (line.endsWith(u'\t')) {
        line.chop(1);
    }
    return static_cast<int>(line.count(u'\t')) + 1;
}

}  // namespace

// Marks the book busy for the life of a handler; a handler that finds it busy returns at once.
class ResultBook::BusyGuard
{
public:
    explicit BusyGuard(ResultBook& book)
        : m_book(book)
        , m_entered(!book.m_busy)
    {
        if (m_entered) {
            m_book.m_busy = true;
            if (m_book.m_services.busyChanged) {
                m_book.m_services.busyChanged(true);
            }
        }
    }

    ~BusyGuard()
    {
        if (m_entered) {
            m_book.m_busy = false;
            if (m_book.m_services.busyChanged) {
                m_book.m_services.busyChanged(false);
            }
        }
    }

    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;
    BusyGuard(BusyGuard&&) = delete;
    BusyGuard& operator=(BusyGuard&&) = delete;

    [[nodiscard]] bool entered() const { return m_entered; }

private:
    ResultBook& m_book;
    bool m_entered;
};

QString ResultRow::targetPath() const
{
    return withSlash(folder) + caption;
}

QString ResultRow::cell(int column) const
{
    switch (column) {
    case 0:
        return caption;
    case 1:
        return folder;
    case 2:
        return date;
    case 3:
        return searchCount;
    case 4:
        return action;
    case 5:
        return note;
    default:
        return {};
    }
}

ResultBook::ResultBook(ResultServices services)
    : m_services(std::move(services))
{}

// ---------------------------------------------------------------------------------------------
// Small helpers

QString ResultBook::encryptFolder() const
{
    const QString configured = m_services.protection.config().encryptFolder;
    return withSlash(configured.isEmpty() ? m_services.settings.paths.encryptFolder : configured);
}

QString ResultBook::keptCopyOf(int record) const
{
    const QString name = m_services.list.nodeValue(record, result_field::EncryptFile).trimmed();
    return name.isEmpty() ? QString() : encryptFolder() + name;
}

bool ResultBook::onMissingVolume(const QString& path) const
{
    for (const QString& root : m_services.volumeRoots) {
        const QString prefix = withSlash(root);
        if (!path.startsWith(prefix)) {
            continue;
        }
        const QString top = path.mid(prefix.size()).section(u'/', 0, 0);
        if (top.isEmpty()) {
            return false;
        }
        const QDir volume(prefix + top);
        // A mount point that is gone, or left behind empty, means the volume is not there now.
        return !volume.exists() || volume.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    return false;
}

void ResultBook::respond() const
{
    if (m_services.keepResponsive) {
        m_services.keepResponsive();
    }
}

void ResultBook::clearSelectAll() const
{
    if (m_services.clearSelectAll) {
        m_services.clearSelectAll();
    }
}

void ResultBook::setControlsEnabled(bool enabled) const
{
    if (m_services.setControlsEnabled) {
        m_services.setControlsEnabled(enabled);
    }
}

void ResultBook::warn(const QString& text) const
{
    m_services.prompt.warning(m_services.settings.AppTitle, text);
}

bool ResultBook::confirmPasswordNow() const
{
    if (m_services.settings.EditionCode == Edition::StandAlone || !m_services.confirmPassword) {
        return true;
    }
    return m_services.confirmPassword();
}

bool ResultBook::drmSessionReady()
{
    if (m_services.settings.EnDeKind != u"2") {
        return true;
    }
    QString errMsg;
    if (m_services.protection.EdlIsEncryptedFile(m_services.settings.paths.mainSettingsFile, errMsg) == 1) {
        return true;
    }
    warn(msg::kDrmLogin);
    return false;
}

void ResultBook::updateStore(const QString& path, const link::FileRowUpdate& update)
{
    link::FileRowUpdate rowUpdate = update;
    rowUpdate.fileName = path;  // the store keeps the path as it was found, quotes and all
    const auto changed = m_services.link.updateFileRows(rowUpdate);
    if (!changed) {
        m_services.trace.trace(0, u"search_list update failed: "_s, path);
    }
}

void ResultBook::setRecordValue(int record, QAnyStringView name, const QString& value)
{
    m_services.list.insertNode(record, name);
    m_services.list.setNodeValue(record, name, value);
}

bool ResultBook::report(int record, QChar result, const QString& fileId)
{
    const QString body = m_services.templates.section(request_header::kSendSearchLogUpdate);
    if (body.isEmpty()) {
        return false;
    }
    const ResultListDocument& list = m_services.list;
    QString request = FillPlaceholders(body,
                                       {
                                           {field::kCompanyId, list.nodeValue(record, result_field::CompanyId)},
                                           {field::kUserId, list.nodeValue(record, result_field::UserId)},
                                           {field::kSearchId, list.attribute(u"id"_s)},
                                           {field::kSearchSeqNo, list.nodeValue(record, result_field::SearchSeq)},
                                           {field::kResult, QString(result)},
                                       });
    if (!fileId.isEmpty()) {
        request = FillPlaceholder(request, field::kFileId, fileId);
    }
    // Why: the network sender of the link library does not exist yet, so every update waits in the
    // pending-log file, which the log sender delivers; the action itself is never undone by this.
    if (!m_services.pendingLog.append(request)) {
        m_services.trace.trace(0, u"SendSearchLogUpdate not queued: "_s, m_services.pendingLog.filePath());
    }
    return true;
}

QString ResultBook::refusal(const QString& path) const
{
    const QFileInfo info(path);
    if (info.isSymLink()) {
        // The record has no device and inode to prove that the link leads to the scanned file.
        return msg::kSymbolicLink;
    }
    if (info.exists() && !info.isFile()) {
        return msg::kNotRegular;
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Views

void ResultBook::resetView()
{
    m_view = ViewOutcome{};
    m_view.hits = CategoryHitCounts(std::max(0, m_services.patternCategories), 0);
    m_rows.clear();
}

void ResultBook::finishView()
{
    int sum = 0;
    for (const int hits : std::as_const(m_view.hits)) {
        sum += hits;
    }
    m_view.hitTotal = sum;
    m_view.counters = ActionResultCount(m_services.list);
}

ResultRow ResultBook::rowOf(int record, const QString& date) const
{
    const QString path = m_services.list.nodeValue(record, result_field::FileName);
    ResultRow row;
    row.caption = nameOf(path);
    row.folder = folderOf(path);
    row.date = date;
    row.searchCount = m_services.list.nodeValue(record, result_field::SearchCount);
    row.record = record;
    return row;
}

ResultBook::Observed ResultBook::observe(const QString& path)
{
    if (!entryExists(path)) {
        return onMissingVolume(path) ? Observed::Unknown : Observed::Missing;
    }
    QString errMsg;
    int answer = 0;
    if (m_services.settings.EnDeKind == u"1") {
        answer = m_services.protection.TsyIsEncryptedFile(path, errMsg);
    } else if (m_services.settings.EnDeKind == u"2") {
        answer = m_services.protection.EdlIsEncryptedFile(path, errMsg);
    } else {
        return Observed::Plain;
    }
    if (answer < 0) {
        return Observed::Unknown;
    }
    return answer == 1 ? Observed::Kept : Observed::Plain;
}

ResultBook::Observed ResultBook::observeKept(int record, const QString& path)
{
    // A kept file lives on as its copy in the kept-files folder; the original path is empty then.
    const QString kept = keptCopyOf(record);
    if (!kept.isEmpty() && entryExists(kept)) {
        if (m_services.settings.EnDeKind == u"1" || m_services.settings.EnDeKind == u"2") {
            return observe(kept);
        }
        return Observed::Kept;
    }
    if (entryExists(path)) {
        return observe(path);  // kept in place by the host-information module
    }
    if ((!kept.isEmpty() && onMissingVolume(kept)) || onMissingVolume(path)) {
        return Observed::Unknown;
    }
    return Observed::Missing;
}

void ResultBook::reconcile(ResultRow& row, int total)
{
    ResultListDocument& list = m_services.list;
    const int record = row.record;
    const QString path = list.nodeValue(record, result_field::FileName);
    bool numeric = false;
    const int recorded = list.nodeValue(record, result_field::FileState).trimmed().toInt(&numeric);
    int state = numeric ? recorded : 0;
    QString note;
    const bool checkedOnDisk = total < kReconcileLimit;
    Observed observed = Observed::Unknown;

    if (!checkedOnDisk) {
        if (state == 1) {
            note = msg::kEncryptedNow;
        }
    } else {
        observed = state == 1 ? observeKept(record, path) : observe(path);
        const bool moved = m_services.settings.EncryptFilePathCheck == u"1";
        int next = state;
        if (state == 0 && observed == Observed::Kept) {
            next = 1;
            note = msg::kEncryptedNow;
        } else if ((state == 0 || state == 1) && observed == Observed::Missing) {
            next = 3;
            note = moved ? msg::kMoved : msg::kGone;
        } else if (state == 1 && observed == Observed::Plain) {
            next = 0;
            note = msg::kDecryptedNow;
        }
        if (next != state) {
            const QString code = QString::number(next);
            link::FileRowUpdate update;
            update.fileState = code;
            if (next == 1) {
                update.encryptFile = nameOf(path);
            }
            updateStore(path, update);
            setRecordValue(record, result_field::FileState, code);
            if (next == 1) {
                setRecordValue(record, result_field::EncryptFile, nameOf(path));
            }
            state = next;
        }
    }

    if ((state != 3 && m_services.deletionPendingMode)
        || (state == 3 && checkedOnDisk && observed != Observed::Missing)) {
        note = msg::kDeletePending;
    }
    row.action = fileStateWord(QString::number(state));
    row.note = note;
}

ViewOutcome ResultBook::SetListFromResultLogAndDB()
{
    const BusyGuard guard(*this);
    if (!guard.entered()) {
        return m_view;
    }
    m_filter = ResultFilter::All;
    resetView();
    m_view.labels = ChartLabels{};
    ResultListDocument& list = m_services.list;
    if (list.hasRecords()) {
        const int records = list.recordCount();
        if (m_services.jobGauge) {
            m_services.jobGauge(0, records);
        }
        const int total = list.attribute(u"total"_s).trimmed().toInt();
        const QString date = listDate(list.attribute(u"date"_s));
        for (int i = 0; i < records; ++i) {
            if (list.hasNode(i, result_field::FileState)
                && list.nodeValue(i, result_field::FileState).trimmed() != u"5") {
                ResultRow row = rowOf(i, date);
                reconcile(row, total);
                m_view.types.add(list.nodeValue(i, result_field::FileType));
                m_rows.append(row);
            }
            if (m_services.jobGauge) {
                m_services.jobGauge(i + 1, records);
            }
            respond();
        }
        m_services.trace.trace(kListChannel, u"SLFRAD"_s, u"End List"_s);
        const ResultCounters counters = ActionResultCount(list);
        m_view.labels = ChartLabels{
            chartDate(list.attribute(u"date"_s)), list.attribute(u"total"_s), QString::number(counters.total())};
        const QString listFile = m_services.settings.paths.resultListFile;
        ReadChartFile(listFile + u".chr"_s, m_view.hits, m_services.trace);
        SetNumbersFromResultLog(listFile + u".cnt"_s, counters, m_view.hits, m_services.trace);
    }
    m_services.trace.trace(kListChannel, u"SLFRAD"_s, u"Draw Char"_s);
    finishView();
    return m_view;
}

ViewOutcome ResultBook::buildStateView(ResultFilter filter, int state)
{
    const BusyGuard guard(*this);
    if (!guard.entered()) {
        return m_view;
    }
    m_filter = filter;
    const std::optional<ChartLabels> labels = m_view.labels;
    resetView();
    m_view.labels = labels;
    ResultListDocument& list = m_services.list;
    if (list.hasRecords()) {
        const int records = list.recordCount();
        if (m_services.jobGauge) {
            m_services.jobGauge(0, records);
        }
        const QString code = QString::number(state);
        const QString date = listDate(list.attribute(u"date"_s));
        const QString action = fileStateWord(code);
        const QStringList keys = patternKeys();
        for (int i = 0; i < records; ++i) {
            if (list.nodeValue(i, result_field::FileState).trimmed() == code) {
                ResultRow row = rowOf(i, date);
                row.action = action;
                m_view.types.add(list.nodeValue(i, result_field::FileType));
                addIndexHits(list.nodeValue(i, result_field::FileName), keys);
                m_rows.append(row);
            }
            if (m_services.jobGauge) {
                m_services.jobGauge(i + 1, records);
            }
            respond();
        }
    }
    finishView();
    return m_view;
}

void ResultBook::addIndexHits(const QString& path, const QStringList& keys)
{
    const std::shared_ptr<link::IndexStore> store = m_services.link.store();
    if (!store) {
        return;
    }
    for (const QString& key : keys) {
        const auto found = store->findIndex(path, key);
        if (!found || !found->has_value() || found->value().resultPath.isEmpty()) {
            continue;
        }
        const auto hits = m_services.link.patternHits(found->value().resultPath);
        if (!hits) {
            continue;
        }
        bool numeric = false;
        const int category = key.section(u'-', 0, 0).toInt(&numeric);
        if (numeric && category >= 1 && category <= m_view.hits.size()) {
            m_view.hits[category - 1] += hitFieldCount(ansi::toUnicode(*hits));
        }
    }
}

ViewOutcome ResultBook::SetListFromNormalLog()
{
    return buildStateView(ResultFilter::Normal, 0);
}

ViewOutcome ResultBook::SetListFromEncryptLog()
{
    return buildStateView(ResultFilter::Encrypted, 1);
}

ViewOutcome ResultBook::SetListFromDecryptLog()
{
    return buildStateView(ResultFilter::Decrypted, 2);
}

ViewOutcome ResultBook::SetListFromDeleteLog()
{
    return buildStateView(ResultFilter::Deleted, 3);
}

ViewOutcome ResultBook::selectFilter(ResultFilter filter)
{
    if (m_busy) {
        return m_view;
    }
    clearSelectAll();
    switch (filter) {
    case ResultFilter::All: {
        m_filter = ResultFilter::All;
        ListViewResultColumnClick(0);
        ListViewResultColumnClick(2);
        return m_view;
    }
    case ResultFilter::Normal:
        return SetListFromNormalLog();
    case ResultFilter::Encrypted:
        return SetListFromEncryptLog();
    case ResultFilter::Decrypted:
        return SetListFromDecryptLog();
    case ResultFilter::Deleted:
        return SetListFromDeleteLog();
    }
    return m_view;
}

// ---------------------------------------------------------------------------------------------
// Actions on one row

bool ResultBook::encryptRow(ResultRow& row, ActionOrigin origin)
{
    Q_UNUSED(origin);
    row.note.clear();
    ResultListDocument& list = m_services.list;
    if (!list.hasRecords()) {
        return true;
    }
    const QString seed = list.attribute(u"id"_s);
    const QString target = row.targetPath();
    if (const QString refused = refusal(target); !refused.isEmpty()) {
        row.note = refused;
        return false;
    }
    if (!QFileInfo::exists(target)) {
        row.note = msg::kKeepMissing;
        return false;
    }
    QString destination = encryptFolder() + row.caption;
    if (entryExists(destination)) {
        destination = MakeNumberedName(destination);
    }
    // The identity is asked before the source goes away with the keeping.
    QString fileId;
    const bool identified = m_services.protection.TsyGetFileID(target, fileId) >= 0;

    QString errMsg;
    if (!m_services.protection.FileEncryptExecute(target, destination, seed, true, errMsg)) {
        row.note = errMsg;
        return false;
    }
    if (!identified) {
        row.note = msg::kFileIdFailed;
    }
    const QString path = list.nodeValue(row.record, result_field::FileName);
    link::FileRowUpdate update;
    update.fileState = u"1"_s;
    update.encryptFile = nameOf(destination);
    updateStore(path.isEmpty() ? target : path, update);
    setRecordValue(row.record, result_field::FileState, u"1"_s);
    setRecordValue(row.record, result_field::EncryptFile, nameOf(destination));
    row.action = action_text::kKept.toString();
    if (m_services.gate.allows() && identified && !report(row.record, u'1', fileId)) {
        row.note = EmptySearchLogUpdateTemplateMessage();
        return false;
    }
    return true;
}

bool ResultBook::decryptRow(ResultRow& row)
{
    row.note.clear();
    ResultListDocument& list = m_services.list;
    if (!list.hasRecords()) {
        return true;
    }
    const QString seed = list.attribute(u"id"_s);
    const QString source = keptCopyOf(row.record);
    if (source.isEmpty() || !QFileInfo(source).isFile() || QFileInfo(source).isSymLink()) {
        row.note = msg::kRestoreMissing + u'(' + (source.isEmpty() ? encryptFolder() : source) + u')';
        return false;
    }
    const QString recordedPath = list.nodeValue(row.record, result_field::FileName);
    QString original = list.nodeValue(row.record, result_field::SearchPath).trimmed();
    if (original.isEmpty()) {
        original = recordedPath;
    }
    QString destination = original;
    if (entryExists(destination)) {
        destination = MakeNumberedName(destination);
    }
    // The adapter gives the restored file the kept copy's modification time and mode.
    QString errMsg;
    if (!m_services.protection.FileDecryptExecute(source, destination, seed, errMsg)) {
        row.note = errMsg;
        if (m_services.gate.allows() && !report(row.record, u'5', QString())) {
            row.note = EmptySearchLogUpdateTemplateMessage();
        }
        return false;
    }
    link::FileRowUpdate update;
    update.fileState = u"2"_s;
    update.encryptFile = QString();
    if (destination != original) {
        setRecordValue(row.record, result_field::SearchPath, destination);
        update.searchPath = destination;
        row.note = u"같은 이름의 파일이 있어 '%1'(으)로 복원했습니다."_s.arg(nameOf(destination));
    }
    setRecordValue(row.record, result_field::FileState, u"2"_s);
    setRecordValue(row.record, result_field::EncryptFile, QString());
    updateStore(recordedPath, update);
    row.action = action_text::kRestored.toString();
    if (m_services.gate.allows() && !report(row.record, u'2', QString())) {
        row.note = EmptySearchLogUpdateTemplateMessage();
        return false;
    }
    return true;
}

bool ResultBook::deleteRow(ResultRow& row, ActionOrigin origin, const std::function<void(int)>& gauge)
{
    Q_UNUSED(origin);
    row.note.clear();
    ResultListDocument& list = m_services.list;
    // A kept file exists only as its copy in the kept-files folder: that is what gets wiped.
    const bool kept = row.action == action_text::kKept;
    const QString target = kept ? keptCopyOf(row.record) : row.targetPath();
    if (target.isEmpty()) {
        row.note = msg::kDeleteMissing;
        return false;
    }
    if (const QString refused = refusal(target); !refused.isEmpty()) {
        row.note = refused;
        return false;
    }
    QString fileId;
    if (m_services.settings.EnDeKind == u"1" && m_services.protection.TsyGetFileID(target, fileId) < 0) {
        fileId.clear();
    }
    const SecureDeleteOutcome outcome = secureDelete(target, gauge);
    if (!outcome.ok) {
        row.note = outcome.note;
        return false;
    }
    removeResultFile(list.nodeValue(row.record, result_field::ResultFile));

    row.action = action_text::kDeleted.toString();
    const QString path = list.nodeValue(row.record, result_field::FileName);
    link::FileRowUpdate update;
    update.fileState = u"3"_s;
    update.resultCode = u"3"_s;
    updateStore(path.isEmpty() ? row.targetPath() : path, update);
    setRecordValue(row.record, result_field::Result, u"3"_s);
    setRecordValue(row.record, result_field::FileState, u"3"_s);
    if (m_services.gate.allows() && !report(row.record, u'3', fileId)) {
        row.note = EmptySearchLogUpdateTemplateMessage();
    }
    return true;
}

void ResultBook::removeResultFile(const QString& resultFile) const
{
    if (resultFile.trimmed().isEmpty()) {
        return;
    }
    const QFileInfo info(resultFile);
    if (!info.isFile() || info.isSymLink()) {
        return;
    }
    // Only a file of this program's own output folder is ever removed here.
    const QString root = QFileInfo(m_services.settings.paths.workRoot).canonicalFilePath();
    const QString canonical = info.canonicalFilePath();
    if (root.isEmpty() || !canonical.startsWith(withSlash(root))) {
        m_services.trace.trace(0, u"Result file outside the work folder kept: "_s, resultFile);
        return;
    }
    if (!QFile::remove(canonical)) {
        m_services.trace.trace(0, u"Result file not removed: "_s, resultFile);
    }
}

bool ResultBook::EncryptSearchFile(int row)
{
    const BusyGuard guard(*this);
    return guard.entered() && encryptAt(row);
}

bool ResultBook::DecryptSearchFile(int row)
{
    const BusyGuard guard(*this);
    return guard.entered() && decryptAt(row);
}

bool ResultBook::DeleteSearchFile(int row, const std::function<void(int)>& gauge)
{
    const BusyGuard guard(*this);
    return guard.entered() && row >= 0 && row < m_rows.size()
           && deleteRow(m_rows[row], ActionOrigin::ResultPage, gauge);
}

bool ResultBook::encryptAt(int row)
{
    if (row < 0 || row >= m_rows.size()) {
        return false;
    }
    if (!encryptRow(m_rows[row], ActionOrigin::ResultPage)) {
        return false;
    }
    if (m_filter == ResultFilter::Normal) {
        m_rows.removeAt(row);
    }
    return true;
}

bool ResultBook::decryptAt(int row)
{
    if (row < 0 || row >= m_rows.size()) {
        return false;
    }
    if (!decryptRow(m_rows[row])) {
        return false;
    }
    if (m_filter == ResultFilter::Encrypted) {
        m_rows.removeAt(row);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Batches

void ResultBook::finishBatch(bool anyFailure)
{
    setControlsEnabled(true);
    if (m_rows.isEmpty()) {
        clearSelectAll();
    }
    if (anyFailure) {
        warn(msg::kBatchFailed);
    }
}

void ResultBook::deleteAll()
{
    const auto first = std::find_if(m_rows.cbegin(), m_rows.cend(), [](const ResultRow& row) {
        return row.checked && row.action != action_text::kDeleted;
    });
    if (first == m_rows.cend()) {
        warn(msg::kSelectDelete);
        return;
    }
    if (!m_services.prompt.question(m_services.settings.AppTitle, msg::kAskDelete)) {
        return;
    }
    if (m_services.beforeBatchDelete) {
        m_services.beforeBatchDelete();
    }
    clearSelectAll();
    setControlsEnabled(false);
    const int count = static_cast<int>(m_rows.size());
    const int maximum = 100 * count;
    if (m_services.panel.show) {
        m_services.panel.show(msg::kDeleting, maximum);
    }
    bool anyFailure = false;
    int progress = 0;
    for (int i = count - 1; i >= 0; --i) {
        if (m_rows[i].checked && m_rows[i].action != action_text::kDeleted
            && !deleteRow(m_rows[i], ActionOrigin::ResultPage)) {
            anyFailure = true;
        }
        progress += maximum / count;
        if (m_services.panel.advance) {
            m_services.panel.advance(progress);
        }
        respond();
    }
    if (m_services.panel.advance) {
        m_services.panel.advance(maximum);
    }
    if (m_services.panel.hide) {
        m_services.panel.hide();
    }
    finishBatch(anyFailure);
}

void ResultBook::DeleteSearchFileAll()
{
    const BusyGuard guard(*this);
    if (guard.entered()) {
        deleteAll();
    }
}

void ResultBook::encryptAll()
{
    bool anyChecked = false;
    bool remaining = false;
    for (ResultRow& row : m_rows) {
        if (!row.checked) {
            continue;
        }
        anyChecked = true;
        if (row.action == action_text::kDeleted || row.action == action_text::kKept) {
            row.checked = false;
            clearSelectAll();
        } else {
            remaining = true;
        }
    }
    if (!anyChecked) {
        warn(msg::kSelectEncrypt);
        return;
    }
    if (!remaining || !drmSessionReady()) {
        return;
    }
    setControlsEnabled(false);
    bool anyFailure = false;
    for (int i = static_cast<int>(m_rows.size()) - 1; i >= 0; --i) {
        if (i >= m_rows.size() || !m_rows[i].checked) {
            continue;
        }
        if (!entryExists(m_rows[i].targetPath())) {
            m_rows[i].note = msg::kBatchMissing;
        } else if (!encryptAt(i)) {
            anyFailure = true;
        }
        respond();
    }
    finishBatch(anyFailure);
}

void ResultBook::LabelBtnEncryptAllClick()
{
    const BusyGuard guard(*this);
    if (guard.entered()) {
        encryptAll();
    }
}

void ResultBook::LabelBtnDecryptAllClick()
{
    const BusyGuard guard(*this);
    if (!guard.entered()) {
        return;
    }
    bool remaining = false;
    for (ResultRow& row : m_rows) {
        if (!row.checked) {
            continue;
        }
        if (row.action == action_text::kDeleted || row.action == action_text::kUntreated
            || row.action == action_text::kRestored) {
            row.checked = false;
            clearSelectAll();
        } else {
            remaining = true;
        }
    }
    if (!remaining) {
        warn(msg::kSelectDecrypt);
        return;
    }
    if (!confirmPasswordNow() || !drmSessionReady()) {
        return;
    }
    setControlsEnabled(false);
    bool anyFailure = false;
    for (int i = static_cast<int>(m_rows.size()) - 1; i >= 0; --i) {
        if (i < m_rows.size() && m_rows[i].checked && !decryptAt(i)) {
            anyFailure = true;
        }
        respond();
    }
    finishBatch(anyFailure);
}

void ResultBook::LabelBtnDeleteAllClick()
{
    const BusyGuard guard(*this);
    if (!guard.entered()) {
        return;
    }
    for (ResultRow& row : m_rows) {
        if (row.checked && row.action == action_text::kDeleted) {
            row.checked = false;
            clearSelectAll();
        }
    }
    deleteAll();
}

void ResultBook::applyDefaultAction()
{
    const BusyGuard guard(*this);
    if (!guard.entered()) {
        return;
    }
    for (ResultRow& row : m_rows) {
        row.checked = true;
    }
    if (m_services.settings.DefaultAction == u"1") {
        for (ResultRow& row : m_rows) {
            row.checked = row.action != action_text::kDeleted;
        }
        deleteAll();
    } else {
        encryptAll();
    }
}

// ---------------------------------------------------------------------------------------------
// Context menu

void ResultBook::N1OrgFileOpenClick(int row)
{
    const BusyGuard guard(*this);
    if (!guard.entered() || row < 0 || row >= m_rows.size()) {
        return;
    }
    const ResultRow& selected = m_rows[row];
    const QString target = selected.targetPath();
    if (!QFileInfo::exists(target)) {
        warn(msg::kNotFound);
        return;
    }
    if (selected.action == action_text::kKept) {
        warn(msg::kNoOpenWhenKept);
        return;
    }
    warn(msg::kOpenInfo);
    if (m_services.openWithShell) {
        (void)m_services.openWithShell(target);
    }
}

void ResultBook::N2FileEncryptClick(int row)
{
    const BusyGuard guard(*this);
    if (!guard.entered() || row < 0 || row >= m_rows.size()) {
        return;
    }
    if (!QFileInfo::exists(m_rows[row].targetPath())) {
        warn(msg::kNotFound);
        return;
    }
    (void)encryptAt(row);
}

void ResultBook::N3FileDecryptClick(int row)
{
    const BusyGuard guard(*this);
    if (!guard.entered() || row < 0 || row >= m_rows.size()) {
        return;
    }
    if (!drmSessionReady() || !confirmPasswordNow()) {
        return;
    }
    (void)decryptAt(row);
}

void ResultBook::N4FileDeleteClick(int row)
{
    const BusyGuard guard(*this);
    if (!guard.entered() || row < 0 || row >= m_rows.size()) {
        return;
    }
    const ResultRow& selected = m_rows[row];
    const QString target = selected.action == action_text::kKept ? keptCopyOf(selected.record) : selected.targetPath();
    if (target.isEmpty() || !entryExists(target)) {
        warn(msg::kNotFound);
        return;
    }
    for (ResultRow& each : m_rows) {
        each.checked = false;
    }
    m_rows[row].checked = true;
    deleteAll();
}

void ResultBook::N6FolderOpenClick(int row)
{
    const BusyGuard guard(*this);
    if (!guard.entered() || row < 0 || row >= m_rows.size()) {
        return;
    }
    openFolder(m_rows[row].folder);
}

void ResultBook::openFolder(const QString& folder) const
{
    QString path = folder;
    if (path.size() > 1 && path.endsWith(u'/')) {
        path.chop(1);
    }
    if (path.isEmpty() || !QFileInfo(path).isDir() || !m_services.openWithShell || !m_services.openWithShell(path)) {
        warn(msg::kNoFolder);
    }
}

MenuState ResultBook::PopMenuListPopup(int row) const
{
    MenuState state;
    if (row >= 0 && row < m_rows.size()) {
        state = MenuState{true, true, true, true, true, true, true, true};
        const QString& action = m_rows[row].action;
        if (action == action_text::kKept) {
            state.open = false;
            state.encrypt = false;
            state.upload = false;
        } else if (action == action_text::kDeleted) {
            state.open = state.encrypt = state.decrypt = state.remove = state.upload = state.folder = false;
        } else {
            state.decrypt = false;
        }
    }
    const QString& kind = m_services.settings.EnDeKind;
    state.decryptVisible = kind != u"1" && kind != u"2";
    state.encryptVisible = kind != u"2";
    return state;
}

ButtonState ResultBook::buttons() const
{
    ButtonState state;
    const bool plain = m_services.settings.EnDeKind == u"0";
    switch (m_filter) {
    case ResultFilter::All:
        state = ButtonState{true, true, true, true, true, true};
        state.decryptAllVisible = plain && m_services.settings.EditionCode != Edition::StandAlone;
        state.encryptAllVisible = m_services.settings.EnDeKind != u"2";
        break;
    case ResultFilter::Normal:
        state = ButtonState{false, true, true, plain, m_services.settings.EnDeKind != u"2", true};
        break;
    case ResultFilter::Encrypted:
        state = ButtonState{true, false, true, plain, plain, false};
        break;
    case ResultFilter::Decrypted:
        state = ButtonState{false, true, true, plain, plain, false};
        break;
    case ResultFilter::Deleted:
        state = ButtonState{false, false, false, plain, plain, false};
        break;
    }
    if (m_rows.isEmpty()) {
        state.decryptAll = state.encryptAll = state.deleteAll = state.menuEnabled = false;
    }
    return state;
}

void ResultBook::setAllChecked(bool checked)
{
    for (ResultRow& row : m_rows) {
        row.checked = checked;
        respond();
    }
    if (m_rows.isEmpty()) {
        clearSelectAll();
    }
}

bool ResultBook::allChecked() const
{
    return !m_rows.isEmpty()
           && std::all_of(m_rows.cbegin(), m_rows.cend(), [](const ResultRow& row) { return row.checked; });
}

// ---------------------------------------------------------------------------------------------
// Sorting and tool-tips

void ResultBook::ListViewResultColumnClick(int column)
{
    m_sortAscending = !m_sortAscending;
    m_sortColumn = column;
    const bool ascending = m_sortAscending;
    std::stable_sort(m_rows.begin(), m_rows.end(), [column, ascending](const ResultRow& a, const ResultRow& b) {
        const int order = ListViewResultCompare(a, b, column);
        return ascending ? order < 0 : order > 0;
    });
}

int ResultBook::ListViewResultCompare(const ResultRow& a, const ResultRow& b, int column)
{
    const QString left = a.cell(column);
    const QString right = b.cell(column);
    if (column == 3 && !left.isEmpty() && !right.isEmpty()) {
        const qint64 x = left.trimmed().toLongLong();
        const qint64 y = right.trimmed().toLongLong();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    return QString::compare(left, right, Qt::CaseInsensitive);
}

QString ResultBook::toolTipText(const QString& cell)
{
    if (cell.size() > kToolTipLength) {
        return cell.left(kToolTipLength) + u"..."_s;
    }
    return cell;
}

// ---------------------------------------------------------------------------------------------
// Pattern hits and the detail panel

QStringList ResultBook::patternKeys() const
{
    QStringList keys;
    const QStringList parts = m_services.list.attribute(u"pattern"_s).split(u';');
    for (const QString& part : parts) {
        const QString key = part.trimmed();
        if (!key.isEmpty()) {
            keys.append(key);
        }
    }
    return keys;
}

QString ResultBook::patternName(const QString& patternKey) const
{
    const QStringList lines = m_services.selectedPatterns.split(u'\n');
    for (const QString& raw : lines) {
        QString line = raw;
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
        if (GetField(line, 1, u";"_s) + u'-' + GetField(line, 2, u";"_s) == patternKey) {
            return GetField(line, 4, u";"_s);
        }
    }
    return {};
}

QList<KeyHits> ResultBook::collectHits(const QString& path, bool stopOnError, bool& failed)
{
    failed = false;
    QList<KeyHits> collected;
    const qint64 fileSize = QFileInfo::exists(path) ? GetFileSizeOf(path) : 1;
    const QStringList keys = patternKeys();
    for (const QString& key : keys) {
        m_services.trace.trace(0, u"IndexSearch sPID = : "_s, key);
        const auto lookup = m_services.link.searchIndex(path, key, QString(link::kAnyFileDate), fileSize);
        const int verdict = lookup ? static_cast<int>(lookup->verdict) : 0;
        if (verdict != static_cast<int>(link::IndexVerdict::Existing)) {
            m_services.trace.trace(kIndexErrorChannel,
                                   u"SetListFromResultRog: VLT_IndexSearch="_s + QString::number(verdict) + u", Date="_s
                                       + link::kAnyFileDate + u",size="_s + QString::number(fileSize),
                                   path);
            failed = true;
            if (stopOnError) {
                break;
            }
            continue;
        }
        if (!lookup->record || lookup->record->hitCount <= 0) {
            continue;
        }
        KeyHits entry;
        entry.key = key;
        entry.name = patternName(key);
        entry.hitCount = lookup->record->hitCount;
        if (!lookup->record->resultPath.isEmpty()) {
            const auto hits = m_services.link.patternHits(lookup->record->resultPath);
            if (hits) {
                entry.text = ansi::toUnicode(*hits);
            }
        }
        collected.append(entry);
    }
    return collected;
}

QList<PatternHit> splitHits(const QList<KeyHits>& collected)
{
    QList<PatternHit> hits;
    for (const KeyHits& entry : collected) {
        QString text = entry.text;
        text.replace(u'\t', u'\n');
        const QStringList parts = text.split(u'\n');
        for (const QString& part : parts) {
            QString hit = part;
            if (hit.endsWith(u'\r')) {
                hit.chop(1);
            }
            if (!hit.trimmed().isEmpty()) {
                hits.append(PatternHit{entry.name, hit});
            }
        }
    }
    return hits;
}

DetailHits ResultBook::ListViewResultDblClick(int row)
{
    DetailHits detail;
    const BusyGuard guard(*this);
    if (!guard.entered() || row < 0 || row >= m_rows.size()) {
        return detail;
    }
    if (!m_services.list.hasRecords()) {
        detail.message = msg::kMismatch;
        return detail;
    }
    if (m_rows[row].action == action_text::kKept) {
        detail.message = msg::kKeptNoView;
        return detail;
    }
    const QString path = m_services.list.nodeValue(m_rows[row].record, result_field::FileName);
    bool failed = false;
    const QList<KeyHits> collected = collectHits(path, false, failed);
    if (failed) {
        detail.message = msg::kIndexError;
    }
    QStringList memo;
    for (const KeyHits& entry : collected) {
        QString text = entry.text;
        text.replace(u'\t', u'\n');
        memo.append(text);
        m_services.trace.trace(0, u"sListPname Add : "_s, entry.name);
    }
    detail.memo = memo.join(u'\n');
    detail.hits = splitHits(collected);
    detail.show = true;
    m_services.trace.trace(0, u"MemoWord.Text = : "_s, detail.memo);
    return detail;
}

}  // namespace vlt::client
