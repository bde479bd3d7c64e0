/*
 * Saves a page count as decimal text in the current user's registry store, and returns false if
 * there is no store or the write fails.
 */
#include "TiffPageCounter.h"

#include <QString>

#include <vlt/platform/FileRegistryStore.h>

namespace vlt::filterlink {

bool writeTiffPageCount(int pages)
{
    const auto store = platform::defaultRegistryStore();
    return store
           && store->writeValue(platform::RootKey::CurrentUser,
                                QStringLiteral("Software\\Korvanta\\Common\\mtiff"),
                                QStringLiteral("count"),
                                QString::number(pages),
                                true);
}

}  // namespace vlt::filterlink
