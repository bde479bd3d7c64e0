/*
 * Turns lists of paths and bytes into compound files in memory through libgsf, reads such files
 * back into the same lists through OleStorage, and runs the text reader on bytes. The list form is
 * what lets a test take a file apart, change one stream and build it again. The HWP helpers work
 * from the inside out: text becomes a record body, the body gets a record header, and the result
 * can be deflated before it goes into a stream.
 */
#include "OleBuilder.h"

#include <map>
#include <memory>

#include <QBuffer>
#include <QFile>
#include <QtEndian>

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include "ole/OleStorage.h"
#include "vlt/core/AnsiCodec.h"

namespace vlt::extract::ole::test {
namespace {

struct Unref
{
    void operator()(gpointer object) const { g_object_unref(object); }
};

template <class T> using Ref = std::unique_ptr<T, Unref>;

// A path that can't be read as a stream is taken for a folder and searched in turn, so the results
// come out depth first with full paths such as "BodyText/Section0".
void collect(const OleStorage& storage, const QString& folder, std::vector<Stream>* out)
{
    for (const QString& name : storage.names(folder)) {
        const QString path = folder.isEmpty() ? name : folder + u'/' + name;
        if (auto bytes = storage.read(path, 1LL << 30)) {
            out->emplace_back(path, *bytes);
        } else {
            collect(storage, path, out);
        }
    }
}

}  // namespace

QByteArray buildOle(const std::vector<Stream>& streams)
{
    gsf_init();
    // Declared first so that it is released last, after the root and the folders that write into
    // it.
    Ref<GsfOutput> memory(gsf_output_memory_new());
    Ref<GsfOutfile> root(gsf_outfile_msole_new(memory.get()));
    std::map<QString, Ref<GsfOutfile>> folders;
    std::vector<QString> order;  // folders close after their streams, deepest first
    for (const auto& [path, bytes] : streams) {
        const QStringList parts = path.split(u'/');
        GsfOutfile* parent = root.get();
        QString folder;
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            // The key is the whole path so far: "A/B/C" looks up "A" and then "A/B", so equal
            // folder names under different parents stay apart.
            folder += (folder.isEmpty() ? QString() : QStringLiteral("/")) + parts[i];
            auto found = folders.find(folder);
            if (found == folders.end()) {
                GsfOutput* child = gsf_outfile_new_child(parent, parts[i].toUtf8().constData(), TRUE);
                found = folders.emplace(folder, Ref<GsfOutfile>(GSF_OUTFILE(child))).first;
                order.push_back(folder);
            }
            parent = found->second.get();
        }
        Ref<GsfOutput> stream(gsf_outfile_new_child(parent, parts.last().toUtf8().constData(), FALSE));
        gsf_output_write(
            stream.get(), static_cast<size_t>(bytes.size()), reinterpret_cast<const guint8*>(bytes.constData()));
        gsf_output_close(stream.get());
    }
    // A folder enters the list after its parent, so walking backwards closes children before
    // parents.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        gsf_output_close(GSF_OUTPUT(folders.at(*it).get()));
    }
    gsf_output_close(GSF_OUTPUT(root.get()));
    const auto* data = reinterpret_cast<const char*>(gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory.get())));
    // This constructor copies the bytes, which belong to the memory output and go away with it on
    // return.
    return QByteArray(data, static_cast<qsizetype>(gsf_output_size(memory.get())));
}

std::vector<Stream> readOle(const QByteArray& bytes)
{
    std::vector<Stream> streams;
    if (const auto storage = OleStorage::open(bytes)) {
        collect(*storage, {}, &streams);
    }
    return streams;
}

QByteArray fixture(const QString& name)
{
    QFile file(QStringLiteral(VLT_OLE_FIXTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing fixture " << name.toStdString();
        return {};
    }
    return file.readAll();
}

Extracted extract(const QByteArray& bytes, qint64 cap)
{
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    TextLimits limits;
    limits.maxOutputBytes = cap;
    const auto result = extractDocumentText(in, out, limits);
    Extracted extracted;
    extracted.failed = !result;
    // An error also reads as Unsupported here, so a test that must tell the two apart has to look
    // at `failed`.
    extracted.outcome = result.value_or(DocumentOutcome::Unsupported);
    extracted.text = ansi::toUnicode(out.data());
    return extracted;
}

QByteArray hwpRecord(quint32 tag, const QByteArray& body, quint32 level)
{
    QByteArray record;
    const auto size = static_cast<quint32>(body.size());
    // The tag takes bits 0 to 9, the level bits 10 to 19 and the size bits 20 to 31. Tag 67 at
    // level 0 with a 12-byte body gives 0x00C00043.
    const quint32 header = qToLittleEndian(tag | (level << 10) | (std::min<quint32>(size, 0xFFF) << 20));
    record.append(reinterpret_cast<const char*>(&header), 4);
    // 0xFFF in the size field means that a 32-bit size follows, so a body of exactly 4095 bytes
    // needs the long form too.
    if (size >= 0xFFF) {
        const quint32 extended = qToLittleEndian(size);
        record.append(reinterpret_cast<const char*>(&extended), 4);
    }
    return record + body;
}

QByteArray paraText(const QString& text)
{
    QByteArray body;
    for (const QChar c : QString(text + QChar(13))) {
        const quint16 unit = qToLittleEndian(c.unicode());
        body.append(reinterpret_cast<const char*>(&unit), 2);
    }
    return body;
}

QByteArray rawDeflate(const QByteArray& bytes)
{
    z_stream zs{};
    // Negative window bits make zlib leave out its header and checksum.
    deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // The bound is large enough for the single Z_FINISH call below to complete.
    QByteArray out(static_cast<qsizetype>(deflateBound(&zs, static_cast<uLong>(bytes.size()))), Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    zs.avail_in = static_cast<uInt>(bytes.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.truncate(static_cast<qsizetype>(zs.total_out));
    deflateEnd(&zs);
    return out;
}

QByteArray hwpFileHeader(quint32 flags)
{
    QByteArray header(256, '\0');
    // The replacements put in as many bytes as they take out, which keeps the header at 256 bytes
    // with its fields at 32 and 36.
    header.replace(0, 17, "HWP Document File");
    const quint32 version = qToLittleEndian(0x05000300U);
    const quint32 properties = qToLittleEndian(flags);
    header.replace(32, 4, reinterpret_cast<const char*>(&version), 4);
    header.replace(36, 4, reinterpret_cast<const char*>(&properties), 4);
    return header;
}

}  // namespace vlt::extract::ole::test
