/*
 * Unpacks an archive member by member into one folder per nesting level, hands each copy to the
 * MemberScanner and removes it before the next member is read. run() sets up the folder and a
 * single budget, extract() walks one archive, and scanMember() calls extract() again when a member
 * is itself an archive. That recursion shares one budget and one ExtractionOutcome, so a limit or
 * a cancel met deep inside also ends the outer loops. Hits add up in the outcome, and content that
 * could not be read is noted there as a shortfall.
 */
#include "vlt/client/archive/ArchiveExtraction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vlt/core/TraceLog.h>

namespace vlt::client::archive {

using namespace Qt::StringLiterals;
using extract::FileKind;

namespace {

// An open level folder; its stale entries (left by a run that died) are removed on opening.
class LevelFolder
{
public:
    // The result of mkdir is ignored because the folder may already exist; the open decides. On
    // failure fd() stays −1, which the caller must test.
    explicit LevelFolder(const QString& path)
    {
        const QByteArray name = QFile::encodeName(path);
        ::mkdir(name.constData(), 0700);
        // Why: O_NOFOLLOW makes a link planted in place of the folder fail instead of being used.
        m_fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (m_fd >= 0) {
            clear();
        }
    }

    ~LevelFolder()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }

    LevelFolder(const LevelFolder&) = delete;
    LevelFolder& operator=(const LevelFolder&) = delete;

    [[nodiscard]] int fd() const { return m_fd; }

private:
    void clear() const
    {
        // closedir() also closes the descriptor given to fdopendir(), so the listing runs on a
        // duplicate and m_fd stays open for creating member copies.
        const int copy = ::dup(m_fd);
        DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
        if (dir == nullptr) {
            if (copy >= 0) {
                ::close(copy);
            }
            return;
        }
        // Member copies are created with O_EXCL, so a leftover of the same name would make the
        // write fail. Flag 0 removes files and links but not subfolders.
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name(entry->d_name);
            if (name != "." && name != "..") {
                ::unlinkat(m_fd, entry->d_name, 0);
            }
        }
        ::closedir(dir);
    }

    int m_fd = -1;
};

// Matches the two spellings "fla" and "FLA" only; "a.Fla" is unpacked like any other file.
bool isFlashName(const QString& path)
{
    const QString suffix = QFileInfo(path).fileName().section(u'.', -1);
    return path.contains(u'.') && (suffix == u"fla" || suffix == u"FLA");
}

// An empty reason means nothing was missed, so callers can pass on a reason without testing it.
void addShortfall(ExtractionOutcome& out, const QString& reason)
{
    if (!reason.isEmpty()) {
        out.shortfalls.append(reason);
    }
}

}  // namespace

struct ArchiveExtraction::Member
{
    int index = 0;
    // Never below `index`, even when the counting pass came up short.
    int total = 0;
    QString copy;
    QString prefix;  // "(i/n)"
};

ArchiveExtraction::ArchiveExtraction(
    MemberScanner& scanner, TraceLog& trace, int channel, ExtractionSettings settings, std::stop_token stop)
    : m_scanner(scanner)
    , m_trace(trace)
    , m_channel(channel)
    , m_settings(std::move(settings))
    , m_stop(std::move(stop))
{}

void ArchiveExtraction::trace(const QString& label, const QString& value) const
{
    m_trace.trace(m_channel, label, value);
}

// With the folder "/x" and level 2 this gives "/x/L2/"; the closing slash lets a member name be
// appended directly.
QString ArchiveExtraction::levelFolder(int level) const
{
    QString root = m_settings.extractFolder;
    if (!root.endsWith(u'/')) {
        root += u'/';
    }
    return root + u'L' + QString::number(level) + u'/';
}

ExtractionOutcome ArchiveExtraction::run(const QString& file, const QString& tempCopy, int formatCode)
{
    ExtractionOutcome out;
    // The time limit starts here and covers all nested archives, not each one anew.
    ExtractionBudget budget(m_settings.limits);
    QDir().mkpath(m_settings.extractFolder);
    const QString input = !tempCopy.isEmpty() && QFileInfo::exists(tempCopy) ? tempCopy : file;
    out.result = extract(input, 1, formatCode, budget, out);
    // rmdir() removes empty folders only, so a level folder that still holds a copy stays until
    // the next run clears it.
    for (int level = m_settings.deepestLevel; level >= 1; --level) {
        QDir().rmdir(levelFolder(level));
    }
    out.count = std::max(out.count, 0);
    return out;
}

// Returns 1 when the archive was walked, even if damage or a limit cut the walk short, and when it
// lies too deep; 0 when it was skipped or could not be opened. What was missed is told by the
// shortfalls, not by this value.
int ArchiveExtraction::extract(
    const QString& archivePath, int level, int formatCode, ExtractionBudget& budget, ExtractionOutcome& out)
{
    if (level > m_settings.deepestLevel) {
        // Why: deeper archives are left unopened on purpose, but their content was not read.
        addShortfall(out, u"archive nested too deep"_s);
        return 1;
    }
    if (isFlashName(archivePath)) {
        trace(u"W_ExtractFile - skip"_s, u'.' + QFileInfo(archivePath).suffix());
        return 0;
    }
    if (!ArchiveReader::supports(formatCode)) {
        addShortfall(out, u"archive format not supported"_s);
        return 0;
    }
    ArchiveReader reader;
    if (!reader.open(archivePath, formatCode)) {
        trace(u"W_ExtractFile OpenFile error("_s + reader.errorText() + u')');
        addShortfall(out, u"archive not opened"_s);
        return 0;
    }
    const LevelFolder folder(levelFolder(level));
    if (folder.fd() < 0) {
        trace(u"W_ExtractFile OpenFile error("_s + levelFolder(level) + u')');
        addShortfall(out, u"archive member copy not created"_s);
        return 0;
    }
    // The count comes from a separate pass with its own reader and serves only the "(i/n)" prefix,
    // so a wrong total does not change which members are scanned.
    const int total = ArchiveReader::countMembers(archivePath, formatCode, budget.membersLeft(), budget);
    int countBefore = out.count;
    MemberInfo info;
    for (int index = 1; !out.stopped && !out.cancelled; ++index) {
        if (m_stop.stop_requested()) {
            out.cancelled = true;
            break;
        }
        if (!reader.next(info)) {
            break;
        }
        // Taken before the type is looked at, so folders and skipped entries use up the member
        // limit too.
        if (!budget.takeMember()) {
            addShortfall(out, u"archive over the member limit"_s);
            out.stopped = true;
            break;
        }
        if (budget.expired()) {
            addShortfall(out, statusReason(WriteStatus::TimeUp));
            out.stopped = true;
            break;
        }
        if (info.type == MemberType::Directory) {
            continue;
        }
        const QString path = info.path.trimmed();
        if (path.isEmpty()) {
            continue;
        }
        if (path.endsWith(u'/') || path.endsWith(u'\\')) {
            trace(u"ItemPath["_s + QString::number(index) + u']', path);
            continue;
        }
        if (info.type != MemberType::Regular) {
            trace(u"W_ExtractFile OpenFile error("_s + u"not a regular file: "_s + path + u')');
            addShortfall(out, u"link or device member not extracted"_s);
            continue;
        }
        const QString name = safeMemberName(path, index);
        const WriteStatus status = info.encrypted
                                       ? WriteStatus::Encrypted
                                       : reader.writeMember(folder.fd(), name, m_settings.memberBytes, budget, m_stop);
        if (status != WriteStatus::Written) {
            trace(u"W_ExtractFile OpenFile error("_s + statusReason(status) + u')');
            if (status == WriteStatus::Cancelled) {
                out.cancelled = true;
                break;
            }
            // Statuses that concern one member let the loop go on; an exhausted size or time
            // budget sets `stopped`, which the loop condition sees after the continue.
            addShortfall(out, statusReason(status));
            out.stopped = endsArchive(status);
            // True only after a fatal read error. If resuming fails, the reader stays failed,
            // next() returns false and the walk ends as a damaged archive.
            if (reader.canResume()) {
                resume(reader, index, budget);
            }
            continue;
        }
        // The count can be lower than the index, for instance when the counting pass ran out of
        // time: total 3 at index 4 shows "(4/4)", not "(4/3)".
        const Member member{index,
                            std::max(total, index),
                            levelFolder(level) + name,
                            u"(%1/%2)"_s.arg(index).arg(std::max(total, index))};
        scanMember(member, level, budget, out);
    }
    if (reader.failed()) {
        trace(u"W_ExtractFile OpenFile error("_s + reader.errorText() + u')');
        addShortfall(out, u"damaged archive"_s);
    }
    // `out` is shared by all levels, so the count at entry is subtracted to trace the hits of this
    // archive and those nested in it.
    trace(u"FilePatternProcessing result total count"_s, u'[' + QString::number(out.count - countBefore) + u']');
    return 1;
}

// The budget is charged before the attempt, so failed re-openings count as well and an archive
// full of damage cannot cause endless rereading.
void ArchiveExtraction::resume(ArchiveReader& reader, int index, ExtractionBudget& budget)
{
    const QString after = QString::number(index);
    if (!budget.takeReopening()) {
        trace(u"W_ExtractFile Reopen error(re-opening limit reached)"_s, after);
        return;
    }
    if (!reader.resume(budget)) {
        trace(u"W_ExtractFile Reopen error("_s + reader.errorText() + u')', after);
        return;
    }
    trace(u"W_ExtractFile Reopen"_s, after);
}

// `result` becomes 1 when a filter wrote the text file or a nested archive was walked. Only the
// first case has text to test, hence the `nested` flag.
void ArchiveExtraction::scanMember(const Member& member, int level, ExtractionBudget& budget, ExtractionOutcome& out)
{
    const QString text = member.copy + u".txt"_s;
    m_scanner.showStep(member.prefix + u"대상확인"_s);
    const FileKindVerdict kind = m_scanner.checkKind(member.copy);
    addShortfall(out, kind.shortfall);
    int result = 0;
    bool nested = false;
    if (kind.processed) {
        switch (kind.kind) {
        case FileKind::Archive:
            nested = true;
            result = extract(member.copy, level + 1, kind.formatCode, budget, out);
            break;
        case FileKind::Image: {
            m_scanner.showStep(member.prefix + u"이미지필터링"_s);
            const FilterStep step = m_scanner.filterImage(member.copy, text);
            result = step.written ? 1 : 0;
            addShortfall(out, step.shortfall);
            trace(u"FileImgFiltering result"_s, u'[' + QString::number(result) + u']');
            break;
        }
        case FileKind::Document: {
            m_scanner.showStep(member.prefix + u"문서필터링"_s);
            const FilterStep step = m_scanner.filterDocument(member.copy, text);
            result = step.written ? 1 : 0;
            addShortfall(out, step.shortfall);
            break;
        }
        case FileKind::Other:
            break;
        }
    }
    // Asked again here because the filters and nested extraction can take long; a stop skips the
    // pattern test but still removes the copies below.
    if (m_stop.stop_requested()) {
        out.cancelled = true;
    } else if (result == 1 && !nested) {
        m_scanner.showStep(member.prefix + u"패턴확인"_s);
        const MemberTest test = m_scanner.testText(text);
        trace(u"FilePatternProcessing result count"_s, u'[' + QString::number(test.count) + u']');
        // The plain assignment loses nothing: the loop in extract() reaches this only while
        // `cancelled` is false, and nested archives do not take this branch.
        out.cancelled = test.cancelled;
        addShortfall(out, test.shortfall);
        if (test.count > 0) {
            out.count += test.count;
            out.infoLines += test.infoLines;
            out.hitLines += test.hitLines;
        }
    }
    const bool tested = result == 1;
    removeCopy(member.copy, tested ? u"Delete Failed(2-1)"_s : u"Delete Failed(1-1)"_s);
    removeCopy(text, tested ? u"Delete Failed(2-2)"_s : u"Delete Failed(1-2)"_s);
}

// A missing file is normal, since only the filters produce the text file.
void ArchiveExtraction::removeCopy(const QString& path, const QString& label)
{
    if (!QFileInfo::exists(path)) {
        return;
    }
    if (!QFile::remove(path)) {
        trace(label, path);
        ::unlink(QFile::encodeName(path).constData());
    }
}

// A repeated info line keeps its first position but takes the hit lines of its last occurrence: A,
// B, A with hits 1, 2, 3 becomes A, B with 3, 2. value() supplies an empty entry when hitLines is
// the shorter list.
void mergeArchiveResults(QStringList& infoLines, QList<QByteArray>& hitLines)
{
    QStringList mergedInfo;
    QList<QByteArray> mergedHits;
    for (qsizetype i = 0; i < infoLines.size(); ++i) {
        const qsizetype at = mergedInfo.indexOf(infoLines[i]);
        if (at >= 0) {
            mergedHits[at] = hitLines.value(i);
        } else {
            mergedInfo.append(infoLines[i]);
            mergedHits.append(hitLines.value(i));
        }
    }
    infoLines = mergedInfo;
    hitLines = mergedHits;
}

}  // namespace vlt::client::archive
