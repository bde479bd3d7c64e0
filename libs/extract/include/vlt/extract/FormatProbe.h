#pragma once

#include <span>
#include <string_view>

#include <QByteArrayView>
#include <QIODevice>
#include <QStringView>

namespace vlt::extract {

// How many leading bytes the probe looks at.
inline constexpr qsizetype kProbeHeadBytes = 4096;

// One row of the magic table: `magic` found at `offset` gives `formatCode`, provided `check`
// (when set) also accepts the head. Weak signatures ("BM", "BZh") carry a check.
struct MagicEntry
{
    qsizetype offset = 0;
    std::string_view magic;
    int formatCode = 0;
    std::string_view name;
    bool (*check)(QByteArrayView head) = nullptr;
};

// The magic table, first match wins.
[[nodiscard]] std::span<const MagicEntry> magicTable();

// The format code the content's leading bytes announce, or code::kUnknown.
[[nodiscard]] int probeContent(QByteArrayView head);

// The probe's answer for a file: the content's code when recognised; otherwise by extension:
// ".TXT"/".CSV" give code::kText when the head looks like text (else kUnknown), other document
// extensions code::kOleDocument, image extensions code::kTiff, anything else code::kUnknown.
[[nodiscard]] int probeFormat(QByteArrayView head, QStringView fileName);

// probeFormat on a whole file: ZIP and OLE content is refined by its member or stream names
// (word processing, spreadsheet, presentation, HWP). Leaves `in` where it was.
[[nodiscard]] int probeFile(QIODevice& in, QStringView fileName);

}  // namespace vlt::extract
