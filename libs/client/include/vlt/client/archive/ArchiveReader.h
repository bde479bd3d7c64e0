#pragma once

#include <chrono>
#include <memory>
#include <stop_token>

#include <QString>

namespace vlt::client::archive {

// What one top-level archive may unpack, its nested archives included.
struct ExtractionLimits
{
    qint64 totalBytes = 400LL * 1024 * 1024;
    int members = 10'000;
    std::chrono::milliseconds wallTime{120'000};
    int reopenings = 16;  // fresh readers opened to get past damaged members
};

// What is left of the limits of one top-level archive while it is unpacked.
class ExtractionBudget
{
public:
    explicit ExtractionBudget(const ExtractionLimits& limits);

    [[nodiscard]] qint64 bytesLeft() const { return m_bytesLeft; }

    [[nodiscard]] int membersLeft() const { return m_membersLeft; }

    // True once the wall time of the archive has run out.
    [[nodiscard]] bool expired() const;

    // Takes one member from the count; false when none was left.
    bool takeMember();

    // Takes `bytes` from the byte budget; false when that overdraws it.
    bool takeBytes(qint64 bytes);

    // Takes one re-opening of an archive; false when none was left.
    bool takeReopening();

private:
    qint64 m_bytesLeft;
    int m_membersLeft;
    int m_reopeningsLeft;
    std::chrono::steady_clock::time_point m_deadline;
};

// What a member is, as far as extraction cares: only regular members are ever written.
enum class MemberType
{
    Regular,
    Directory,
    Link,     // symbolic or hard link
    Special,  // device, FIFO, socket
};

// One member header.
struct MemberInfo
{
    QString path;  // as stored, decoded (UTF-8, or CP949 when the bytes are not UTF-8)
    MemberType type = MemberType::Regular;
    bool encrypted = false;
};

// How writing one member ended.
enum class WriteStatus
{
    Written,
    MemberTooLarge,   // over the per-member cap; nothing kept
    ArchiveTooLarge,  // the archive's byte budget ran out; nothing kept
    TimeUp,           // the archive's wall time ran out; nothing kept
    Encrypted,        // the member's data is encrypted
    Damaged,          // the member's data cannot be read
    NotCreated,       // the member copy could not be created
    Cancelled,
};

// True when the status ends the work on the whole top-level archive.
[[nodiscard]] bool endsArchive(WriteStatus status);

// A short reason for the trace and the summary; empty for Written.
[[nodiscard]] QString statusReason(WriteStatus status);

// Reads one archive member by member with libarchive and streams regular members into files it
// creates itself (never following a link, never replacing a file). One object per archive.
class ArchiveReader
{
public:
    ArchiveReader();
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    // True for the format codes an archive can be opened by.
    [[nodiscard]] static bool supports(int formatCode);

    // Opens `path` with the handler of `formatCode` only; false with errorText() on failure.
    [[nodiscard]] bool open(const QString& path, int formatCode);

    // The next member; false at the end of the archive or when it cannot be read (failed()).
    [[nodiscard]] bool next(MemberInfo& member);

    // True when the archive could not be read to its end.
    [[nodiscard]] bool failed() const { return m_failed; }

    // libarchive's message for the last failure.
    [[nodiscard]] QString errorText() const { return m_error; }

    // True when the current member's data could not be read and the format lets a fresh reader
    // skip that member to reach the ones after it. In 7z and CAB, where members may share one
    // compressed block, not when the failing member is the first read after the last resume: it
    // most likely lies in the block of the damage, and so would every member after it.
    [[nodiscard]] bool canResume() const;

    // Opens the archive again and reads past every header already read, the damaged member's
    // included, so that next() gives the member after it. Gives up (failed() stays true) when
    // the headers read again differ or cannot be read, or when the wall time runs out.
    [[nodiscard]] bool resume(const ExtractionBudget& budget);

    // True for the formats whose members can be reached past a damaged one: each member's
    // compressed data has a known extent (ZIP, 7z, CAB, LZH). Single streams, TAR and RAR do not.
    [[nodiscard]] static bool resumable(int formatCode);

    // Streams the current member's data into a new file `name` (a bare file name) inside the
    // folder `folderFd`. Stops at `memberCap` bytes or when the budget, the wall time or `stop`
    // ends it; a file that was not written whole is removed.
    [[nodiscard]] WriteStatus writeMember(
        int folderFd, const QString& name, qint64 memberCap, ExtractionBudget& budget, const std::stop_token& stop);

    // The number of members, counted by reading the headers of `path` once; stops counting past
    // `atMost`. Zero when the archive cannot be opened.
    [[nodiscard]] static int
    countMembers(const QString& path, int formatCode, int atMost, const ExtractionBudget& budget);

private:
    struct State;
    std::unique_ptr<State> m_state;
    int m_formatCode = 0;
    QString m_path;
    bool m_failed = false;
    bool m_dataLost = false;  // the failure was in a member's data, not in a header
    bool m_firstHeader = true;
    bool m_readSinceResume = true;  // a member's data was read whole since the last resume
    int m_headers = 0;              // headers given by next()
    QString m_lastPath;
    QString m_error;
};

// The name a single-stream archive (GZIP, BZIP2) gives its one member: the archive's own name
// without its compression extension (".tgz" becomes ".tar").
[[nodiscard]] QString streamMemberName(const QString& archiveName);

// A safe file name for member `index` (from 1) of a level folder: the last path element only,
// without control characters, separators or leading dots, at most `maxBytes` UTF-8 bytes with
// the extension kept, prefixed with the index so that two members never share a name.
[[nodiscard]] QString safeMemberName(const QString& memberPath, int index, int maxBytes = 120);

}  // namespace vlt::client::archive
