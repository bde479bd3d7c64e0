#include "ArchiveBuilder.h"

#include <cstdio>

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
    ok = ok && archive_write_open_filename(a, QFile::encodeName(path).constData()) == ARCHIVE_OK;
    for (const Entry& e : entries) {
        if (!ok) {
            break;
        }
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.constData());
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_mtime(entry, 1700000000, 0);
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
        ok = archive_write_header(a, entry) >= ARCHIVE_WARN;
        if (ok && !e.data.isEmpty() && e.type == AE_IFREG && !e.hardlink) {
            ok = archive_write_data(a, e.data.constData(), static_cast<size_t>(e.data.size())) == e.data.size();
        }
        archive_entry_free(entry);
    }
    if (!ok) {
        std::fprintf(stderr, "archive writer: %s\n", archive_error_string(a));
    }
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    return ok;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace vlt::client::archive::test
