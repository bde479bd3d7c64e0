/*
 * Reads archives through libarchive and writes one member at a time to a file, under limits on
 * bytes, members, time and re-openings. A caller opens a reader, then calls next() and, for
 * members it wants, writeMember(). After a fatal data error, resume() opens the archive again and
 * walks to the same member, so that next() continues behind it. The ExtractionBudget is handed in
 * by the caller, so several readers can draw on the same limits. The remaining functions turn
 * member paths into plain file names and statuses into reasons.
 */
#include "vlt/client/archive/ArchiveReader.h"

#include <array>
#include <cerrno>
#include <clocale>
#include <thread>

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <unistd.h>
#include <vlt/core/AnsiCodec.h>
#include <vlt/extract/FormatCodes.h>

namespace vlt::client::archive {

using namespace Qt::StringLiterals;

namespace {

constexpr size_t kBlockBytes = size_t{64} * 1024;

// Why: libarchive converts member names to the thread's locale; under the "C" locale a name that
// is not ASCII is lost. Reading under C.UTF-8 keeps every name, and only on this thread.
class Utf8Names
{
public:
    Utf8Names()
    {
        // Created once and kept for the life of the process. If the system has no C.UTF-8, the
        // thread's locale is left as it is.
        static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (utf8 != static_cast<locale_t>(nullptr)) {
            m_previous = uselocale(utf8);
        }
    }

    ~Utf8Names()
    {
        // uselocale() returns the previous locale and never null on success, so null here means
        // nothing was switched.
        if (m_previous != static_cast<locale_t>(nullptr)) {
            uselocale(m_previous);
        }
    }

    Utf8Names(const Utf8Names&) = delete;
    Utf8Names& operator=(const Utf8Names&) = delete;

private:
    locale_t m_previous = static_cast<locale_t>(nullptr);
};

bool singleStream(int formatCode)
{
    return formatCode == extract::code::kGzip || formatCode == extract::code::kBzip2;
}

// Turns on exactly the handler the format code names.
bool selectHandler(struct archive* a, int formatCode)
{
    namespace code = extract::code;
    switch (formatCode) {
    case code::kLzh:
        return archive_read_support_format_lha(a) == ARCHIVE_OK;
    case code::kRar:
        // One format code covers both RAR generations, which libarchive reads with two separate
        // handlers.
        return archive_read_support_format_rar(a) == ARCHIVE_OK && archive_read_support_format_rar5(a) == ARCHIVE_OK;
    case code::kZip:
        return archive_read_support_format_zip(a) == ARCHIVE_OK;
    case code::kTar:
        return archive_read_support_format_tar(a) == ARCHIVE_OK;
    // Why: one fixed layer, no filter bidding; bidding stacks a layer for every layer inside, and a
    // stream that decompresses to itself keeps it bidding for ever. A compressed tar is read as
    // the tar it holds (one archive, as its user sees it); any other stream is one member.
    case code::kGzip:
        return archive_read_append_filter(a, ARCHIVE_FILTER_GZIP) == ARCHIVE_OK
               && archive_read_support_format_tar(a) == ARCHIVE_OK && archive_read_support_format_raw(a) == ARCHIVE_OK;
    case code::kBzip2:
        return archive_read_append_filter(a, ARCHIVE_FILTER_BZIP2) == ARCHIVE_OK
               && archive_read_support_format_tar(a) == ARCHIVE_OK && archive_read_support_format_raw(a) == ARCHIVE_OK;
    case code::kCab:
        return archive_read_support_format_cab(a) == ARCHIVE_OK;
    case code::kSevenZip:
        return archive_read_support_format_7zip(a) == ARCHIVE_OK;
    // Makes openArchive() report "no handler for format" with the code.
    default:
        return false;
    }
}

int expectedFilter(int formatCode)
{
    if (formatCode == extract::code::kGzip) {
        return ARCHIVE_FILTER_GZIP;
    }
    return formatCode == extract::code::kBzip2 ? ARCHIVE_FILTER_BZIP2 : ARCHIVE_FILTER_NONE;
}

QString errorOf(struct archive* a)
{
    const char* text = archive_error_string(a);
    return text != nullptr ? QString::fromUtf8(text) : u"unknown error"_s;
}

// UTF-8 when the bytes are valid UTF-8, else CP949 (names written on Korean Windows).
QString decodeName(const char* raw)
{
    if (raw == nullptr) {
        return {};
    }
    const QByteArray bytes(raw);
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for a further call. The bytes B0 A1, for example, are not UTF-8 because B0 cannot start a
    // sequence, so they go to the CP949 fallback.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        return text;
    }
    return ansi::toUnicode(bytes);
}

QString pathOf(struct archive_entry* entry)
{
    // The raw bytes come first so that decodeName() can choose the encoding. If neither form
    // exists, the path is empty, and extract() passes over such a member.
    const char* raw = archive_entry_pathname(entry);
    return raw != nullptr ? decodeName(raw) : QString::fromUtf8(archive_entry_pathname_utf8(entry));
}

MemberType typeOf(struct archive_entry* entry)
{
    // Tested before the file type, because a hard link can carry the type of a regular file while
    // having no data of its own.
    if (archive_entry_hardlink(entry) != nullptr) {
        return MemberType::Link;
    }
    switch (archive_entry_filetype(entry)) {
    // An entry without a stated type counts as a regular file, so its content is still read.
    case 0:
    case AE_IFREG:
        return MemberType::Regular;
    case AE_IFDIR:
        return MemberType::Directory;
    case AE_IFLNK:
        return MemberType::Link;
    default:
        return MemberType::Special;
    }
}

// Frees a reader. Why: freeing a reader that failed on a hostile header can take minutes (a 7z
// header may declare 10^8 folders, all walked again on free); such a reader is freed on a thread
// of its own so that the scan goes on.
void freeReader(struct archive* a, bool failed)
{
    if (a == nullptr) {
        return;
    }
    if (!failed) {
        archive_read_free(a);
        return;
    }
    // The thread owns `a` from here on; callers must have copied any error text before and must
    // not touch the handle again.
    std::thread([a] { archive_read_free(a); }).detach();
}

// On success the caller owns the handle and must free it; on failure it is null and `error` says
// why.
struct archive* openArchive(const QString& path, int formatCode, QString& error)
{
    struct archive* a = archive_read_new();
    if (a == nullptr) {
        error = u"out of memory"_s;
        return nullptr;
    }
    if (!selectHandler(a, formatCode)) {
        error = u"no handler for format "_s + QString::number(formatCode);
        archive_read_free(a);
        return nullptr;
    }
    if (archive_read_open_filename(a, QFile::encodeName(path).constData(), kBlockBytes) != ARCHIVE_OK) {
        // Copied before freeing, since the message belongs to the handle.
        error = errorOf(a);
        freeReader(a, true);
        return nullptr;
    }
    return a;
}

// Writes all of `data` to `fd`; false on a write error.
bool writeAll(int fd, const char* data, size_t size)
{
    // write() may take only part of the data: if 40000 of 65536 bytes are taken, the next round
    // starts at byte 40000 with 25536 left. A result of 0 counts as an error, as repeating it
    // could loop without end.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// The deadline uses the steady clock, so a change of the system time neither shortens nor extends
// it.
ExtractionBudget::ExtractionBudget(const ExtractionLimits& limits)
    : m_bytesLeft(limits.totalBytes)
    , m_membersLeft(limits.members)
    , m_reopeningsLeft(limits.reopenings)
    , m_deadline(std::chrono::steady_clock::now() + limits.wallTime)
{}

bool ExtractionBudget::expired() const
{
    return std::chrono::steady_clock::now() >= m_deadline;
}

bool ExtractionBudget::takeMember()
{
    if (m_membersLeft <= 0) {
        return false;
    }
    --m_membersLeft;
    return true;
}

// The amount is subtracted even when it does not fit, so once the budget is below zero later calls
// fail too. With 100 left, taking 60 leaves 40 and succeeds; another 60 gives −20 and fails.
// Reaching exactly 0 is allowed.
bool ExtractionBudget::takeBytes(qint64 bytes)
{
    m_bytesLeft -= bytes;
    return m_bytesLeft >= 0;
}

bool ExtractionBudget::takeReopening()
{
    if (m_reopeningsLeft <= 0) {
        return false;
    }
    --m_reopeningsLeft;
    return true;
}

// These statuses affect the whole archive; after the others the next member can still be tried.
bool endsArchive(WriteStatus status)
{
    return status == WriteStatus::ArchiveTooLarge || status == WriteStatus::TimeUp || status == WriteStatus::Cancelled;
}

QString statusReason(WriteStatus status)
{
    switch (status) {
    case WriteStatus::Written:
        return {};
    case WriteStatus::MemberTooLarge:
        return u"archive member over the size limit"_s;
    case WriteStatus::ArchiveTooLarge:
        return u"archive over the unpacked size limit"_s;
    case WriteStatus::TimeUp:
        return u"archive over the time limit"_s;
    case WriteStatus::Encrypted:
        return u"password-protected archive member"_s;
    case WriteStatus::Damaged:
        return u"damaged archive member"_s;
    case WriteStatus::NotCreated:
        return u"archive member copy not created"_s;
    case WriteStatus::Cancelled:
        return u"cancelled"_s;
    }
    return {};
}

struct ArchiveReader::State
{
    struct archive* archive = nullptr;
    // Owned by `archive` and overwritten by the next header read, so it must not be freed or kept.
    struct archive_entry* entry = nullptr;
    // Set when libarchive itself reported the failure; it selects the freeing on a separate
    // thread.
    bool failed = false;

    ~State() { freeReader(archive, failed); }
};

ArchiveReader::ArchiveReader()
    : m_state(std::make_unique<State>())
{}

ArchiveReader::~ArchiveReader() = default;

bool ArchiveReader::supports(int formatCode)
{
    return extract::kindOfCode(formatCode) == extract::FileKind::Archive;
}

// One archive per reader: the header count and the first-header flag are not reset here.
bool ArchiveReader::open(const QString& path, int formatCode)
{
    const Utf8Names names;
    m_formatCode = formatCode;
    m_path = path;
    m_state->archive = openArchive(path, formatCode, m_error);
    m_failed = m_state->archive == nullptr;
    return !m_failed;
}

bool ArchiveReader::next(MemberInfo& member)
{
    if (m_state->archive == nullptr || m_failed) {
        return false;
    }
    const Utf8Names names;
    const int r = archive_read_next_header(m_state->archive, &m_state->entry);
    // The regular end leaves m_failed unset, which is how the caller tells a complete walk from a
    // damaged archive.
    if (r == ARCHIVE_EOF) {
        return false;
    }
    // A warning still delivers a usable header; every other result ends the walk.
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
        m_failed = true;
        m_state->failed = true;
        m_error = errorOf(m_state->archive);
        return false;
    }
    if (m_firstHeader && archive_filter_code(m_state->archive, 0) != expectedFilter(m_formatCode)) {
        // Why: the raw handler takes any bytes; a stream that is not the named compression is no archive.
        m_failed = true;
        m_error = u"not a compressed stream of the expected kind"_s;
        return false;
    }
    m_firstHeader = false;
    // Counts every header delivered, folders and links included, because resume() must read
    // exactly as many to reach the same place.
    ++m_headers;
    struct archive_entry* entry = m_state->entry;
    member.type = typeOf(entry);
    member.encrypted = archive_entry_is_encrypted(entry) != 0;
    m_lastPath = pathOf(entry);
    // A bare compressed stream has no member table, so its name is derived from the archive's file
    // name. A compressed tar is read by the tar handler and keeps its own names.
    const bool rawStream = singleStream(m_formatCode) && archive_format(m_state->archive) == ARCHIVE_FORMAT_RAW;
    member.path = rawStream ? streamMemberName(QFileInfo(m_path).fileName()) : m_lastPath;
    return true;
}

bool ArchiveReader::resumable(int formatCode)
{
    namespace code = extract::code;
    return formatCode == code::kZip || formatCode == code::kSevenZip || formatCode == code::kCab
           || formatCode == code::kLzh;
}

// 7z and CAB can pack several members into one compressed block, so damage tends to hit the
// following members as well. They need one member written since the last resume before another
// try; two damaged members in a row end the archive. In ZIP and LZH each member stands alone and
// may be resumed each time.
bool ArchiveReader::canResume() const
{
    namespace code = extract::code;
    const bool sharedBlocks = m_formatCode == code::kSevenZip || m_formatCode == code::kCab;
    return m_failed && m_dataLost && resumable(m_formatCode) && (m_readSinceResume || !sharedBlocks);
}

bool ArchiveReader::resume(const ExtractionBudget& budget)
{
    if (!canResume()) {
        return false;
    }
    // Why: one try per damaged member; whatever happens below, this failure is not retried.
    m_dataLost = false;
    const Utf8Names names;
    QString error;
    struct archive* a = openArchive(m_path, m_formatCode, error);
    if (a == nullptr) {
        m_error = error;
        return false;
    }
    // Why: a ZIP with a central directory seeks from header to header, so reading past the
    // members already handled costs a header read each; other formats skip the data by size.
    struct archive_entry* entry = nullptr;
    // After five headers delivered, five are read again, so the next call of next() returns the
    // sixth. The damaged member itself is not retried.
    for (int i = 0; i < m_headers; ++i) {
        if (budget.expired()) {
            m_error = u"time limit reached while reading the archive again"_s;
            freeReader(a, true);
            return false;
        }
        const int r = archive_read_next_header(a, &entry);
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
            m_error = r == ARCHIVE_EOF ? u"fewer members when read again"_s : errorOf(a);
            freeReader(a, true);
            return false;
        }
    }
    if (entry == nullptr || pathOf(entry) != m_lastPath) {
        // Why: a reader that does not land on the same member would shift every member after it.
        m_error = u"another member found when read again"_s;
        freeReader(a, true);
        return false;
    }
    // The new handle replaces the old one only after it has reached the right member; every
    // earlier return leaves the reader failed, and next() keeps returning false.
    freeReader(m_state->archive, true);
    m_state->archive = a;
    m_state->entry = entry;
    m_state->failed = false;
    m_failed = false;
    m_readSinceResume = false;
    return true;
}

// Needs a preceding next() that returned true. The file exists afterwards only if the result is
// Written.
WriteStatus ArchiveReader::writeMember(
    int folderFd, const QString& name, qint64 memberCap, ExtractionBudget& budget, const std::stop_token& stop)
{
    if (m_state->entry == nullptr || m_failed) {
        return WriteStatus::Damaged;
    }
    if (archive_entry_is_data_encrypted(m_state->entry) != 0) {
        return WriteStatus::Encrypted;
    }
    const QByteArray fileName = QFile::encodeName(name);
    // O_EXCL refuses an existing name, so nothing is overwritten, and the name is resolved against
    // the open folder rather than a path that could change meanwhile.
    const int fd = ::openat(folderFd, fileName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return WriteStatus::NotCreated;
    }
    std::array<char, kBlockBytes> block{};
    qint64 written = 0;
    WriteStatus status = WriteStatus::Written;
    // Stop request and deadline are checked for each block, so a very large member cannot hold up
    // a cancel until its end.
    while (true) {
        if (stop.stop_requested()) {
            status = WriteStatus::Cancelled;
            break;
        }
        if (budget.expired()) {
            status = WriteStatus::TimeUp;
            break;
        }
        const la_ssize_t n = archive_read_data(m_state->archive, block.data(), block.size());
        if (n == 0) {
            break;
        }
        if (n < 0) {
            m_error = errorOf(m_state->archive);
            status = archive_entry_is_encrypted(m_state->entry) != 0 ? WriteStatus::Encrypted : WriteStatus::Damaged;
            // Only a fatal error makes the reader unusable. After a lesser one just this member is
            // lost and next() can go on without resuming.
            m_failed = n == ARCHIVE_FATAL;
            m_dataLost = m_failed;
            m_state->failed = m_failed;
            break;
        }
        // Tested before writing, so the copy never grows past the cap. With a cap of 100000, a
        // first block of 65536 passes and a second one would make 131072, so it is refused. A
        // member of exactly the cap is accepted.
        if (written + n > memberCap) {
            status = WriteStatus::MemberTooLarge;
            break;
        }
        // Counts unpacked bytes, not packed ones, and also those of members that are later given
        // up.
        if (!budget.takeBytes(n)) {
            status = WriteStatus::ArchiveTooLarge;
            break;
        }
        if (!writeAll(fd, block.data(), static_cast<size_t>(n))) {
            status = WriteStatus::NotCreated;
            break;
        }
        written += n;
    }
    ::close(fd);
    if (status != WriteStatus::Written) {
        ::unlinkat(folderFd, fileName.constData(), 0);
    } else {
        // Tells canResume() that the reader got past the damaged stretch.
        m_readSinceResume = true;
    }
    return status;
}

// Returns 0 when the archive cannot be opened, and the headers read so far when one is damaged or
// time runs out.
int ArchiveReader::countMembers(const QString& path, int formatCode, int atMost, const ExtractionBudget& budget)
{
    const Utf8Names names;
    QString error;
    struct archive* a = openArchive(path, formatCode, error);
    if (a == nullptr) {
        return 0;
    }
    int count = 0;
    struct archive_entry* entry = nullptr;
    bool failed = false;
    // Runs to one past the limit: with atMost 1000 the result is at most 1001, enough to show that
    // there are more, without walking a huge archive to its end.
    while (count <= atMost && !budget.expired()) {
        const int r = archive_read_next_header(a, &entry);
        failed = r != ARCHIVE_OK && r != ARCHIVE_WARN && r != ARCHIVE_EOF;
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
            break;
        }
        ++count;
    }
    freeReader(a, failed);
    return count;
}

// "logs.tgz" gives "logs.tar", "a.txt.gz" gives "a.txt", and "data" without a known suffix gives
// "data.out".
QString streamMemberName(const QString& archiveName)
{
    const QString upper = archiveName.toUpper();
    for (const auto& [suffix, replacement] : {std::pair{u".TGZ"_s, u".tar"_s},
                                              std::pair{u".TBZ2"_s, u".tar"_s},
                                              std::pair{u".TBZ"_s, u".tar"_s},
                                              std::pair{u".GZ"_s, QString()},
                                              std::pair{u".BZ2"_s, QString()}}) {
        // The size test keeps a name that is nothing but the suffix from becoming empty: ".gz"
        // turns into ".gz.out".
        if (upper.endsWith(suffix) && upper.size() > suffix.size()) {
            return archiveName.chopped(suffix.size()) + replacement;
        }
    }
    return archiveName + u".out"_s;
}

// Reduces a member path to a single file name without folders. Member 7 with the path
// "..\x/b:c.txt" becomes "7_b_c.txt".
QString safeMemberName(const QString& memberPath, int index, int maxBytes)
{
    QString name = memberPath;
    name.replace(u'\\', u'/');
    name = name.section(u'/', -1);
    QString clean;
    for (const QChar c : name) {
        // Format characters include the invisible ones that reverse the text direction and could
        // disguise an extension.
        const bool unsafe = c.category() == QChar::Other_Control || c.category() == QChar::Other_Format || c == u':'
                            || c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' || c == u'|';
        clean.append(unsafe ? u'_' : c);
    }
    // Leading dots go so that ".." or a hidden name cannot result; if nothing is left, the name
    // becomes "member".
    while (clean.startsWith(u'.') || clean.startsWith(u' ')) {
        clean.remove(0, 1);
    }
    clean = clean.trimmed();
    if (clean.isEmpty()) {
        clean = u"member"_s;
    }
    // The index keeps members with equal names apart: "a/x.txt" and "b/x.txt" as members 1 and 2
    // become "1_x.txt" and "2_x.txt".
    const QString prefix = QString::number(index) + u'_';
    const qsizetype dot = clean.lastIndexOf(u'.');
    // An extension of up to 16 characters, dot included, survives the shortening below; a longer
    // one is treated as part of the stem.
    QString extension = dot > 0 && clean.size() - dot <= 16 ? clean.mid(dot) : QString();
    QString stem = clean.left(clean.size() - extension.size());
    const auto bytes = [&] {
        return (prefix + stem + extension).toUtf8().size();
    };
    // The limit is in UTF-8 bytes, where a Korean syllable takes three, so the length is measured
    // again after each cut. Index and extension are never shortened.
    while (bytes() > maxBytes && !stem.isEmpty()) {
        // Both halves of a surrogate pair go together, as a lone half is not valid text.
        stem.chop(stem.size() >= 2 && stem.back().isLowSurrogate() ? 2 : 1);
    }
    return prefix + stem + extension;
}

}  // namespace vlt::client::archive
