/*
 * Turns a stored file state code into the Korean word shown for it; untreated, excluded and
 * unreadable codes all give the word for "not treated".
 */
#include "vlt/client/results/FileStateWords.h"

namespace vlt::client {

QString fileStateWord(const QString& stateCode)
{
    switch (link::fileStateFromCode(stateCode).value_or(link::FileState::Untreated)) {
    case link::FileState::Kept:
        return QStringLiteral("암호화");
    case link::FileState::Restored:
        return QStringLiteral("복호화");
    case link::FileState::Deleted:
        return QStringLiteral("삭제");
    case link::FileState::Untreated:
    case link::FileState::Excluded:
        break;
    }
    return QStringLiteral("미처리");
}

}  // namespace vlt::client
