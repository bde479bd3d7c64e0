/*
 * Sorts format codes and file names into archive, image, document or other. Content has the first
 * say: a code listed in the table settles the kind, and the name's extension is used only when the
 * code has no row. The extension lists hold upper-case entries with their dot, the same shape
 * upperExtension produces, so names must pass through it before a lookup. The file keeps no state
 * beyond these constant tables.
 */
#include "vlt/extract/FormatCodes.h"

#include <array>

namespace vlt::extract {
namespace {

struct CodeKind
{
    int code;
    FileKind kind;
};

// A code without a row here counts as Other, and classify then goes by the file name alone. A new
// format code therefore needs a row, or its content match is ignored there.
constexpr std::array kCodeTable{
    CodeKind{code::kLzh, FileKind::Archive},   CodeKind{code::kRar, FileKind::Archive},
    CodeKind{code::kZip, FileKind::Archive},   CodeKind{code::kTar, FileKind::Archive},
    CodeKind{code::kGzip, FileKind::Archive},  CodeKind{code::kBzip2, FileKind::Archive},
    CodeKind{code::kCab, FileKind::Archive},   CodeKind{code::kSevenZip, FileKind::Archive},
    CodeKind{code::kBmp, FileKind::Image},     CodeKind{code::kGif, FileKind::Image},
    CodeKind{code::kJpeg, FileKind::Image},    CodeKind{code::kTiff, FileKind::Image},
    CodeKind{code::kPng, FileKind::Image},     CodeKind{code::kPdf, FileKind::Document},
    CodeKind{code::kText, FileKind::Document}, CodeKind{code::kOleDocument, FileKind::Document},
    CodeKind{code::kDoc, FileKind::Document},  CodeKind{code::kXls, FileKind::Document},
    CodeKind{code::kPpt, FileKind::Document},  CodeKind{code::kHwp, FileKind::Document},
    CodeKind{code::kDocx, FileKind::Document}, CodeKind{code::kXlsx, FileKind::Document},
    CodeKind{code::kPptx, FileKind::Document},
};

// ".TXT" and ".CSV" are in this list too, so callers that treat them differently from the other
// document extensions have to test for them before isDocumentExtension.
constexpr std::array<std::u16string_view, 18> kDocumentExtensions{u".TXT",
                                                                  u".CSV",
                                                                  u".HWP",
                                                                  u".DOC",
                                                                  u".PPT",
                                                                  u".XLS",
                                                                  u".DOT",
                                                                  u".POT",
                                                                  u".XLT",
                                                                  u".DOCX",
                                                                  u".PPTX",
                                                                  u".XLSX",
                                                                  u".ODT",
                                                                  u".ODP",
                                                                  u".ODS",
                                                                  u".PDF",
                                                                  u".HWT",
                                                                  u".HWPX"};

constexpr std::array<std::u16string_view, 7> kImageExtensions{
    u".TIF", u".TIFF", u".PNG", u".GIF", u".BMP", u".JPG", u".JPEG"};

// The comparison is exact: ".DOCX" is found, while ".docx" and "DOCX" are not.
template <size_t N> bool contains(const std::array<std::u16string_view, N>& list, QStringView ext)
{
    for (const auto& item : list) {
        if (QStringView(item) == ext) {
            return true;
        }
    }
    return false;
}

}  // namespace

FileKind kindOfCode(int formatCode)
{
    for (const auto& row : kCodeTable) {
        if (row.code == formatCode) {
            return row.kind;
        }
    }
    return FileKind::Other;
}

QString upperExtension(QStringView fileName)
{
    // Without a slash lastIndexOf gives -1, so mid(0) keeps the whole name. Cutting the folder off
    // first keeps a dot in it from counting: "v1.2/readme" has no extension, while "v1.2/a.tar.gz"
    // gives ".GZ".
    const qsizetype slash = fileName.lastIndexOf(u'/');
    const QStringView base = fileName.mid(slash + 1);
    const qsizetype dot = base.lastIndexOf(u'.');
    return dot < 0 ? QString() : base.mid(dot).toString().toUpper();
}

bool isDocumentExtension(QStringView upperExt)
{
    return contains(kDocumentExtensions, upperExt);
}

bool isImageExtension(QStringView upperExt)
{
    return contains(kImageExtensions, upperExt);
}

Classification classify(int formatCode, QStringView fileName)
{
    const FileKind kind = kindOfCode(formatCode);
    // A known code wins over the name: code::kZip with "report.docx" stays an Archive, and a PNG
    // named "a.jpg" keeps code::kPng.
    if (kind != FileKind::Other) {
        return {kind, formatCode};
    }
    const QString ext = upperExtension(fileName);
    // This must come before the document test, which would also match these two and replace the
    // code with code::kOleDocument. Here the caller's code is kept as it came.
    if (ext == u".TXT" || ext == u".CSV") {
        return {FileKind::Document, formatCode};
    }
    if (isDocumentExtension(ext)) {
        return {FileKind::Document, code::kOleDocument};
    }
    // With unrecognised content one code stands for the whole image list, so even "a.jpg" is
    // reported as code::kTiff.
    if (isImageExtension(ext)) {
        return {FileKind::Image, code::kTiff};
    }
    return {FileKind::Other, formatCode};
}

}  // namespace vlt::extract
