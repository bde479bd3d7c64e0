#pragma once

#include <functional>
#include <vector>

#include <QByteArray>
#include <QHash>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <archive.h>

namespace vlt::extract::zipxml {

// Bounds on what one document may make us decompress; a hostile file hits one of these long before
// it can exhaust memory or time.
struct ZipCaps
{
    qint64 memberBytes = 128LL * 1024 * 1024;    // one member's decompressed bytes
    qint64 totalBytes = 512LL * 1024 * 1024;     // all members read from one document
    qint64 bombFloorBytes = 16LL * 1024 * 1024;  // a member below this is never called a bomb
    qint64 bombRatio = 500;                      // decompressed bytes per byte of the whole input
    int maxMembers = 10000;
    qint64 maxHeaderVisits = 1'000'000;        // headers stepped over while seeking members
    qint64 waitingBytes = 64LL * 1024 * 1024;  // members read ahead of their turn, held in memory
};

// How reading a member went.
enum class MemberStatus
{
    Complete,
    Capped,     // cut at a cap, or stopped as a decompression bomb; the bytes so far are kept
    Missing,    // no such member
    Encrypted,  // the member needs a password
    Damaged,    // the archive broke while reading; the bytes so far are kept
};

struct MemberData
{
    QByteArray bytes;
    MemberStatus status = MemberStatus::Missing;
};

// Reads the members of a ZIP through libarchive, straight from a seekable device. The central
// directory is used when it can be read; a truncated file is walked by its local headers instead,
// so whatever comes before the damage can still be read.
class ZipArchive
{
public:
    ZipArchive(QIODevice& in, const ZipCaps& caps = {});
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Lists the members; false when the content is no readable ZIP at all.
    [[nodiscard]] bool open();

    // Member names in archive order (UTF-8 names decoded; duplicates listed once).
    [[nodiscard]] const QStringList& names() const { return m_names; }

    // True when the listing stopped early: damaged tail or too many members.
    [[nodiscard]] bool listingCut() const { return m_listingCut; }

    [[nodiscard]] bool contains(const QString& name) const { return m_index.contains(name); }

    // The member's bytes, at most `limit` of them (0: the caps alone).
    [[nodiscard]] MemberData read(const QString& name, qint64 limit = 0);

    // Hands the named members to `use` in the order of `names` (missing ones as Missing), until
    // `use` returns false. Why: members are read in one pass in archive order and the ones needed
    // later wait in memory, so an archive listing its parts backwards costs one pass, not one per
    // part; only what does not fit in the wait room is sought again afterwards.
    void readInOrder(const QStringList& names, const std::function<bool(const QString&, MemberData&&)>& use);

private:
    enum class Mode
    {
        Seekable,
        Streaming,
    };

    bool begin(Mode mode);
    // Steps the open session forward to the entry at `target`; false (with `data.status` set)
    // when it cannot get there.
    bool stepTo(int target, struct archive_entry** entry, MemberData& data);
    MemberData readEntry(struct archive_entry* entry, qint64 limit);
    void end();
    bool list(Mode mode);

    static la_ssize_t readCallback(struct archive* a, void* self, const void** buffer);
    static la_int64_t seekCallback(struct archive* a, void* self, la_int64_t offset, int whence);
    static la_int64_t skipCallback(struct archive* a, void* self, la_int64_t request);

    QIODevice& m_in;
    ZipCaps m_caps;
    qint64 m_start = 0;
    qint64 m_size = 0;
    struct archive* m_archive = nullptr;
    Mode m_mode = Mode::Seekable;
    int m_cursor = -1;  // archive index of the header last read in the open session
    QStringList m_names;
    QHash<QString, int> m_index;  // name -> archive index (entries without a name still count)
    bool m_listingCut = false;
    qint64 m_totalRead = 0;
    qint64 m_headerVisits = 0;
    std::vector<char> m_input;   // compressed bytes handed to libarchive
    std::vector<char> m_output;  // decompressed bytes of the member being read
};

}  // namespace vlt::extract::zipxml
