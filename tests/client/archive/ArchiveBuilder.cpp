/*
 * Writes small archives through libarchive and then, on request, spoils chosen bytes of them in
 * place. The damage functions read the whole file, work out from the ZIP or GZIP layout where the
 * compressed data starts, and write the same number of bytes back, so offsets and sizes recorded
 * in the headers still hold. They return false when the layout is not the expected one.
 */
#include "ArchiveBuilder.h"

#include <algorithm>
#include <iostream>

#include <QFile>

#include <archive.h>
#include <archive_entry.h>

namespace vlt::client::archive::test {

bool writeArchive(const QString& path, const Shape& shape, const std::vector<Entry>& entries)
{
    struct archive* a = archive_write_new();
    bool ok = archive_write_set_format_by_name(a, shape.format) == ARCHIVE_OK;
    if (ok && shape.filter != nullptr) {
        ok = archive_write_add_filter_by_name(a, shape.filter) == ARCHIVE_OK;
    }
    if (ok && shape.options != nullptr) {
        ok = archive_write_set_options(a, shape.options) == ARCHIVE_OK;
    }
    // Format, filter and options must be set before the archive is opened, since opening already
    // starts the output.
    ok = ok && archive_write_open_filename(a, QFile::encodeName(path).constData()) == ARCHIVE_OK;
    for (const Entry& e : entries) {
        if (!ok) {
            break;
        }
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.constData());
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_mtime(entry, 1700000000, 0);
        // A hard link is a regular entry that carries only its target's name, so it gets neither a
        // size nor data below.
        if (e.hardlink) {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, e.link.constData());
        } else {
            archive_entry_set_filetype(entry, e.type);
            if (e.type == AE_IFLNK) {
                archive_entry_set_symlink(entry, e.link.constData());
            }
        }
        if (e.type == AE_IFREG && !e.hardlink) {
            archive_entry_set_size(entry, e.data.size());
        }
        // Libarchive's codes fall with severity: a warning still writes the entry, while anything
        // below ARCHIVE_WARN ends the loop.
        ok = archive_write_header(a, entry) >= ARCHIVE_WARN;
        if (ok && !e.data.isEmpty() && e.type == AE_IFREG && !e.hardlink) {
            ok = archive_write_data(a, e.data.constData(), static_cast<size_t>(e.data.size())) == e.data.size();
        }
        archive_entry_free(entry);
    }
    // The message belongs to the archive object, so it is read before the close and the free.
    if (!ok) {
        const char* why = archive_error_string(a);
        std::cerr << "archive writer: " << (why != nullptr ? why : "no reason given") << '\n';
    }
    // The close stands first in the condition so that it runs even after a failure.
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    return ok;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

namespace {

// Reads a little-endian number: the bytes 34 12 with width 2 give 0x1234.
quint32 le(const QByteArray& bytes, qsizetype at, int width)
{
    quint32 value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
    }
    return value;
}

// Writes 0xFF 0x00 pairs over `length` bytes from `at`: a deflate block header of 0xFF asks for
// the reserved block type, which every inflater refuses.
bool overwrite(const QString& path, QByteArray bytes, qsizetype at, qsizetype length)
{
    if (at < 0 || length <= 0 || at + length > bytes.size()) {
        return false;
    }
    for (qsizetype i = 0; i < length; ++i) {
        bytes[at + i] = i % 2 == 0 ? '\xff' : '\0';
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

bool damageBytes(const QString& path, qsizetype at, qsizetype length)
{
    return overwrite(path, readAll(path), at, length);
}

bool damageZipMember(const QString& path, int index)
{
    const QByteArray bytes = readAll(path);
    // The end record is at least 22 bytes and sits at the file's end, hence the search from the
    // back; the central directory's offset is at its byte 16.
    const qsizetype end = bytes.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0 || end + 22 > bytes.size()) {
        return false;
    }
    qsizetype entry = le(bytes, end + 16, 4);
    for (int i = 0; i < index && entry + 46 <= bytes.size(); ++i) {
        // A central header is 46 bytes plus name, extra field and comment, so a 6-byte name alone
        // puts the next one 52 bytes on.
        entry += 46 + le(bytes, entry + 28, 2) + le(bytes, entry + 30, 2) + le(bytes, entry + 32, 2);
    }
    // An index past the last member lands on something other than a central header and is refused
    // here.
    if (entry + 46 > bytes.size() || le(bytes, entry, 4) != 0x02014b50) {
        return false;
    }
    const qsizetype packed = le(bytes, entry + 20, 4);
    const qsizetype local = le(bytes, entry + 42, 4);
    if (local + 30 > bytes.size()) {
        return false;
    }
    // The local header has its own name and extra lengths, which can differ from the central
    // directory's.
    const qsizetype data = local + 30 + le(bytes, local + 26, 2) + le(bytes, local + 28, 2);
    return overwrite(path, bytes, data, std::max<qsizetype>(1, packed / 4));
}

bool damageGzip(const QString& path)
{
    const QByteArray bytes = readAll(path);
    // Why: the fixed header is 10 bytes; the writer adds no name or comment.
    if (bytes.size() < 30 || bytes.at(3) != 0) {
        return false;
    }
    // 18 is the 10-byte header plus the 8-byte trailer: a 118-byte file has 25 bytes overwritten
    // from offset 10.
    return overwrite(path, bytes, 10, (bytes.size() - 18) / 4);
}

}  // namespace vlt::client::archive::test
