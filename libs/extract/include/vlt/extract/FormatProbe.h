#pragma once

#include <QByteArrayView>
#include <QIODevice>
#include <QStringView>

#include <vlt/extract/MagicTable.h>

namespace vlt::extract {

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
