#pragma once

#include <stop_token>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "vlt/client/archive/ArchiveReader.h"
#include "vlt/client/scan/DocumentFilter.h"
#include "vlt/client/scan/FileKindCheck.h"

namespace vlt {
class TraceLog;
}

namespace vlt::client::archive {

// The pattern test of one member's text against the archive's index files.
struct MemberTest
{
    int count = 0;
    QStringList infoLines;       // one per detected pattern
    QList<QByteArray> hitLines;  // same positions
    bool cancelled = false;
    QString shortfall;  // why the text could not be tested; empty when it was
};

// What the extraction asks of the worker for each member copy.
class MemberScanner
{
public:
    virtual ~MemberScanner() = default;
    virtual FileKindVerdict checkKind(const QString& copy) = 0;
    virtual FilterStep filterImage(const QString& copy, const QString& text) = 0;
    virtual FilterStep filterDocument(const QString& copy, const QString& text) = 0;
    virtual MemberTest testText(const QString& text) = 0;
    // Cell 3 of the worker's progress row.
    virtual void showStep(const QString& step) = 0;
};

// Where members go and how much of them may be unpacked.
struct ExtractionSettings
{
    QString extractFolder;          // holds one folder per level
    qint64 memberBytes = 51200000;  // the largest member copy
    int deepestLevel = 3;           // the top-level archive is level 1
    ExtractionLimits limits;
};

// The outcome of one top-level archive.
struct ExtractionOutcome
{
    int result = 0;  // 1 opened (or nothing to do), 0 skipped or not opened
    int count = 0;   // verified detections of every member
    QStringList infoLines;
    QList<QByteArray> hitLines;
    QStringList shortfalls;  // one reason per member or archive not fully scanned
    bool cancelled = false;
    bool stopped = false;  // a limit of the top-level archive ended the work early
};

// Unpacks an archive member by member, nested up to the deepest level, and has each member
// classified, turned into text and tested like a file of its kind. Member copies live in a
// folder per level under the extract folder and are gone when run() returns.
class ArchiveExtraction
{
public:
    // All references outlive this object.
    ArchiveExtraction(
        MemberScanner& scanner, TraceLog& trace, int channel, ExtractionSettings settings, std::stop_token stop);

    // Extracts `file` (its temporary copy when one is given) as an archive of `formatCode`.
    [[nodiscard]] ExtractionOutcome run(const QString& file, const QString& tempCopy, int formatCode);

private:
    struct Member;

    int
    extract(const QString& archivePath, int level, int formatCode, ExtractionBudget& budget, ExtractionOutcome& out);
    void scanMember(const Member& member, int level, ExtractionBudget& budget, ExtractionOutcome& out);
    // Gets past the damaged member `index` with a fresh reader, within the archive's budget.
    void resume(ArchiveReader& reader, int index, ExtractionBudget& budget);
    void removeCopy(const QString& path, const QString& label);
    void trace(const QString& label, const QString& value = {}) const;
    [[nodiscard]] QString levelFolder(int level) const;

    MemberScanner& m_scanner;
    TraceLog& m_trace;
    int m_channel;
    ExtractionSettings m_settings;
    std::stop_token m_stop;
};

// Merges the pattern texts of an archive's members: one information line per pattern, holding
// the results line of its last member (which already carries the earlier members' strings).
void mergeArchiveResults(QStringList& infoLines, QList<QByteArray>& hitLines);

}  // namespace vlt::client::archive
