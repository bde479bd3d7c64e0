#pragma once

#include <optional>
#include <stop_token>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vlt/engine/ScanTypes.h>

#include "vlt/client/scan/PipelineShared.h"

// The steps of the per-file pipeline, each a function of the shared pieces and the file at hand.
namespace vlt::client::pipeline {

// Writes label / value lines to one worker's trace channel.
class Tracer
{
public:
    Tracer(TraceLog& log, int channel)
        : m_log(log)
        , m_channel(channel)
    {}

    // One line: label + " - " + value.
    void operator()(const QString& label, const QString& value = {}) const;

private:
    TraceLog& m_log;
    int m_channel;
};

// "[" + text + "]".
[[nodiscard]] QString bracket(const QString& text);

// A matched value as a trace may show it: separators kept, every letter or digit after the first
// half (at most eight characters) replaced by "*".
[[nodiscard]] QString maskValue(QStringView value);

// A tab-separated results line (CP949) with every value masked.
[[nodiscard]] QString maskHits(const QByteArray& resultsLine);

// The number of non-empty tab-separated values of a results line.
[[nodiscard]] int countHits(const QByteArray& resultsLine);

// The fields of one pattern line: id;sub-id;expression;name;category[;more].
struct PatternFields
{
    QString id;
    QString subId;
    QString expression;
    QString name;
    QString category;

    // id + "-" + sub-id.
    [[nodiscard]] QString key() const;
    // id;sub-id;name;category.
    [[nodiscard]] QString infoLine() const;
};

// Splits a pattern line; an expression holding ";" keeps it when the line has trailing fields.
[[nodiscard]] PatternFields parsePatternLine(const QString& line);
// parsePatternLine of each line. The last list asked for on a thread is kept: every file of a
// scan is tested against the same list.
[[nodiscard]] QList<PatternFields> parsePatternLines(const QStringList& lines);

// Everything the steps know about the file at hand.
struct FileJob
{
    engine::WorkerKind kind = engine::WorkerKind::Documents;
    QString path;
    QString sequence;
    QString fileDate;  // yyyyMMddhhmmss, empty when unknown
    int size = 0;
    QString hashFolder;
    QString outputFolder;
    QString outputFile;
    QString workingText;
    QString seed;  // search id + sequence
    int processing = 0;

    // The kind's trace channel.
    [[nodiscard]] int channel() const { return engine::kindNumber(kind); }
};

// Encrypts a whole file in place with the data cipher (its text form).
[[nodiscard]] bool encryptDataFile(const QString& path, const std::optional<link::DataCipher>& cipher);
// The plain bytes of a file written by encryptDataFile, up to their first NUL; empty optional when
// it cannot be read or decrypted.
[[nodiscard]] std::optional<QByteArray> decryptDataFile(const QString& path,
                                                        const std::optional<link::DataCipher>& cipher);
// Writes `plain` encrypted with the data cipher.
[[nodiscard]] bool
writeEncryptedFile(const QString& path, const QByteArray& plain, const std::optional<link::DataCipher>& cipher);
// Overwrites `path` with `bytes`.
[[nodiscard]] bool writePlainFile(const QString& path, const QByteArray& bytes);
// Removes the file when present; true when it is gone.
bool removeFile(const QString& path);
// Removes the output file and its working text.
void removeWorkingFiles(const FileJob& job);
// Removes the folders of `job` when they are empty.
void removeEmptyFolders(const FileJob& job);

// Forgets everything kept for a file that is tested again from its content: its text, its
// working text and its hash folder.
void forgetFile(const Tracer& trace, const FileJob& job);

// Which pattern lines the file must be tested against, and what the index remembers.
struct IndexCheck
{
    QStringList toTest;
    int remembered = 0;
};

// Asks the index about every pattern line; reports the remembered detections of unchanged
// patterns again through the search log.
[[nodiscard]] IndexCheck
checkIndex(const PipelineShared& shared, const FileJob& job, const engine::WorkerContext& context, bool archivesWorker);

// The outcome of the pattern test of one file.
struct PatternTest
{
    int count = 0;
    QStringList infoLines;       // one per detected pattern
    QList<QByteArray> hitLines;  // tab-terminated hits (CP949), same positions
    QStringList untested;        // keys of the patterns the search refused; not in the index
    bool cancelled = false;
    bool workingTextFailed = false;
};

// Tests the working text against `lines`, verifies the numbered kinds, keeps the pattern index
// files and leaves the working text encrypted. A pattern the search refuses is left out of the
// index, so that the file is tested for it again.
[[nodiscard]] PatternTest
testPatterns(const PipelineShared& shared, const FileJob& job, const QStringList& lines, const std::stop_token& stop);

// Why a test fell short of every pattern ("pattern not testable: " + keys), or empty.
[[nodiscard]] QString untestedReason(const PatternTest& test);

// Removes the pattern index files a test wrote, for a file whose test is not indexed.
void removePatternFiles(const FileJob& job, const PatternTest& test);

// Records every detected pattern of the file in the index, under the index lock.
void updateIndex(const PipelineShared& shared, const FileJob& job, const PatternTest& test);

// Writes the result-list record; true when the store took it.
bool writeListRecord(const PipelineShared& shared,
                     const FileJob& job,
                     const engine::WorkerContext& context,
                     int total,
                     const QString& encryptedName);

// One search-log record for one pattern's hits: the detected-file slot, and in the server
// editions one line of the pending log.
void writeSearchLog(const PipelineShared& shared,
                    const FileJob& job,
                    const engine::WorkerContext& context,
                    const PatternFields& pattern,
                    const QByteArray& hitLine);

// One search-log record per detected pattern of a test.
void reportDetections(const PipelineShared& shared,
                      const FileJob& job,
                      const engine::WorkerContext& context,
                      const PatternTest& test);

// Encrypts a detected file into the encrypted-copy folder with the built-in back-end and
// deletes the source; the encrypted copy's file name, or empty on failure.
[[nodiscard]] QString
encryptDetectedFile(const PipelineShared& shared, const FileJob& job, const engine::WorkerContext& context);

// Keeps the output file encrypted between scans (in place, with the file seed).
void encryptOutputFile(const PipelineShared& shared, const FileJob& job);

}  // namespace vlt::client::pipeline
