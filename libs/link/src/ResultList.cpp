/*
 * Builds two small XML documents in memory, a list of result records under a root that carries the
 * run's attributes, and a chart of hits per category, and puts each on disk in one step. The
 * document builders do no file work and report no error, so their bytes can be checked without a
 * disk. The write functions pass those bytes to one shared helper, which is where a failure turns
 * into a Status. No state is kept between calls.
 */
#include "vlt/link/ResultList.h"

#include <QBuffer>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include "LinkMessages.h"
#include "vlt/link/FileState.h"
#include "vlt/link/ResultListSchema.h"

namespace vlt::link {
namespace {

// Replaces `path` with `document` whole, or leaves it as it was.
Status replaceWhole(const QString& path, const QByteArray& document)
{
    // QSaveFile writes to a temporary file and moves it over the target only in commit(), so a
    // reader sees the old content or the new, not a part.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return fail(LinkErrc::FileWrite, msg::resultListWrite(path, file.errorString()));
    }
    // A short write counts as a failure, and the || then skips commit(), so a truncated document
    // does not replace the target.
    if (file.write(document) != document.size() || !file.commit()) {
        // Read before cancelWriting(), which puts its own message in place of the cause.
        const QString reason = file.errorString();
        file.cancelWriting();
        return fail(LinkErrc::FileWrite, msg::resultListWrite(path, reason));
    }
    return {};
}

// Expects the root element to be open already. The writer escapes markup characters such as & and
// < in the values, so rows are passed as they are.
void writeRecord(QXmlStreamWriter& writer, const ResultRow& row)
{
    namespace rl = resultlist;
    writer.writeStartElement(rl::kRecordElement);
    // Why: readers of the document pick values out by start and end tags, so an empty value is
    // written as a start and an end tag rather than as an empty-element tag.
    writer.writeTextElement(rl::kFileName, row.fileName);
    writer.writeTextElement(rl::kFileState, row.fileState);
    writer.writeTextElement(rl::kFileType, row.fileType);
    writer.writeTextElement(rl::kSearchCount, QString::number(row.searchCount));
    writer.writeTextElement(rl::kSearchSeq, QString::number(row.searchSeq));
    writer.writeTextElement(rl::kCompanyId, row.companyId);
    writer.writeTextElement(rl::kUserId, row.userId);
    writer.writeTextElement(rl::kSearchPath, row.searchPath);
    writer.writeTextElement(rl::kResultFile, row.resultFile);
    writer.writeTextElement(rl::kEncryptFile, row.encryptFile);
    writer.writeTextElement(rl::kResult, row.result);
    writer.writeEndElement();
}

}  // namespace

QString initialFileState(const QString& processingCode, const QString& encryptFile)
{
    // Both conditions must hold: code "1" with an empty encryptFile still gives Untreated, as does
    // any other code.
    const bool kept = processingCode == u"1" && !encryptFile.isEmpty();
    return fileStateCode(kept ? FileState::Kept : FileState::Untreated);
}

QByteArray resultListDocument(const std::optional<ResultListData>& list)
{
    namespace rl = resultlist;
    QByteArray document;
    QBuffer buffer(&document);
    buffer.open(QIODevice::WriteOnly);
    // Why: the declaration names the encoding in lower case, as readers of older lists expect;
    // QXmlStreamWriter::writeStartDocument would spell it "UTF-8".
    buffer.write(R"(<?xml version="1.0" encoding="utf-8"?>)");
    QXmlStreamWriter writer(&buffer);
    writer.setAutoFormatting(true);
    writer.writeStartElement(rl::kRootElement);
    // Without a list the root still gets its five attributes, from a default SearchRun, and holds
    // no records.
    const SearchRun run = list ? list->run : SearchRun{};
    writer.writeAttribute(rl::kId, run.searchId);
    writer.writeAttribute(rl::kDate, run.searchDate);
    writer.writeAttribute(rl::kPattern, run.pattern);
    writer.writeAttribute(rl::kTotal, QString::number(run.total));
    writer.writeAttribute(rl::kTarget, QString::number(run.target));
    if (list) {
        for (const ResultRow& row : list->rows) {
            writeRecord(writer, row);
        }
    }
    writer.writeEndElement();
    writer.writeEndDocument();
    return document;
}

Status writeResultList(const QString& path, const std::optional<ResultListData>& list)
{
    return replaceWhole(path, resultListDocument(list));
}

QByteArray chartDocument(const CategoryTotals& totals)
{
    qint64 sum = 0;
    for (const auto& [category, hits] : totals) {
        sum += hits;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter writer(&buffer);
    writer.setAutoFormatting(true);
    writer.writeStartDocument(QStringLiteral("1.0"));
    writer.writeStartElement(QStringLiteral("CHART"));
    writer.writeAttribute(QStringLiteral("total"), QString::number(sum));
    for (const auto& [category, hits] : totals) {
        // Totals 1:3, 2:0, 4:5 give total="8" and two PATTERN elements, for 1 and 4.
        if (hits <= 0) {
            continue;
        }
        writer.writeStartElement(QStringLiteral("PATTERN"));
        writer.writeAttribute(QStringLiteral("val"), QString::number(category));
        writer.writeCharacters(QString::number(hits));
        writer.writeEndElement();
    }
    writer.writeEndElement();
    writer.writeEndDocument();
    return bytes;
}

Status writeChartFile(const QString& path, const CategoryTotals& totals)
{
    return replaceWhole(path, chartDocument(totals));
}

}  // namespace vlt::link
