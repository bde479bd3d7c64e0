#pragma once

#include <functional>
#include <optional>

#include <QAnyStringView>
#include <QList>
#include <QString>
#include <QStringList>

#include "vlt/client/results/ResultCounters.h"

namespace vlt {
class TraceLog;
}

namespace vlt::engine {
class SearchEngine;
}

namespace vlt::link {
class LinkState;
struct FileRowUpdate;
}  // namespace vlt::link

namespace vlt::client {

struct AppSettings;
class FileProtection;
class InterfaceTemplates;
class OnlineGate;
class PendingLog;
class ResultListDocument;
class UserPrompt;

// Action texts of a result row.
namespace action_text {
inline constexpr QStringView kUntreated = u"미처리";
inline constexpr QStringView kKept = u"암호화";
inline constexpr QStringView kRestored = u"복호화";
inline constexpr QStringView kDeleted = u"삭제";
}  // namespace action_text

// One row of the result page: a detected file of the latest scan.
struct ResultRow
{
    QString caption;      // file name
    QString folder;       // folder of the file, ending in "/"
    QString date;         // scan date "yyyy-MM-dd"
    QString searchCount;  // hit count as the record has it
    QString action;       // "미처리", "암호화", "복호화" or "삭제"
    QString note;         // processing note
    int record = -1;      // position of the record in the result list
    bool checked = false;

    // folder + caption.
    [[nodiscard]] QString targetPath() const;
    // The text of column 0 (caption) to 5 (note); empty for any other column.
    [[nodiscard]] QString cell(int column) const;
};

// The views of the result page.
enum class ResultFilter
{
    All,
    Normal,     // untreated only
    Encrypted,  // kept only
    Decrypted,  // restored only
    Deleted,    // deleted only
};

// The progress panel shown over the list while a batch runs.
struct BatchPanel
{
    std::function<void(const QString& text, int maximum)> show{};
    std::function<void(int value)> advance{};
    std::function<void()> hide{};
};

// What the result logic works with. The references must outlive the book.
struct ResultServices
{
    AppSettings& settings;
    ResultListDocument& list;
    link::LinkState& link;
    FileProtection& protection;
    const InterfaceTemplates& templates;
    const PendingLog& pendingLog;
    const OnlineGate& gate;
    UserPrompt& prompt;
    TraceLog& trace;
    engine::SearchEngine* engine = nullptr;  // renders a file's text for the content view
    QString privateFolder{};                 // owner-only work folder, ending in "/"
    QString selectedPatterns{};              // selected-pattern lines: id;sub-id;expression;name;...
    int patternCategories = 0;               // length of the category hit counts
    bool deletionPendingMode = false;        // the session's processing mode is "deletion pending"
    // Folders under which each first-level folder is a removable volume's mount point.
    QStringList volumeRoots = {QStringLiteral("/media"), QStringLiteral("/mnt"), QStringLiteral("/run/media")};

    // Window hooks; each may stay empty.
    std::function<void()> keepResponsive{};                    // process pending window events
    std::function<void(bool busy)> busyChanged{};              // show or hide "처리 중.. "
    std::function<void(int value, int maximum)> jobGauge{};    // the small gauge of the indicator
    std::function<void(bool enabled)> setControlsEnabled{};    // list and result buttons during a batch
    std::function<void()> clearSelectAll{};                    // clear the "모든 항목 선택" box
    std::function<void()> beforeBatchDelete{};                 // close the scan alert, hide the text search
    std::function<bool()> confirmPassword{};                   // the password dialog; true when confirmed
    std::function<bool(const QString& path)> openWithShell{};  // open a file or folder; false on failure
    BatchPanel panel{};
};

// Labels of the statistics chart.
struct ChartLabels
{
    QString date;   // "2026년12월16일"
    QString total;  // the list's `total`
    QString test;   // the sum of the state counters shown

    bool operator==(const ChartLabels&) const = default;
};

// What a view build leaves for the window.
struct ViewOutcome
{
    FileTypeCounts types;
    CategoryHitCounts hits;
    std::optional<ChartLabels> labels;  // set by the full view only
    int hitTotal = 0;                   // sum of `hits`, drawn by the chart
    ResultCounters counters;            // recounted from the result list
};

// Enabled items of the result list's context menu, and the two that may be hidden.
struct MenuState
{
    bool open = false;     // "원본파일 보기"
    bool encrypt = false;  // "보관(암호화)"
    bool decrypt = false;  // "복원(복호화)"
    bool remove = false;   // "삭제(완전삭제)"
    bool upload = false;   // "파일전송" (always hidden)
    bool folder = false;   // "원본폴더 열기"
    bool encryptVisible = true;
    bool decryptVisible = true;

    bool operator==(const MenuState&) const = default;
};

// The batch buttons of the result page.
struct ButtonState
{
    bool decryptAll = false;
    bool encryptAll = false;
    bool deleteAll = false;
    bool decryptAllVisible = true;
    bool encryptAllVisible = true;
    bool menuEnabled = false;  // whether the context menu may open at all in this view

    bool operator==(const ButtonState&) const = default;
};

// A pattern hit for the detail panels.
struct PatternHit
{
    QString name;  // the pattern's name
    QString hit;   // one hit text

    bool operator==(const PatternHit&) const = default;
};

// What the index holds for one pattern key of a file.
struct KeyHits
{
    QString key;          // "id-subid"
    QString name;         // the pattern's name from the selected-pattern list
    qint64 hitCount = 0;  // detections recorded
    QString text;         // the hit texts, separated by tabs
};

// One PatternHit per non-blank hit of `collected` (tabs and line breaks separate hits).
[[nodiscard]] QList<PatternHit> splitHits(const QList<KeyHits>& collected);

// What the detail panel shows for a row: the hits, or a message box.
struct DetailHits
{
    QString message;         // a box to show instead (empty when none)
    QString memo;            // every hit text, one per line
    QList<PatternHit> hits;  // one per non-blank hit
    bool show = false;       // show the word panel
};

// How a keep or delete runs: from the result page, or from the wide view, where no filter applies
// and a failed report leaves no trace line.
enum class ActionOrigin
{
    ResultPage,
    WideView,
};

// The rows of the result page and everything that can be done with them: the views, the
// reconciliation with the files on disk, keeping, restoring and deleting, sorting and the detail
// panel. Lives on the window's thread. A handler called while another one runs returns at once.
class ResultBook
{
public:
    explicit ResultBook(ResultServices services);

    [[nodiscard]] QList<ResultRow>& rows() { return m_rows; }

    [[nodiscard]] const QList<ResultRow>& rows() const { return m_rows; }

    [[nodiscard]] ResultFilter filter() const { return m_filter; }

    [[nodiscard]] bool busy() const { return m_busy; }

    [[nodiscard]] const ResultServices& services() const { return m_services; }

    // The services, for the window to fill its hooks in once it exists.
    [[nodiscard]] ResultServices& services() { return m_services; }

    // The last view's counts.
    [[nodiscard]] const ViewOutcome& lastView() const { return m_view; }

    // The full view: every record but state 5, reconciled with the disk when the scan examined
    // fewer than 300 files, the chart file read and the counter file written.
    ViewOutcome SetListFromResultLogAndDB();
    // The per-state views; nothing is checked on disk.
    ViewOutcome SetListFromNormalLog();
    ViewOutcome SetListFromEncryptLog();
    ViewOutcome SetListFromDecryptLog();
    ViewOutcome SetListFromDeleteLog();
    // The filter radio buttons: builds the view (All re-sorts the current rows only).
    ViewOutcome selectFilter(ResultFilter filter);

    // Actions on one row of the page, by its index in rows(). A row may leave the page after a
    // successful action when the filter hides its new state.
    bool EncryptSearchFile(int row);
    bool DecryptSearchFile(int row);
    bool DeleteSearchFile(int row, const std::function<void(int)>& gauge = {});

    // The same actions on a row that is not (or not only) on the page, e.g. the wide view's copy.
    bool encryptRow(ResultRow& row, ActionOrigin origin);
    bool decryptRow(ResultRow& row);
    bool deleteRow(ResultRow& row, ActionOrigin origin, const std::function<void(int)>& gauge = {});

    // Batches over the checked rows.
    void DeleteSearchFileAll();
    void LabelBtnEncryptAllClick();
    void LabelBtnDecryptAllClick();
    void LabelBtnDeleteAllClick();
    // Checks every row and keeps (DefaultAction "0") or deletes ("1") them all.
    void applyDefaultAction();

    // Context-menu commands on the row `row` (−1: none selected).
    void N1OrgFileOpenClick(int row);
    void N2FileEncryptClick(int row);
    void N3FileDecryptClick(int row);
    void N4FileDeleteClick(int row);
    void N6FolderOpenClick(int row);
    [[nodiscard]] MenuState PopMenuListPopup(int row) const;
    // The batch buttons for the current view with rows shown.
    [[nodiscard]] ButtonState buttons() const;

    // The select-all box.
    void setAllChecked(bool checked);
    [[nodiscard]] bool allChecked() const;

    // A column click: flips the direction, remembers the column and sorts.
    void ListViewResultColumnClick(int column);

    [[nodiscard]] int sortColumn() const { return m_sortColumn; }

    [[nodiscard]] bool sortAscending() const { return m_sortAscending; }

    // Negative, 0 or positive as `a` sorts before, with or after `b` on `column` (ascending).
    [[nodiscard]] static int ListViewResultCompare(const ResultRow& a, const ResultRow& b, int column);
    // A cell's tool-tip: the text, cut to 100 characters + "..." from 101 characters on.
    [[nodiscard]] static QString toolTipText(const QString& cell);

    // The detail panel of a row (double click).
    DetailHits ListViewResultDblClick(int row);

    // The hits of every pattern key of the list with detections in the file at `path` (the path as
    // the record has it); `failed` is set when an index look-up failed (the look-ups stop there when
    // `stopOnError`).
    QList<KeyHits> collectHits(const QString& path, bool stopOnError, bool& failed);

    // With the encryption module, whether its session is open (the main settings file reads as
    // encrypted); says "DRM 로그인이 필요합니다." when not. True for the other back-ends.
    bool drmReady() { return drmSessionReady(); }

    // Opens `folder` with the shell, or says "해당 폴더가 없습니다.".
    void openFolder(const QString& folder) const;

    // The kept copy of the record: the kept-files folder + ENCRYPT_FILE; empty when none is named.
    [[nodiscard]] QString keptCopyOf(int record) const;
    // The kept-files folder, ending in "/".
    [[nodiscard]] QString encryptFolder() const;
    // Why `path` is not acted on (a symbolic link, not a regular file); empty when it may be.
    [[nodiscard]] QString refusal(const QString& path) const;

    // The name of `patternKey` ("id-subid") in the selected-pattern list; empty when unknown.
    [[nodiscard]] QString patternName(const QString& patternKey) const;

    // The pattern keys of the list's `pattern` attribute.
    [[nodiscard]] QStringList patternKeys() const;

private:
    class BusyGuard;
    enum class Observed
    {
        Unknown,
        Plain,    // there and not encrypted
        Kept,     // there and encrypted
        Missing,  // gone
    };

    ViewOutcome buildStateView(ResultFilter filter, int state);
    void resetView();
    void finishView();
    [[nodiscard]] ResultRow rowOf(int record, const QString& date) const;
    void reconcile(ResultRow& row, int total);
    Observed observe(const QString& path);
    Observed observeKept(int record, const QString& path);
    [[nodiscard]] bool onMissingVolume(const QString& path) const;
    void addIndexHits(const QString& path, const QStringList& keys);

    bool encryptAt(int row);
    bool decryptAt(int row);
    void encryptAll();
    void deleteAll();
    void finishBatch(bool anyFailure);
    void removeResultFile(const QString& resultFile) const;

    [[nodiscard]] bool confirmPasswordNow() const;
    bool drmSessionReady();
    // Queues the search-log update of `record`; false when the request has no template.
    bool report(int record, QChar result, const QString& fileId);
    void updateStore(const QString& path, const link::FileRowUpdate& update);
    void setRecordValue(int record, QAnyStringView name, const QString& value);

    void respond() const;
    void clearSelectAll() const;
    void setControlsEnabled(bool enabled) const;
    void warn(const QString& text) const;

    ResultServices m_services;
    QList<ResultRow> m_rows;
    ResultFilter m_filter = ResultFilter::All;
    ViewOutcome m_view;
    int m_sortColumn = 0;
    bool m_sortAscending = false;
    bool m_busy = false;
};

}  // namespace vlt::client
