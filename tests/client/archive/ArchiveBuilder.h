#pragma once

#include <vector>

#include <QByteArray>
#include <QString>

// Writes test archives with libarchive's writer.
namespace vlt::client::archive::test {

struct Entry
{
    // A regular member.
    Entry(QByteArray n, QByteArray d)
        : name(std::move(n))
        , data(std::move(d))
    {}

    // A member of another type (AE_IFLNK, AE_IFDIR, ...), or a hard link to `l` when `h` is set.
    Entry(QByteArray n, unsigned t, QByteArray l = {}, bool h = false)
        : name(std::move(n))
        , type(t)
        , link(std::move(l))
        , hardlink(h)
    {}

    QByteArray name;  // UTF-8
    QByteArray data;
    unsigned type = 0100000;  // AE_IFREG
    QByteArray link;          // target of a symbolic link
    bool hardlink = false;    // `link` names an earlier member
};

struct Shape
{
    const char* format;            // "zip", "7zip", "pax", "raw"
    const char* filter = nullptr;  // "gzip", "bzip2" or none
    const char* options = nullptr;
};

// Writes `entries` to `path`; false when libarchive refuses (the message goes to stderr).
bool writeArchive(const QString& path, const Shape& shape, const std::vector<Entry>& entries);

// The bytes of an archive file.
QByteArray readAll(const QString& path);

// Overwrites the start of the compressed data of ZIP member `index` (from 0, in central directory
// order) with 0xFF 0x00 pairs, so that inflating it fails at once; the headers stay intact.
bool damageZipMember(const QString& path, int index);

// Overwrites `length` bytes from `at` with 0xFF 0x00 pairs.
bool damageBytes(const QString& path, qsizetype at, qsizetype length);

// Overwrites the start of a GZIP stream's compressed data the same way.
bool damageGzip(const QString& path);

}  // namespace vlt::client::archive::test
