/*
 * Reads named members out of a ZIP by driving libarchive through callbacks over a Qt device.
 * open() lists the archive and settles on one of two ways to walk it; the listing maps names to
 * entry positions. Later reads walk the same way, because those positions count headers in that
 * walk. A session only moves forward: begin() starts one, stepTo() advances the cursor and
 * readEntry() takes the bytes, so going back means a new session. The totals of bytes read and
 * headers visited carry over between sessions. open() must come first, since without its listing
 * each name counts as missing.
 */
#include "ZipArchive.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include <archive_entry.h>

namespace vlt::extract::zipxml {
namespace {

constexpr qsizetype kReadBlock = qsizetype{16} * 1024;

// Latin-1 gives one character for each byte, so a name with no UTF-8 form still becomes a usable
// key. An entry without a path yields an empty string, which list() counts but does not index.
QString entryName(struct archive_entry* entry)
{
    if (const char* utf8 = archive_entry_pathname_utf8(entry)) {
        return QString::fromUtf8(utf8);
    }
    if (const char* raw = archive_entry_pathname(entry)) {
        return QString::fromLatin1(raw);
    }
    return {};
}

}  // namespace

// The archive begins where the device stands now, not at its byte 0. The device is held by
// reference and must outlive this object.
ZipArchive::ZipArchive(QIODevice& in, const ZipCaps& caps)
    : m_in(in)
    , m_caps(caps)
    , m_start(in.pos())
    , m_size(std::max<qint64>(0, in.size() - in.pos()))
    , m_input(kReadBlock)
    , m_output(kReadBlock)
{}

ZipArchive::~ZipArchive()
{
    end();
}

la_ssize_t ZipArchive::readCallback(struct archive* a, void* self, const void** buffer)
{
    auto* zip = static_cast<ZipArchive*>(self);
    // Zero bytes tell libarchive the input has ended. The block stays in m_input until the next
    // call, as libarchive reads it from there.
    const qint64 n = zip->m_in.read(zip->m_input.data(), static_cast<qint64>(zip->m_input.size()));
    if (n < 0) {
        archive_set_error(a, EIO, "read failed");
        return ARCHIVE_FATAL;
    }
    *buffer = zip->m_input.data();
    return static_cast<la_ssize_t>(n);
}

la_int64_t ZipArchive::seekCallback(struct archive* /*a*/, void* self, la_int64_t offset, int whence)
{
    auto* zip = static_cast<ZipArchive*>(self);
    // Offsets are relative to m_start. With a start of 100 and a size of 1000, SEEK_END with -22
    // gives 978, and the device moves to 1078.
    qint64 target = 0;
    switch (whence) {
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = zip->m_in.pos() - zip->m_start + offset;
        break;
    case SEEK_END:
        target = zip->m_size + offset;
        break;
    default:
        return ARCHIVE_FATAL;
    }
    if (target < 0 || target > zip->m_size || !zip->m_in.seek(zip->m_start + target)) {
        return ARCHIVE_FATAL;
    }
    return target;
}

// Skipping less than asked is allowed: libarchive reads through the rest, so a failed seek can
// simply report 0.
la_int64_t ZipArchive::skipCallback(struct archive* /*a*/, void* self, la_int64_t request)
{
    auto* zip = static_cast<ZipArchive*>(self);
    const qint64 here = zip->m_in.pos() - zip->m_start;
    const qint64 step = std::clamp<qint64>(request, 0, zip->m_size - here);
    if (!zip->m_in.seek(zip->m_start + here + step)) {
        return 0;
    }
    return step;
}

bool ZipArchive::begin(Mode mode)
{
    end();
    if (!m_in.seek(m_start)) {
        return false;
    }
    m_archive = archive_read_new();
    if (m_archive == nullptr) {
        return false;
    }
    if (mode == Mode::Seekable) {
        archive_read_support_format_zip_seekable(m_archive);
        archive_read_set_seek_callback(m_archive, &ZipArchive::seekCallback);
    } else {
        archive_read_support_format_zip_streamable(m_archive);
    }
    archive_read_set_read_callback(m_archive, &ZipArchive::readCallback);
    archive_read_set_skip_callback(m_archive, &ZipArchive::skipCallback);
    archive_read_set_callback_data(m_archive, this);
    // The callbacks must be registered before this call, which may already read through them.
    if (archive_read_open1(m_archive) != ARCHIVE_OK) {
        end();
        return false;
    }
    // Kept for later sessions, so that read() and readInOrder() count entries as the last listing
    // did.
    m_mode = mode;
    m_cursor = -1;
    return true;
}

void ZipArchive::end()
{
    if (m_archive != nullptr) {
        archive_read_free(m_archive);
        m_archive = nullptr;
    }
    m_cursor = -1;
}

bool ZipArchive::list(Mode mode)
{
    m_names.clear();
    m_index.clear();
    m_listingCut = false;
    if (!begin(mode)) {
        return false;
    }
    bool atEnd = false;
    int count = 0;
    while (true) {
        struct archive_entry* entry = nullptr;
        const int r = archive_read_next_header(m_archive, &entry);
        if (r == ARCHIVE_EOF) {
            atEnd = true;
            break;
        }
        if (r < ARCHIVE_WARN) {
            break;
        }
        // Tested after a header was found, so an archive with exactly maxMembers entries reaches
        // its end and is not marked as cut.
        if (count >= m_caps.maxMembers) {
            break;
        }
        const QString name = entryName(entry);
        // The first of several equal names wins, yet each entry takes a position: a, a, b gives a
        // = 0 and b = 2. stepTo() relies on this, as it counts headers and not names.
        if (!name.isEmpty() && !m_index.contains(name)) {
            m_index.insert(name, count);
            m_names.append(name);
        }
        ++count;
        m_cursor = count - 1;
    }
    m_listingCut = !atEnd;
    end();
    // An archive that ends cleanly with no entries counts as listed; one that breaks at its first
    // header does not.
    return atEnd || count > 0;
}

bool ZipArchive::open()
{
    if (list(Mode::Seekable) && !m_names.isEmpty()) {
        return true;
    }
    // Why: a truncated file has lost its central directory, but its local headers still lead to
    // the members before the cut.
    const bool seekableEmpty = !m_listingCut;
    if (list(Mode::Streaming) && !m_names.isEmpty()) {
        return true;
    }
    // An empty archive is still an archive.
    return seekableEmpty && list(Mode::Seekable);
}

bool ZipArchive::stepTo(int target, struct archive_entry** entry, MemberData& data)
{
    while (m_cursor < target) {
        // The visit budget spans the object's lifetime. Running out leaves the session open,
        // whereas a broken header closes it.
        if (++m_headerVisits > m_caps.maxHeaderVisits) {
            data.status = MemberStatus::Capped;
            return false;
        }
        const int r = archive_read_next_header(m_archive, entry);
        if (r < ARCHIVE_WARN || r == ARCHIVE_EOF) {
            end();
            data.status = MemberStatus::Damaged;
            return false;
        }
        ++m_cursor;
    }
    return true;
}

MemberData ZipArchive::readEntry(struct archive_entry* entry, qint64 limit)
{
    MemberData data;
    if (archive_entry_is_data_encrypted(entry) > 0) {
        data.status = MemberStatus::Encrypted;
        return data;
    }
    qint64 memberCap = m_caps.memberBytes;
    if (limit > 0) {
        memberCap = std::min(memberCap, limit);
    }
    data.status = MemberStatus::Complete;
    while (true) {
        const la_ssize_t n = archive_read_data(m_archive, m_output.data(), m_output.size());
        if (n == 0) {
            break;
        }
        if (n < 0) {
            end();
            data.status = MemberStatus::Damaged;
            break;
        }
        // Both budgets bound each block. With a limit of 20000 and a longer member, the first
        // block gives 16384 bytes and the second only 3616, which marks the member as Capped. A
        // member that ends exactly at the limit stays Complete.
        const qint64 room = std::min(memberCap - data.bytes.size(), m_caps.totalBytes - m_totalRead);
        const qint64 take = std::min<qint64>(n, std::max<qint64>(room, 0));
        data.bytes.append(m_output.data(), static_cast<qsizetype>(take));
        m_totalRead += take;
        const qint64 size = data.bytes.size();
        // Integer division: for a 40000-byte input the ratio of 500 is exceeded from 20040000
        // bytes on, which is above the 16 MiB floor.
        const bool bomb = size > m_caps.bombFloorBytes && size / std::max<qint64>(m_size, 1) > m_caps.bombRatio;
        if (take < n || bomb) {
            data.status = MemberStatus::Capped;
            break;
        }
    }
    return data;
}

MemberData ZipArchive::read(const QString& name, qint64 limit)
{
    MemberData data;
    const auto found = m_index.constFind(name);
    if (found == m_index.cend()) {
        return data;
    }
    const int target = *found;
    // An entry at or before the cursor has already been passed, so reaching it takes a new
    // session; a later one continues in the open session.
    if (m_archive == nullptr || target <= m_cursor) {
        // Why: reopening lists the central directory again; count that as stepping over headers.
        m_headerVisits += m_names.size();
        if (!begin(m_mode)) {
            data.status = MemberStatus::Damaged;
            return data;
        }
    }
    struct archive_entry* entry = nullptr;
    if (!stepTo(target, &entry, data)) {
        return data;
    }
    return readEntry(entry, limit);
}

void ZipArchive::readInOrder(const QStringList& names, const std::function<bool(const QString&, MemberData&&)>& use)
{
    const auto count = static_cast<int>(names.size());
    std::vector<std::pair<int, int>> wanted;  // archive index, position in `names`
    for (int i = 0; i < count; ++i) {
        const auto found = m_index.constFind(names[i]);
        if (found != m_index.cend()) {
            wanted.emplace_back(*found, i);
        }
    }
    // Sorting by archive index lets one forward session reach the wanted members.
    std::sort(wanted.begin(), wanted.end());
    std::map<int, MemberData> waiting;  // position -> bytes read ahead of their turn
    qint64 waitingBytes = 0;
    int next = 0;
    bool stopped = false;
    // Hands over every member whose turn has come; a member not read yet ends the round.
    const auto handOver = [&] {
        while (!stopped && next < count) {
            const auto ready = waiting.find(next);
            MemberData data;
            if (ready != waiting.end()) {
                waitingBytes -= ready->second.bytes.size();
                data = std::move(ready->second);
                // A name outside the index falls through with its default Missing status, so it
                // does not hold up those after it.
                waiting.erase(ready);
            } else if (m_index.contains(names[next])) {
                return;
            }
            stopped = !use(names[next], std::move(data));
            ++next;
        }
    };
    handOver();
    bool passOpen = !wanted.empty() && begin(m_mode);
    for (const auto& [index, position] : wanted) {
        if (stopped || !passOpen) {
            break;
        }
        // Checked before reading, so the waiting bytes can pass the cap by one member.
        if (waitingBytes > m_caps.waitingBytes) {
            break;
        }
        MemberData data;
        struct archive_entry* entry = nullptr;
        if (stepTo(index, &entry, data)) {
            data = readEntry(entry, 0);
        }
        // Damage closes the session and ends the pass. The damaged member keeps its result, and
        // the remaining ones go through read(), which opens a new session.
        passOpen = m_archive != nullptr;
        waitingBytes += data.bytes.size();
        waiting.emplace(position, std::move(data));
        handOver();
    }
    // What did not fit in the wait room is read member by member.
    while (!stopped && next < count) {
        const auto ready = waiting.find(next);
        MemberData data;
        if (ready != waiting.end()) {
            data = std::move(ready->second);
            waiting.erase(ready);
        } else {
            data = read(names[next]);
        }
        stopped = !use(names[next], std::move(data));
        ++next;
    }
}

}  // namespace vlt::extract::zipxml
