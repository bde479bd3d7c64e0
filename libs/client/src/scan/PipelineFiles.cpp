#include <cstdlib>
#include <cstring>

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vlt/core/AnsiCodec.h>
#include <vlt/core/ReadAll.h>
#include <vlt/core/TraceLog.h>
#include <vlt/core/WriteAll.h>

#include "PipelineSteps.h"

namespace vlt::client::pipeline {

using namespace Qt::StringLiterals;

namespace {

// Why: the plain text must not linger in freed memory.
void wipe(QByteArray& bytes)
{
    if (!bytes.isEmpty()) {
        explicit_bzero(bytes.data(), static_cast<size_t>(bytes.size()));
    }
}

}  // namespace

void Tracer::operator()(const QString& label, const QString& value) const
{
    m_log.trace(m_channel, label, value);
}

QString bracket(const QString& text)
{
    return u'[' + text + u']';
}

QString maskValue(QStringView value)
{
    qsizetype shown = 0;
    for (const QChar c : value) {
        shown += c.isLetterOrNumber() ? 1 : 0;
    }
    const qsizetype keep = std::min<qsizetype>(shown / 2, 8);
    QString masked;
    masked.reserve(value.size());
    qsizetype seen = 0;
    for (const QChar c : value) {
        if (!c.isLetterOrNumber()) {
            masked.append(c);
            continue;
        }
        masked.append(seen < keep ? c : u'*');
        ++seen;
    }
    return masked;
}

QString maskHits(const QByteArray& resultsLine)
{
    QStringList masked;
    for (const QByteArray& hit : resultsLine.split('\t')) {
        if (!hit.isEmpty()) {
            masked.append(maskValue(ansi::toUnicode(hit)));
        }
    }
    return masked.join(u'\t');
}

int countHits(const QByteArray& resultsLine)
{
    int count = 0;
    for (const QByteArray& hit : resultsLine.split('\t')) {
        count += hit.trimmed().isEmpty() ? 0 : 1;
    }
    return count;
}

QString PatternFields::key() const
{
    return id + u'-' + subId;
}

QString PatternFields::infoLine() const
{
    return id + u';' + subId + u';' + name + u';' + category;
}

PatternFields parsePatternLine(const QString& line)
{
    const QStringList f = line.trimmed().split(u';');
    PatternFields p;
    p.id = f.value(0).trimmed();
    p.subId = f.value(1).trimmed();
    // A line carries id, sub-id, expression, name, category and one more field; anything beyond
    // six fields belongs to the expression.
    const qsizetype tail = f.size() >= 6 ? 3 : std::max<qsizetype>(f.size() - 3, 0);
    const qsizetype exprEnd = f.size() - tail;
    p.expression = exprEnd > 2 ? f.mid(2, exprEnd - 2).join(u';') : QString();
    p.name = f.value(exprEnd);
    p.category = f.value(exprEnd + 1);
    return p;
}

QList<PatternFields> parsePatternLines(const QStringList& lines)
{
    thread_local QStringList keptLines;
    thread_local QList<PatternFields> kept;
    // Why: a list compares equal at once when it shares the kept one's data, as the scan's does.
    if (kept.size() != lines.size() || keptLines != lines) {
        QList<PatternFields> parsed;
        parsed.reserve(lines.size());
        for (const QString& line : lines) {
            parsed.append(parsePatternLine(line));
        }
        keptLines = lines;
        kept = std::move(parsed);
    }
    return kept;
}

bool writePlainFile(const QString& path, const QByteArray& bytes)
{
    // Why: written beside its final name and renamed over it, so a reader never sees half a file.
    // No sync to disk: these files are caches the index can always rebuild by testing again, and a
    // sync per file would dominate the scan.
    QByteArray temp = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool wrote = writeAll(fd, bytes);
    const bool written = ::close(fd) == 0 && wrote;
    if (!written || ::rename(temp.constData(), QFile::encodeName(path).constData()) != 0) {
        ::unlink(temp.constData());
        return false;
    }
    return true;
}

bool writeEncryptedFile(const QString& path, const QByteArray& plain, const std::optional<link::DataCipher>& cipher)
{
    if (!cipher) {
        return false;
    }
    const link::Result<QByteArray> text = cipher->encrypt(plain);
    return text && writePlainFile(path, *text);
}

bool encryptDataFile(const QString& path, const std::optional<link::DataCipher>& cipher)
{
    auto plain = vlt::readAll(path);
    if (!plain) {
        return false;
    }
    const bool ok = writeEncryptedFile(path, *plain, cipher);
    wipe(*plain);
    return ok;
}

std::optional<QByteArray> decryptDataFile(const QString& path, const std::optional<link::DataCipher>& cipher)
{
    const auto text = vlt::readAll(path);
    if (!text || !cipher) {
        return std::nullopt;
    }
    link::Result<QByteArray> plain = cipher->decrypt(*text);
    if (!plain) {
        return std::nullopt;
    }
    // Why: these texts have always been read as C strings, up to their first NUL.
    const qsizetype end = plain->indexOf('\0');
    if (end < 0) {
        return std::move(*plain);
    }
    QByteArray result = plain->left(end);
    wipe(*plain);
    return result;
}

bool removeFile(const QString& path)
{
    if (!QFile::exists(path)) {
        return true;
    }
    // Why: a second, direct attempt covers a file that was briefly held by another process.
    return QFile::remove(path) || QFile::remove(path);
}

void removeWorkingFiles(const FileJob& job)
{
    removeFile(job.outputFile);
    removeFile(job.workingText);
}

void removeEmptyFolders(const FileJob& job)
{
    QDir().rmdir(job.outputFolder);
    QDir().rmdir(job.hashFolder);
}

}  // namespace vlt::client::pipeline
