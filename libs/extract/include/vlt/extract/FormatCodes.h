#pragma once

#include <QString>
#include <QStringView>

#include <vlt/extract/FormatCodeValues.h>

namespace vlt::extract {

// What a worker does with a file: the values are the worker numbers; Other is not processed.
enum class FileKind
{
    Document = 0,
    Image = 1,
    Archive = 2,
    Other = -1,
};

// A format code with the kind it stands for.
struct Classification
{
    FileKind kind = FileKind::Other;
    int code = code::kUnknown;
};

// The kind of a code from the format-code table; Other for a code not in it.
[[nodiscard]] FileKind kindOfCode(int formatCode);

// The upper-case last extension of a file name with its dot (".TXT"), or empty.
[[nodiscard]] QString upperExtension(QStringView fileName);

// True for the document extensions (".TXT", ".HWP", ".DOCX", ...), compared in upper case.
[[nodiscard]] bool isDocumentExtension(QStringView upperExt);

// True for the image extensions (".TIF", ".PNG", ".JPEG", ...), compared in upper case.
[[nodiscard]] bool isImageExtension(QStringView upperExt);

// Kind and code of a file: by the table when the code is in it, else by the file name's
// extension (".TXT"/".CSV" keep the code, other documents get kOleDocument, images kTiff).
[[nodiscard]] Classification classify(int formatCode, QStringView fileName);

}  // namespace vlt::extract
