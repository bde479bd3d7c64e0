/*
 * Backs a list of result rows: it sums up the patterns found in each file, keeps or deletes the
 * checked rows, and prepares the data for the pattern and text views. m_rows holds copies of the
 * rows handed to SetListViewResult(), and the row numbers taken by the other methods are positions
 * in it. Encryption, deletion and hit collection are passed on to the ResultBook, whose services
 * also supply the prompt, the progress panel and the engine. A menu command on one row checks that
 * row alone and then runs the same batch as the buttons.
 */
#include "vlt/client/results/WideViewBook.h"

#include <algorithm>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include "vlt/client/foundation/FileHelpers.h"
#include "vlt/client/foundation/UserPrompt.h"
#include "vlt/client/protect/FileProtection.h"
#include "vlt/client/results/ResultListDocument.h"
#include "vlt/client/startup/AppSettings.h"
#include "vlt/core/AnsiCodec.h"
#include "vlt/core/TraceLog.h"
#include "vlt/engine/SearchEngine.h"
#include "vlt/link/LinkState.h"

namespace vlt::client {

using namespace Qt::StringLiterals;

namespace {

constexpr int kIndexErrorChannel = 998;

const QString kNoList = u"XML 참조불가"_s;
const QString kIndexFailed = u"인덱스 참조불가(2)"_s;
const QString kMissing = u"파일이 존재하지 않습니다."_s;
const QString kWorking = u"처리 중입니다"_s;
const QString kAskDelete = u"삭제된 파일은 복구할 수 없습니다. 삭제하시겠습니까?"_s;
const QString kRenderFailed =
    u"결과(필터링) 내용오류입니다.\r\n(기타(압축) 파일은 결과(필터링) 내용을 볼 수 없습니다.)"_s;

}  // namespace

WideViewBook::WideViewBook(ResultBook& book)
    : m_book(book)
{}

void WideViewBook::SetListViewResult(const QList<ResultRow>& mainRows, int hitTotal, int fileCount)
{
    m_rows.clear();
    m_hitTotal = hitTotal;
    m_fileCount = fileCount;
    const ResultServices& services = m_book.services();
    const bool hasRecords = services.list.hasRecords();
    const QStringList keys = m_book.patternKeys();
    for (const ResultRow& main : mainRows) {
        WideRow wide{main, QString()};
        if (!hasRecords) {
            wide.row.note = kNoList;
        }
        const QString path = main.targetPath();
        // A file that is gone has no size to read, so the index is asked with size 1 instead.
        const qint64 size = QFileInfo::exists(path) ? GetFileSizeOf(path) : 1;
        int found = 0;
        QString firstName;
        for (const QString& key : keys) {
            const auto lookup = services.link.searchIndex(path, key, QString(link::kAnyFileDate), size);
            // A lookup that returns nothing is compared and traced as verdict 0.
            const int verdict = lookup ? static_cast<int>(lookup->verdict) : 0;
            if (verdict != static_cast<int>(link::IndexVerdict::Existing)) {
                services.trace.trace(kIndexErrorChannel,
                                     u"SetListFromResultRog: VLT_IndexSearch="_s + QString::number(verdict)
                                         + u", Date="_s + link::kAnyFileDate + u",size="_s + QString::number(size),
                                     path);
                // One failed key marks the row, replacing an earlier kNoList note, but the loop
                // goes on, so patterns found under the other keys are still counted.
                wide.row.note = kIndexFailed;
                continue;
            }
            if (lookup->record && lookup->record->hitCount > 0) {
                // Only the first key with hits supplies the name; later ones just raise the count.
                if (found == 0) {
                    firstName = m_book.patternName(key);
                }
                ++found;
            }
        }
        // No match leaves the text empty and one match gives the bare name. With three matching
        // keys, found is 3 and the text is the first name followed by " 외 2건", the number of the
        // others.
        wide.patterns = found < 2 ? firstName : firstName + u" 외 "_s + QString::number(found - 1) + u"건"_s;
        m_rows.append(wide);
    }
}

// Encrypts the checked rows when keep is true and deletes them otherwise. The controls are
// disabled at the top, so each return path has to call enable() first; a new early return must do
// the same or the window stays locked.
void WideViewBook::runBatch(bool keep)
{
    const ResultServices& services = m_book.services();
    if (services.setControlsEnabled) {
        services.setControlsEnabled(false);
    }
    if (services.clearSelectAll) {
        services.clearSelectAll();
    }
    const bool anyChecked =
        std::any_of(m_rows.cbegin(), m_rows.cend(), [](const WideRow& row) { return row.row.checked; });
    const auto enable = [&services] {
        if (services.setControlsEnabled) {
            services.setControlsEnabled(true);
        }
    };
    if (!anyChecked) {
        enable();
        return;
    }
    if (keep && !m_book.drmReady()) {
        enable();
        return;
    }
    // Only deletion asks the user, since it cannot be undone; keeping depends on drmReady()
    // instead.
    if (!keep && !services.prompt.question(services.settings.AppTitle, kAskDelete)) {
        enable();
        return;
    }
    // An empty list has no checked row and has already returned above, so count is at least 1 when
    // the loop divides by it.
    const int count = static_cast<int>(m_rows.size());
    const int maximum = 100 * count;
    if (services.panel.show) {
        services.panel.show(kWorking, maximum);
    }
    int progress = 0;
    for (int i = count - 1; i >= 0; --i) {
        ResultRow& row = m_rows[i].row;
        if (row.checked) {
            // The mark is cleared before the work, so the row ends up unchecked whether the action
            // succeeds, fails or is skipped because the row already carries it.
            row.checked = false;
            if (keep && row.action != action_text::kKept) {
                if (!QFileInfo::exists(row.targetPath())) {
                    row.note = kMissing;
                } else {
                    (void)m_book.encryptRow(row, ActionOrigin::WideView);
                }
            } else if (!keep && row.action != action_text::kDeleted) {
                (void)m_book.deleteRow(row, ActionOrigin::WideView);
            }
        }
        // Each row adds 100, checked or not: with 3 rows maximum is 300 and the panel is given
        // 100, 200 and 300.
        progress += maximum / count;
        if (services.panel.advance) {
            services.panel.advance(progress);
        }
        if (services.keepResponsive) {
            services.keepResponsive();
        }
    }
    if (services.panel.advance) {
        services.panel.advance(maximum);
    }
    if (services.panel.hide) {
        services.panel.hide();
    }
    enable();
}

void WideViewBook::ImgBtnEncryptClick()
{
    runBatch(true);
}

void WideViewBook::ImgBtnDeleteClick()
{
    runBatch(false);
}

// Indexes m_rows directly, so callers must have checked the range. Marks set earlier on other rows
// are lost, which keeps the following batch to this one row.
void WideViewBook::checkOnly(int row)
{
    for (WideRow& each : m_rows) {
        each.row.checked = false;
    }
    m_rows[row].row.checked = true;
}

void WideViewBook::N2EncryptClick(int row)
{
    if (row < 0 || row >= m_rows.size()) {
        return;
    }
    checkOnly(row);
    runBatch(true);
}

void WideViewBook::N4DeleteClick(int row)
{
    if (row < 0 || row >= m_rows.size()) {
        return;
    }
    checkOnly(row);
    runBatch(false);
}

void WideViewBook::N5FolderOpenClick(int row)
{
    if (row < 0 || row >= m_rows.size()) {
        return;
    }
    m_book.openFolder(m_rows[row].row.folder);
}

WideMenuState WideViewBook::PopMenuListPopup(int row) const
{
    WideMenuState state;
    if (row >= 0 && row < m_rows.size()) {
        // A valid row starts with everything enabled and its action then takes entries away: a
        // kept row cannot be viewed or encrypted again, and a deleted row also loses the commands
        // that need the file. An invalid row keeps the defaults of WideMenuState.
        state = WideMenuState{true, true, true, true, true, true, true, true};
        const QString& action = m_rows[row].row.action;
        if (action == action_text::kKept) {
            state.contentView = false;
            state.encrypt = false;
        } else if (action == action_text::kDeleted) {
            state.contentView = state.encrypt = state.decrypt = state.remove = state.folder = false;
        }
    }
    const QString& kind = m_book.services().settings.EnDeKind;
    // Visibility depends on the setting and not on the row: "1" hides decrypt, "2" hides both
    // decrypt and encrypt, and other values show both.
    state.decryptVisible = kind != u"1" && kind != u"2";
    state.encryptVisible = kind != u"2";
    return state;
}

bool WideViewBook::encryptButtonVisible() const
{
    return m_book.services().settings.EnDeKind != u"2";
}

// Common first step of the pattern view and the text view. failed starts as true, so each early
// return counts as a failure, and only collectHits() can clear it. The reason is written into the
// row's note, where the list can show it.
QList<KeyHits> WideViewBook::hitsOf(int row, bool& failed)
{
    failed = true;
    if (row < 0 || row >= m_rows.size()) {
        return {};
    }
    ResultRow& selected = m_rows[row].row;
    if (!m_book.services().list.hasRecords()) {
        selected.note = kNoList;
        return {};
    }
    QList<KeyHits> collected = m_book.collectHits(selected.targetPath(), true, failed);
    if (failed) {
        selected.note = kIndexFailed;
    }
    return collected;
}

PatternView WideViewBook::N0PatternViewClick(int row)
{
    PatternView view;
    bool failed = true;
    const QList<KeyHits> collected = hitsOf(row, failed);
    if (failed) {
        return view;
    }
    view.hits = splitHits(collected);
    view.ok = true;
    return view;
}

ContentView WideViewBook::N1FileViewClick(int row)
{
    ContentView view;
    bool failed = true;
    const QList<KeyHits> collected = hitsOf(row, failed);
    if (failed) {
        return view;
    }
    for (const KeyHits& entry : collected) {
        view.hitLines.append(entry.text);
    }
    const ResultServices& services = m_book.services();
    const QString path = m_rows[row].row.targetPath();
    int rendered = 0;
    // If one of these conditions does not hold, rendered stays 0 and the call ends with
    // kRenderFailed below.
    if (QFileInfo(path).isFile() && services.engine != nullptr && !services.privateFolder.isEmpty()) {
        // The text goes to an owner-only file in the private work folder, never beside the
        // original, and is removed whatever happens.
        QTemporaryFile output(services.privateFolder + u"Corvel.XXXXXX.txt"_s);
        if (output.open()) {
            // Closing a QTemporaryFile keeps the file and its name until the object is destroyed,
            // so the engine can fill it by name before it is opened again for reading.
            output.close();
            rendered = services.engine->launchFile(path, output.fileName());
            if (rendered > 0 && output.open()) {
                QString text = ansi::toUnicode(output.readAll());
                // With the carriage returns gone, "a\r\nb\r\n" splits into "a", "b" and an empty
                // string; the empty string only comes from the final line break and is dropped.
                text.replace(u"\r\n"_s, u"\n"_s);
                view.lines = text.split(u'\n');
                if (!view.lines.isEmpty() && view.lines.constLast().isEmpty()) {
                    view.lines.removeLast();
                }
            }
        }
    }
    if (rendered <= 0) {
        // A failed view carries nothing but the message, so the hit lines collected above are
        // cleared as well.
        view.lines.clear();
        view.hitLines.clear();
        view.message = kRenderFailed;
        return view;
    }
    view.ok = true;
    return view;
}

void WideViewBook::setAllChecked(bool checked)
{
    for (WideRow& row : m_rows) {
        row.row.checked = checked;
    }
}

// Finds where the hits stand in the text. A hit equal to the one before it is searched for after
// the last match, while a different hit starts again from the top. For the text "ab cd ab" and the
// hits "ab", "ab", "cd", the spans start at 0, 6 and 3, so callers cannot expect them in text
// order.
QList<MarkSpan> markHits(const QString& text, const QStringList& hitLines)
{
    QList<MarkSpan> spans;
    QString previous;
    qsizetype from = 0;
    for (const QString& line : hitLines) {
        QString hits = line;
        // A hit line may hold several hits, parted by tabs or line feeds, so both are brought to
        // one separator before the split.
        hits.replace(u'\t', u'\n');
        const QStringList parts = hits.split(u'\n');
        for (const QString& part : parts) {
            const QString hit = part.trimmed();
            if (hit.isEmpty()) {
                continue;
            }
            if (hit != previous) {
                from = 0;
            }
            const qsizetype at = text.indexOf(hit, from, Qt::CaseSensitive);
            if (at >= 0) {
                spans.append(MarkSpan{at, hit.size()});
                from = at + hit.size();
            }
            previous = hit;
        }
    }
    return spans;
}

}  // namespace vlt::client
