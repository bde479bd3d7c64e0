/*
 * Gives the files of the result book their common limits, message texts, request field names, path
 * and date helpers, and the BusyGuard. The helpers work on strings alone, except entryExists,
 * which asks the file system. BusyGuard ties the book's busy flag to a scope: handlers create it
 * first, ask entered(), and leave at once if the answer is no.
 */
#pragma once

// What the result book's files share: its messages, request fields and path helpers.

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
#include "vlt/client/results/ResultBook.h"
#include "vlt/client/results/ResultListDocument.h"
#include "vlt/client/startup/AppSettings.h"
#include "vlt/core/AnsiCodec.h"
#include "vlt/core/TraceLog.h"
#include "vlt/link/LinkState.h"

namespace vlt::client {

namespace result_book {

using namespace Qt::StringLiterals;

inline constexpr int kReconcileLimit = 300;
// Counted in QString characters, without the dots that toolTipText appends.
inline constexpr int kToolTipLength = 100;
inline constexpr int kListChannel = 555;
inline constexpr int kIndexErrorChannel = 998;

namespace msg {
inline const QString kKeepMissing = u"보관된 파일이거나 보관할 파일이 존재하지 않습니다."_s;
inline const QString kFileIdFailed = u"파일고유정보 실패"_s;
inline const QString kRestoreMissing = u"복원할 파일이 존재하지 않습니다."_s;
inline const QString kDeleteMissing = u"파일이 존재하지 않습니다.(1)"_s;
inline const QString kBatchMissing = u"파일이 존재하지 않습니다."_s;
inline const QString kSelectDelete = u"삭제 할 파일을 선택해 주십시오."_s;
inline const QString kSelectEncrypt = u"암호화 할 파일을 선택해 주십시오."_s;
inline const QString kSelectDecrypt = u"복호화 할 파일을 선택해 주십시오."_s;
inline const QString kAskDelete = u"삭제된 파일은 복구할 수 없습니다. 삭제하시겠습니까?"_s;
inline const QString kDeleting = u"파일 삭제 중입니다."_s;
inline const QString kDrmLogin = u"DRM 로그인이 필요합니다."_s;
inline const QString kBatchFailed =
    u"하나 이상의 파일을 처리하지 못했습니다.\r\n해당 파일의 처리내용을 확인하십시오."_s;
inline const QString kNotFound = u"선택된 항목의 파일을 찾을 수 없습니다."_s;
// Shown when the user tries to open a row whose action is kept.
inline const QString kNoOpenWhenKept = u"현재 조치 상태에서는 '원본파일 보기'를 할 수 없습니다."_s;
inline const QString kOpenInfo =
    u"원본파일 보기는 시스템(Windows XP 등)에서 설정된 연결 프로그램을 통해서 실행됩니다.\r\n"
    u"(연결 프로그램이 없거나 설치되지 않은 경우 기본 프로그램 - 메모장 등 - 으로 열립니다)"_s;
inline const QString kNoFolder = u"해당 폴더가 없습니다."_s;
inline const QString kEncryptedNow = u"파일이 암호화되었습니다"_s;
inline const QString kDecryptedNow = u"파일이 복호화되었습니다"_s;
inline const QString kMoved = u"파일이 이동되었습니다"_s;
inline const QString kGone = u"파일이 없습니다"_s;
inline const QString kDeletePending = u"삭제보류"_s;
// Shown on a double click when the result list holds no records.
inline const QString kMismatch = u"검색결과 불일치입니다."_s;
inline const QString kKeptNoView = u"암호화 된 파일은 내용을 볼 수 없습니다."_s;
// Can appear together with hits, because the detail view goes on after a failed key.
inline const QString kIndexError = u"검색결과 조회오류입니다.\r\n이 문제가 지속될경우 재 검색해주시기 바랍니다"_s;
inline const QString kSymbolicLink =
    u"바로 가기(심볼릭 링크)로 바뀐 파일은 처리하지 않습니다. 원본 파일을 확인하십시오."_s;
inline const QString kNotRegular = u"일반 파일이 아니어서 처리하지 않습니다."_s;
}  // namespace msg

// Request fields of the search-log update.
namespace field {
// These are views on string literals, which live as long as the program, so they can be constexpr
// and own nothing.
inline constexpr QStringView kCompanyId = u"COMPANYID";
inline constexpr QStringView kUserId = u"USERID";
inline constexpr QStringView kSearchId = u"SEARCHID";
inline constexpr QStringView kSearchSeqNo = u"SEARCHSEQNO";
inline constexpr QStringView kResult = u"RESULT";
inline constexpr QStringView kFileId = u"FILEID";
}  // namespace field

// Keeps the trailing slash, so folderOf(path) + nameOf(path) is always the path again: "/a/b.txt"
// gives "/a/" and "b.txt". Without a slash the folder is empty. Only forward slashes count.
inline QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash + 1);
}

// Without a slash lastIndexOf gives -1, so mid starts at 0 and the whole path is the name. A path
// that ends in a slash has an empty name.
inline QString nameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// "yyyy-MM-dd" of the list's 14-digit date.
inline QString listDate(const QString& date)
{
    // Digits after the eighth are ignored. Short input is not rejected: an empty date gives "--".
    return date.left(4) + u'-' + date.mid(4, 2) + u'-' + date.mid(6, 2);
}

// Takes the same digits as listDate but puts the Korean marks for year, month and day behind them.
inline QString chartDate(const QString& date)
{
    return date.left(4) + u"년"_s + date.mid(4, 2) + u"월"_s + date.mid(6, 2) + u"일"_s;
}

// Whether the entry itself (not what a link points to) is there.
inline bool entryExists(const QString& path)
{
    // exists() follows a link, so isSymLink() is needed to notice a link whose target is gone.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Counts tab-separated fields. One trailing tab ends the last field rather than opening a new one,
// so "a\tb\t" gives 2.
inline int hitFieldCount(const QString& hitsLine)
{
    QString line = hitsLine;
    // Must come before the count, which would otherwise report 1 for a blank line.
    if (line.trimmed().isEmpty()) {
        return 0;
    }
    if (line.endsWith(u'\t')) {
        line.chop(1);
    }
    return static_cast<int>(line.count(u'\t')) + 1;
}

}  // namespace result_book

// Marks the book busy for the life of a handler; a handler that finds it busy returns at once.
class ResultBook::BusyGuard
{
public:
    // Remembers whether this guard was the one to set the flag. Test and set are separate steps,
    // so this stops re-entry on one thread and is no lock between threads.
    explicit BusyGuard(ResultBook& book)
        : m_book(book)
        , m_entered(!book.m_busy)
    {
        if (m_entered) {
            // Set before the callback runs, so a handler started from the callback already finds
            // the book busy.
            m_book.m_busy = true;
            if (m_book.m_services.busyChanged) {
                m_book.m_services.busyChanged(true);
            }
        }
    }

    ~BusyGuard()
    {
        // A guard that did not enter must leave the flag alone, or it would free the book while
        // the outer handler is still at work. The callback must not throw, since an exception
        // leaving a destructor ends the program.
        if (m_entered) {
            m_book.m_busy = false;
            if (m_book.m_services.busyChanged) {
                m_book.m_services.busyChanged(false);
            }
        }
    }

    // A copy would clear the flag a second time, possibly while another handler holds it.
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;
    BusyGuard(BusyGuard&&) = delete;
    BusyGuard& operator=(BusyGuard&&) = delete;

    [[nodiscard]] bool entered() const { return m_entered; }

private:
    // Held by reference, so the book must outlive the guard.
    ResultBook& m_book;
    bool m_entered;
};

}  // namespace vlt::client
