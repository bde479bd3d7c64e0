/*
 * Turns a loaded result list into a tab-separated report and saves it under an .xls name.
 * SaveResultToXls drives the rest: it stops on an empty list, builds the path from the scan date,
 * builds the text, and writes it in the ANSI encoding. The text has a summary, one line for each
 * record that is not excluded, and a tagged trailer that identifies the company, department, user
 * and scan. When a Wyvex request is present, its file ids fill a column of the record lines and
 * the file name gets a suffix.
 */
#include "vlt/client/report/ResultExport.h"

#include <numeric>

#include "vlt/client/results/FileStateWords.h"
#include "vlt/client/results/ResultListDocument.h"
#include "vlt/core/AnsiCodec.h"
#include "vlt/core/AtomicFile.h"
#include "vlt/core/TraceLog.h"

namespace vlt::client {

using namespace Qt::StringLiterals;

namespace {

const QString kLineEnd = u"\r\n"_s;
const QString kExcludedState = u"5"_s;
constexpr int kWyvexChannel = 100;
constexpr int kExportChannel = 1000;

// The file id the Wyvex request gave for `path`, compared without regard to letter case; empty
// when the request did not name it.
QString wyvexFileId(const WyvexRequestFiles& request, const QString& path, TraceLog& trace)
{
    for (qsizetype i = 0; i < request.filePaths.size(); ++i) {
        if (request.filePaths.at(i).compare(path, Qt::CaseInsensitive) == 0) {
            // The first matching path wins. value() gives an empty id when the id list is shorter
            // than the path list.
            QString id = request.fileIds.value(i);
            trace.trace(kWyvexChannel, u"Find="_s + id, path);
            return id;
        }
    }
    return {};
}

QString recordLine(const ResultExportInput& input, int index, TraceLog& trace)
{
    const ResultListDocument& list = input.list;
    const QString path = list.nodeValue(index, result_field::FileName);
    // The slash stays with the folder: "/home/a/b.txt" gives "b.txt" and "/home/a/". Without a
    // slash the index is -1, so the whole text becomes the name and the folder is empty.
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString fileId = input.wyvexRequest ? wyvexFileId(*input.wyvexRequest, path, trace) : QString();
    return path.mid(slash + 1) + u'\t' + path.left(slash + 1) + u'\t' + list.nodeValue(index, result_field::SearchCount)
           + u'\t' + fileStateWord(list.nodeValue(index, result_field::FileState).trimmed()) + u'\t' + fileId + u'\t'
           + list.nodeValue(index, result_field::SearchSeq) + kLineEnd;
}

}  // namespace

// Cuts the date at fixed positions, so "20240305142530" becomes "2024년 03월 05일 - 14시 25분 30초".
// Nothing is checked: a shorter text leaves gaps between the unit words.
QString scanTitle(const QString& date)
{
    return date.mid(0, 4) + u"년 "_s + date.mid(4, 2) + u"월 "_s + date.mid(6, 2) + u"일 - "_s + date.mid(8, 2)
           + u"시 "_s + date.mid(10, 2) + u"분 "_s + date.mid(12, 2) + u"초"_s;
}

QString resultExportPath(const QString& reportFolder, const QString& title, bool wyvexRequest)
{
    QString folder = reportFolder;
    // "/out//" becomes "/out"; the size test keeps a lone "/" from being emptied.
    while (folder.size() > 1 && folder.endsWith(u'/')) {
        folder.chop(1);
    }
    QString name = u"VLT-"_s + title + (wyvexRequest ? u"(EXT).xls"_s : u".xls"_s);
    // Why: the title comes from the result list file; a slash in it must not lead out of the folder.
    name.replace(u'/', u'_');
    return folder + u'/' + name;
}

QString resultExportText(const ResultExportInput& input, TraceLog& trace)
{
    const ResultListDocument& list = input.list;
    const ResultCounters counters = ActionResultCount(list);
    const int patternHits = std::accumulate(input.categoryHits.cbegin(), input.categoryHits.cend(), 0);

    QString text =
        u"일시: \t"_s + scanTitle(list.attribute(u"date"_s)) + u"\t사용자: \t"_s + input.userId + kLineEnd + kLineEnd;
    text += u"검사파일 수 : "_s + input.totalCountLabel + kLineEnd;
    // This number comes from the counters of the records, while the line above it prints a label
    // handed in by the caller.
    text += u"검출파일 수 : "_s + QString::number(counters.total()) + kLineEnd;
    text += u"미처리 파일수 : "_s + QString::number(counters.normal) + kLineEnd;
    text += u"암호화 파일수 : "_s + QString::number(counters.encrypt) + kLineEnd;
    text += u"삭제 파일수 : "_s + QString::number(counters.remove) + kLineEnd;
    text += u"총 검출패턴수 : "_s + QString::number(patternHits) + kLineEnd + kLineEnd;
    text += u"파일명\t파일위치\t검출패턴수\t처리현황"_s + kLineEnd;
    for (int i = 0; i < list.recordCount(); ++i) {
        if (list.nodeValue(i, result_field::FileState).trimmed() != kExcludedState) {
            text += recordLine(input, i, trace);
        }
    }
    text += kLineEnd + kLineEnd + kLineEnd;
    text += u"<COMPANYID>"_s + input.companyId + u"</COMPANYID>"_s + kLineEnd;
    text += u"<DEPCODE>"_s + input.departmentCode + u"</DEPCODE>"_s + kLineEnd;
    text += u"<USERID>"_s + input.userId + u"</USERID>"_s + kLineEnd;
    text += u"<SEARCHID>"_s + list.attribute(u"id"_s) + u"</SEARCHID>"_s + kLineEnd;
    text += u"<REPORT END>"_s + kLineEnd;
    return text;
}

QString SaveResultToXls(const ResultExportInput& input, TraceLog& trace)
{
    // An empty path stands for both "nothing to export" and "the write failed"; only the failure
    // leaves a trace.
    if (!input.list.hasRecords()) {
        return {};
    }
    QString path = resultExportPath(
        input.reportFolder, scanTitle(input.list.attribute(u"date"_s)), input.wyvexRequest.has_value());
    if (!writeFileAtomically(path, ansi::fromUnicode(resultExportText(input, trace)))) {
        trace.trace(kExportChannel, u"Save XLS failed"_s, path);
        return {};
    }
    return path;
}

}  // namespace vlt::client
