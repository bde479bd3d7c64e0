#pragma once

#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>

#include <vlt/extract/DocumentText.h>

// Builds compound files and HWP streams for the tests, and runs the reader on bytes.
namespace vlt::extract::ole::test {

// A stream path ("WordDocument", "BodyText/Section0") and its bytes.
using Stream = std::pair<QString, QByteArray>;

// A compound file holding `streams`; storages are made for the folders in their paths.
[[nodiscard]] QByteArray buildOle(const std::vector<Stream>& streams);

// Every stream of the compound file in `bytes`, folders included in the paths.
[[nodiscard]] std::vector<Stream> readOle(const QByteArray& bytes);

// The bytes of a fixture under data/; a missing one fails the test.
[[nodiscard]] QByteArray fixture(const QString& name);

// What the reader made of `bytes`: its outcome and the text decoded from CP949.
struct Extracted
{
    DocumentOutcome outcome = DocumentOutcome::Unsupported;
    QString text;
    bool failed = false;  // the reader returned an error
};

[[nodiscard]] Extracted extract(const QByteArray& bytes, qint64 cap = 64LL * 1024 * 1024);

// One HWP record: tag, nesting level, and the extended size form when the body needs it.
[[nodiscard]] QByteArray hwpRecord(quint32 tag, const QByteArray& body, quint32 level = 0);

// A paragraph-text record body: `text` as UTF-16LE followed by the paragraph end.
[[nodiscard]] QByteArray paraText(const QString& text);

// Raw deflate of `bytes`, as HWP compresses its streams.
[[nodiscard]] QByteArray rawDeflate(const QByteArray& bytes);

// A FileHeader stream with the given property flags (1 compressed, 2 password, 4 distribution).
[[nodiscard]] QByteArray hwpFileHeader(quint32 flags);

}  // namespace vlt::extract::ole::test
