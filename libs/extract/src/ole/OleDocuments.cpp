/*
 * Decides from the stream names of an OLE compound file which kind of document it is and writes
 * its text through the matching reader. extractText loads the input, opens the storage, stops
 * early at an encrypted package and then lets codeOf choose one of four functions, which fetch
 * their streams and pass them to the format code. All of them append to one TextBuffer over one
 * TextSink, and their StreamOutcome is turned into a DocumentOutcome at the end. refineCode uses
 * the same codeOf, so detection and extraction agree on the type.
 */
#include "OleDocuments.h"

#include <algorithm>

#include "Biff8Text.h"
#include "HwpText.h"
#include "OleStorage.h"
#include "OleText.h"
#include "PowerPointText.h"
#include "WordText.h"
#include "vlt/extract/FormatCodes.h"
#include "vlt/extract/TextSink.h"

namespace vlt::extract::ole {
namespace {

// Inputs are capped well below this by the helper; the cap guards the read itself.
constexpr qint64 kMaxInputBytes = 64LL * 1024 * 1024;
// Inflated section bytes of one HWP document.
constexpr qint64 kMaxInflatedBytes = 256LL * 1024 * 1024;

// Compared with the root names exactly, including case.
constexpr QStringView kHwpHeader = u"FileHeader";
constexpr QStringView kWordDocument = u"WordDocument";
constexpr QStringView kWorkbook = u"Workbook";
constexpr QStringView kBook = u"Book";
constexpr QStringView kPowerPoint = u"PowerPoint Document";
constexpr QStringView kEncryptedPackage = u"EncryptedPackage";

std::optional<QByteArray> readAll(QIODevice& in)
{
    // Why: read(max) would allocate the whole maximum before reading; the input is seekable, so
    // its size is known.
    if (!in.seek(0) || in.size() > kMaxInputBytes) {
        return std::nullopt;
    }
    QByteArray bytes = in.readAll();
    // QIODevice::readAll has no error result of its own, so a failed or short read shows only as a
    // size mismatch.
    if (bytes.size() != in.size()) {
        return std::nullopt;
    }
    return bytes;
}

// The refined code of an open compound file, by its root stream names.
int codeOf(const OleStorage& storage, int fallback)
{
    // The order decides when several names are present: a root with both WordDocument and Workbook
    // counts as Word. "FileHeader" alone is not enough for HWP; without the signature the other
    // names are still tried.
    const QStringList names = storage.names();
    if (names.contains(kHwpHeader)) {
        const auto header = storage.read(kHwpHeader, 4096);
        if (header && hwp::parseFileHeader(*header)) {
            return code::kHwp;
        }
    }
    if (names.contains(kWordDocument)) {
        return code::kDoc;
    }
    if (names.contains(kWorkbook) || names.contains(kBook)) {
        return code::kXls;
    }
    if (names.contains(kPowerPoint)) {
        return code::kPpt;
    }
    return fallback;
}

// The "SectionN" streams of a storage in numeric order.
QStringList sectionStreams(const OleStorage& storage, const QString& folder)
{
    std::vector<std::pair<qulonglong, QString>> numbered;
    for (const QString& name : storage.names(folder)) {
        if (!name.startsWith(u"Section")) {
            continue;
        }
        bool ok = false;
        // The prefix has 7 characters. A name with nothing or something other than a number after
        // it leaves ok false and is passed over.
        const qulonglong number = QStringView(name).sliced(7).toULongLong(&ok);
        if (ok) {
            numbered.emplace_back(number, folder + u'/' + name);
        }
    }
    // Sorting by value puts Section2 before Section10, which sorting by name would reverse;
    // sections are written in this order.
    std::sort(numbered.begin(), numbered.end());
    QStringList paths;
    for (auto& entry : numbered) {
        paths.append(std::move(entry.second));
    }
    return paths;
}

StreamOutcome hwpText(const OleStorage& storage, TextBuffer& text)
{
    const auto headerBytes = storage.read(kHwpHeader, 4096);
    const auto header = headerBytes ? hwp::parseFileHeader(*headerBytes) : std::nullopt;
    if (!header) {
        return StreamOutcome::Malformed;
    }
    // Has to precede the section loop, so that a password document ends as Locked and not as
    // damaged.
    if (header->password) {
        return StreamOutcome::Locked;
    }
    const QStringList sections =
        sectionStreams(storage, header->distribution ? QStringLiteral("ViewText") : QStringLiteral("BodyText"));
    if (sections.isEmpty()) {
        return StreamOutcome::Malformed;
    }
    // One budget for the whole document: 200 MiB inflated from the first section leaves 56 MiB for
    // the rest. Uncompressed sections do not draw on it.
    qint64 budget = kMaxInflatedBytes;
    for (const QString& path : sections) {
        auto stream = storage.read(path, kMaxInputBytes);
        if (!stream) {
            return StreamOutcome::Malformed;
        }
        // Decryption comes first because the encrypted bytes hold the compressed ones; the result
        // replaces the stream for the step below.
        if (header->distribution) {
            stream = hwp::decryptViewText(*stream);
            if (!stream) {
                return StreamOutcome::Malformed;
            }
        }
        // A new reader for each section, so no skip count or partial record carries over. The text
        // buffer is shared, and text from earlier sections stays in it when a later one fails.
        hwp::SectionReader reader(text);
        const StreamOutcome outcome =
            header->compressed ? hwp::inflateSection(*stream, reader, &budget) : hwp::writeSectionText(*stream, text);
        if (outcome != StreamOutcome::Done) {
            return outcome;
        }
    }
    return StreamOutcome::Done;
}

StreamOutcome wordText(const OleStorage& storage, TextBuffer& text)
{
    const auto document = storage.read(kWordDocument, kMaxInputBytes);
    if (!document) {
        return StreamOutcome::Malformed;
    }
    // The document stream itself names its table stream. When there is no name or no such stream,
    // writeWordText gets an empty table and decides the outcome.
    const QString tableName = word::tableStreamName(*document);
    const auto table = tableName.isEmpty() ? std::nullopt : storage.read(tableName, kMaxInputBytes);
    return word::writeWordText(*document, table.value_or(QByteArray()), text);
}

StreamOutcome workbookText(const OleStorage& storage, TextBuffer& text)
{
    auto workbook = storage.read(kWorkbook, kMaxInputBytes);
    // Book is only a fallback: in a file where both can be read, just Workbook is written.
    if (!workbook) {
        workbook = storage.read(kBook, kMaxInputBytes);
    }
    if (!workbook) {
        return StreamOutcome::Malformed;
    }
    return biff8::writeWorkbookText(*workbook, text);
}

StreamOutcome presentationText(const OleStorage& storage, TextBuffer& text)
{
    // This stream is optional here; without it only an EncryptedSummary stream marks the file as
    // Locked.
    const auto currentUser = storage.read(QStringLiteral("Current User"), 4096);
    if (storage.has(QStringLiteral("EncryptedSummary")) || (currentUser && ppt::currentUserEncrypted(*currentUser))) {
        return StreamOutcome::Locked;
    }
    const auto document = storage.read(kPowerPoint, kMaxInputBytes);
    if (!document) {
        return StreamOutcome::Malformed;
    }
    return ppt::writePresentationText(*document, text);
}

}  // namespace

// Tells whether a code belongs here at all. extractText takes no code and works out the type again
// from the streams.
bool acceptsCode(int formatCode)
{
    return formatCode == code::kOleDocument || formatCode == code::kDoc || formatCode == code::kXls
           || formatCode == code::kPpt || formatCode == code::kHwp;
}

Result<DocumentOutcome> extractText(QIODevice& in, QIODevice& out, const TextLimits& limits)
{
    const auto bytes = readAll(in);
    // Covers a failed seek, a short read and an input over kMaxInputBytes alike.
    if (!bytes) {
        return fail(ExtractErrc::ReadFailed, in.errorString());
    }
    const auto storage = OleStorage::open(*bytes);
    if (!storage) {
        return DocumentOutcome::Malformed;
    }
    // Checked before the sink exists, so nothing is written to the output for such a file.
    if (storage->has(kEncryptedPackage)) {
        return DocumentOutcome::Locked;
    }
    TextSink sink(out, limits.maxOutputBytes);
    TextBuffer text(sink);
    // Stays Unsupported when codeOf returns the generic code, meaning a valid compound file with
    // none of the known streams.
    StreamOutcome outcome = StreamOutcome::Unsupported;
    switch (codeOf(*storage, code::kOleDocument)) {
    case code::kHwp:
        outcome = hwpText(*storage, text);
        break;
    case code::kDoc:
        outcome = wordText(*storage, text);
        break;
    case code::kXls:
        outcome = workbookText(*storage, text);
        break;
    case code::kPpt:
        outcome = presentationText(*storage, text);
        break;
    default:
        break;
    }
    // Why: text read before the damage is worth scanning, but the file must not pass for clean:
    // it ends like a capped one, with the text kept. A file that yields none is Malformed.
    const bool incomplete = outcome == StreamOutcome::Malformed && text.wroteAny();
    // finish runs only where the text is to be kept; Locked, Unsupported, WriteFailed and
    // Malformed without text go straight to the switch.
    if (outcome == StreamOutcome::Done || outcome == StreamOutcome::Capped || incomplete) {
        outcome = text.finish();
        // Only a successful finish is turned into Capped, so a write error at this point is still
        // reported as one.
        if (incomplete && outcome == StreamOutcome::Done) {
            outcome = StreamOutcome::Capped;
        }
    }
    switch (outcome) {
    case StreamOutcome::Done:
        return DocumentOutcome::Written;
    case StreamOutcome::Capped:
        return DocumentOutcome::LimitReached;
    case StreamOutcome::Locked:
        return DocumentOutcome::Locked;
    case StreamOutcome::Malformed:
        return DocumentOutcome::Malformed;
    case StreamOutcome::Unsupported:
        return DocumentOutcome::Unsupported;
    case StreamOutcome::WriteFailed:
        break;
    }
    // Reached only through WriteFailed, since the other cases return.
    return fail(ExtractErrc::WriteFailed, sink.errorString());
}

int refineCode(QIODevice& in, int formatCode)
{
    // readAll moves the device to its start, so the position is saved here and put back on every
    // path.
    const qint64 start = in.pos();
    int refined = formatCode;
    // A code that is already specific is returned without reading the input; one that cannot be
    // refined, because reading or opening fails, comes back unchanged.
    if (formatCode == code::kOleDocument) {
        if (const auto bytes = readAll(in)) {
            if (const auto storage = OleStorage::open(*bytes)) {
                refined = codeOf(*storage, formatCode);
            }
        }
    }
    in.seek(start);
    return refined;
}

}  // namespace vlt::extract::ole
