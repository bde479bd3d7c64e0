#include "FileKind.h"

#include <array>
#include <string_view>

#include "ExclusionRules.h"
#include "vlt/extract/FormatCodes.h"

namespace vlt::engine {
namespace {

// LZH, RAR, ZIP, TAR, GZIP, BZIP2, CAB and 7z by their usual extensions.
constexpr std::array<std::u16string_view, 11> kArchives = {
    u".LZH", u".LHA", u".RAR", u".ZIP", u".TAR", u".GZ", u".TGZ", u".BZ2", u".TBZ2", u".CAB", u".7Z"};

template <std::size_t N> bool listed(const std::array<std::u16string_view, N>& list, const QString& extension)
{
    const std::u16string_view text(reinterpret_cast<const char16_t*>(extension.utf16()),
                                   static_cast<std::size_t>(extension.size()));
    for (const std::u16string_view entry : list) {
        if (entry == text) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<WorkerKind> kindOfFileName(const QString& fileName, const LaunchRequest& request)
{
    const QString extension = upperExtension(fileName);
    if (extension.isEmpty()) {
        return std::nullopt;
    }
    // Documents and images by the same lists the extraction helper reads them by.
    if (extract::isDocumentExtension(extension)) {
        return request.documents ? std::optional(WorkerKind::Documents) : std::nullopt;
    }
    if (extract::isImageExtension(extension)) {
        return request.images ? std::optional(WorkerKind::Images) : std::nullopt;
    }
    if (listed(kArchives, extension)) {
        return request.archives ? std::optional(WorkerKind::Archives) : std::nullopt;
    }
    return std::nullopt;
}

}  // namespace vlt::engine
