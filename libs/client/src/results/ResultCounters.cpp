/*
 * Tallies the records of a result list by file state, and saves these totals with the hit counts
 * per pattern in a small XML file that can be read back. Writer and reader share one element table
 * and one naming function, so their element names cannot drift apart. Loading a saved file
 * replaces values, while reading a chart file adds to the counts already there. A separate pair of
 * functions stores a time stamp as one line of text and returns it as text.
 */
#include "vlt/client/results/ResultCounters.h"

#include <QDomDocument>
#include <QFile>

#include "vlt/client/results/ResultListDocument.h"
#include "vlt/core/AnsiCodec.h"
#include "vlt/core/AtomicFile.h"
#include "vlt/core/TraceLog.h"
#include "vlt/link/FileState.h"

namespace vlt::client {
namespace {

constexpr int kChannel = 1000;

// Ties an XML element name to a counter through a pointer to member, so that saving and loading
// can loop over the counters.
struct CounterElement
{
    const char* name;
    int ResultCounters::*field;
    const char* traceLabel;
};

// Used for both writing and reading. If a name changes, the value under the old name in existing
// files is no longer found and the counter keeps what it had.
const CounterElement kCounterElements[] = {
    {"CNT_NORMAL", &ResultCounters::normal, "Load normal"},
    {"CNT_ENCRYPT", &ResultCounters::encrypt, "Load encrypt"},
    {"CNT_DECRYPT", &ResultCounters::decrypt, "Load decrypt"},
    {"CNT_DELETE", &ResultCounters::remove, "Load delete"},
};

// The index counts from zero, so hits[0] is stored as "PID-0".
QString pidName(qsizetype index)
{
    return QStringLiteral("PID-") + QString::number(index);
}

// A file that cannot be opened and one that is not well-formed XML both give false.
bool loadXml(const QString& path, QDomDocument& document)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && document.setContent(&file);
}

}  // namespace

// Other codes, an empty one included, are not counted, so the three totals can add up to less than
// the number of calls.
void FileTypeCounts::add(const QString& fileType)
{
    if (fileType == u"0") {
        ++documents;
    } else if (fileType == u"1") {
        ++images;
    } else if (fileType == u"2") {
        ++others;
    }
}

// The four totals can be lower than the record count. Of five records, two untreated, one kept,
// one with an unknown code and one without a state node give normal 2 and encrypt 1.
ResultCounters ActionResultCount(const ResultListDocument& list)
{
    ResultCounters counters;
    const int records = list.recordCount();
    for (int i = 0; i < records; ++i) {
        if (!list.hasNode(i, result_field::FileState)) {
            continue;
        }
        // An unknown code is treated as Excluded, which adds to no counter.
        switch (
            link::fileStateFromCode(list.nodeValue(i, result_field::FileState)).value_or(link::FileState::Excluded)) {
        case link::FileState::Untreated:
            ++counters.normal;
            break;
        case link::FileState::Kept:
            ++counters.encrypt;
            break;
        case link::FileState::Restored:
            ++counters.decrypt;
            break;
        case link::FileState::Deleted:
            ++counters.remove;
            break;
        case link::FileState::Excluded:
            break;
        }
    }
    return counters;
}

// Builds the whole document in memory, then writes it in one go. The result tells only whether the
// write worked.
bool SetNumbersFromResultLog(const QString& path,
                             const ResultCounters& counters,
                             const CategoryHitCounts& hits,
                             TraceLog& trace)
{
    QDomDocument document;
    document.appendChild(document.createProcessingInstruction(QStringLiteral("xml"),
                                                              QStringLiteral("version=\"1.0\" encoding=\"utf-8\"")));
    QDomElement root = document.createElement(QStringLiteral("RESULT"));
    document.appendChild(root);
    const auto add = [&](const QString& name, int value) {
        QDomElement element = document.createElement(name);
        element.appendChild(document.createTextNode(QString::number(value)));
        root.appendChild(element);
    };
    for (const CounterElement& element : kCounterElements) {
        // The member access binds tighter than the pointer-to-member operator, so element.field is
        // read first and then applied to counters.
        add(QString::fromLatin1(element.name), counters.*element.field);
    }
    for (qsizetype i = 0; i < hits.size(); ++i) {
        add(pidName(i), hits[i]);
        trace.trace(kChannel,
                    QStringLiteral("Set pattern Cnt [: ") + pidName(i) + QStringLiteral("] ="),
                    QString::number(hits[i]));
    }
    // toByteArray encodes as UTF-8, which has to match the declaration added above.
    const bool saved = writeFileAtomically(path, document.toByteArray(2));
    trace.trace(kChannel, QStringLiteral("Save Res Number"), path);
    return saved;
}

// Returns false if the file is missing or cannot be parsed. A file without a RESULT root gives
// true and leaves both outputs untouched, so callers should set their starting values beforehand.
bool GetNumbersFromResultLog(const QString& path, ResultCounters& counters, CategoryHitCounts& hits, TraceLog& trace)
{
    trace.trace(kChannel, QStringLiteral("Get Res Number"), path);
    QDomDocument document;
    if (!QFile::exists(path)) {
        trace.trace(kChannel, QStringLiteral("No Result Summ file"), path);
        return false;
    }
    if (!loadXml(path, document)) {
        return false;
    }
    const QDomElement root = document.firstChildElement(QStringLiteral("RESULT"));
    if (root.isNull()) {
        return true;
    }
    bool ok = false;
    for (const CounterElement& element : kCounterElements) {
        const QDomElement child = root.firstChildElement(QString::fromLatin1(element.name));
        const int value = child.text().toInt(&ok);
        // A missing or non-numeric element leaves the caller's value as it was instead of setting
        // it to 0.
        if (!child.isNull() && ok) {
            counters.*element.field = value;
            trace.trace(kChannel, QString::fromLatin1(element.traceLabel), QString::number(value));
        }
    }
    // The size of the caller's hits decides how many are read; with 8 slots, a stored "PID-8" is
    // ignored.
    for (qsizetype i = 0; i < hits.size(); ++i) {
        const QDomElement child = root.firstChildElement(pidName(i));
        const int value = child.text().toInt(&ok);
        if (!child.isNull() && ok) {
            hits[i] = value;
            trace.trace(kChannel,
                        QStringLiteral("Load pattern Cnt [: ") + pidName(i) + QStringLiteral("] ="),
                        QString::number(value));
        }
    }
    return true;
}

void ReadChartFile(const QString& path, CategoryHitCounts& hits, TraceLog& trace)
{
    QDomDocument document;
    if (!QFile::exists(path) || !loadXml(path, document)) {
        trace.trace(kChannel, QStringLiteral("No Cbart file"), path);
        return;
    }
    const QDomElement root = document.documentElement();
    // A root without child elements adds nothing and leaves before the total is traced.
    if (root.firstChildElement().isNull()) {
        return;
    }
    trace.trace(kChannel, path + QStringLiteral(" total="), root.attribute(QStringLiteral("total")));
    for (QDomElement child = root.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        bool categoryOk = false;
        bool countOk = false;
        const int category = child.attribute(QStringLiteral("val")).toInt(&categoryOk);
        const int count = child.text().toInt(&countOk);
        // Categories count from 1 and slots from 0, so "3" goes to slot 2. Values of 0 or less are
        // raised to slot 0, which is why only the upper bound is tested next.
        const int index = std::max(0, category - 1);
        if (!categoryOk || !countOk || index >= hits.size()) {
            continue;
        }
        // Repeated categories add up: with 4 in slot 2, two elements for category 3 holding 5 and
        // 1 make 10.
        hits[index] += count;
        trace.trace(kChannel,
                    QStringLiteral("pattern(") + QString::number(index) + QStringLiteral(") total="),
                    QString::number(hits[index]));
    }
}

// An invalid time formats as empty text, so the file then holds only a line break and ReadLastLog
// returns an empty string.
bool WriteLastLog(const QString& path, const QDateTime& when)
{
    const QString line = when.toString(QStringLiteral("yyyy-MM-dd, hh:mm:ss"));
    return writeFileAtomically(path, ansi::fromUnicode(line + QStringLiteral("\r\n")));
}

QString ReadLastLog(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // Only the first line is read, and trimming removes the line break that WriteLastLog added.
    // The text is not checked to be a date.
    return ansi::toUnicode(file.readLine()).trimmed();
}

}  // namespace vlt::client
