#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "vlt/client/results/ResultBook.h"

namespace vlt::client {

// One row of the wide view: a copy of a result-page row with the names of the patterns found.
struct WideRow
{
    ResultRow row;
    QString patterns;  // "name", or "name 외 n건" when n + 1 patterns were found
};

// Enabled and visible items of the wide view's context menu.
struct WideMenuState
{
    bool patternView = false;  // "검출패턴 보기"
    bool contentView = false;  // "원본내용 보기"
    bool encrypt = false;      // "보관(암호화)"
    bool decrypt = false;      // "복원(복호화)"
    bool remove = false;       // "삭제(완전삭제)"
    bool folder = false;       // "원본폴더 열기"
    bool encryptVisible = true;
    bool decryptVisible = true;

    bool operator==(const WideMenuState&) const = default;
};

// The pattern view of one row.
struct PatternView
{
    bool ok = false;         // open the sub-view
    QList<PatternHit> hits;  // one per non-blank hit
};

// The content view of one row: the file's text and the hit lines to mark, or a message.
struct ContentView
{
    bool ok = false;       // open the sub-view in text mode
    QStringList lines;     // the file's text, line by line
    QStringList hitLines;  // per pattern with hits, its hits separated by tabs
    QString message;       // a box to show instead (empty when none)
};

// A stretch of the text to colour: start and length.
struct MarkSpan
{
    qsizetype start = 0;
    qsizetype length = 0;

    bool operator==(const MarkSpan&) const = default;
};

// The data of the wide view and its actions. Keeping and deleting go through the result book.
class WideViewBook
{
public:
    explicit WideViewBook(ResultBook& book);

    // Fills the rows from the result page's rows (nothing for an empty list).
    void SetListViewResult(const QList<ResultRow>& mainRows, int hitTotal, int fileCount);

    [[nodiscard]] QList<WideRow>& rows() { return m_rows; }

    [[nodiscard]] int hitTotal() const { return m_hitTotal; }

    [[nodiscard]] int fileCount() const { return m_fileCount; }

    // Keeps / deletes the checked rows (the delete asks first). The panel of the book's services
    // shows the progress.
    void ImgBtnEncryptClick();
    void ImgBtnDeleteClick();
    // The menu's keep and delete: only the selected row.
    void N2EncryptClick(int row);
    void N4DeleteClick(int row);
    void N5FolderOpenClick(int row);
    [[nodiscard]] WideMenuState PopMenuListPopup(int row) const;
    // Whether "선택 암호화" is offered at all.
    [[nodiscard]] bool encryptButtonVisible() const;

    PatternView N0PatternViewClick(int row);
    ContentView N1FileViewClick(int row);

    void setAllChecked(bool checked);

private:
    // The hits of the row's file; on a failed look-up the row's note says why and `failed` is set.
    QList<KeyHits> hitsOf(int row, bool& failed);
    void runBatch(bool keep);
    void checkOnly(int row);

    ResultBook& m_book;
    QList<WideRow> m_rows;
    int m_hitTotal = 0;
    int m_fileCount = 0;
};

// Where "패턴표시" colours the hits in `text`: for every non-blank trimmed hit of every hit line
// (tabs and line breaks separate hits), searched case-sensitively from the start, or just after the
// previous find when the hit repeats the one before.
[[nodiscard]] QList<MarkSpan> markHits(const QString& text, const QStringList& hitLines);

}  // namespace vlt::client
