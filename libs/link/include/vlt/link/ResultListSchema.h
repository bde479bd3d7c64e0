#pragma once

#include <QLatin1StringView>

// Names of the result list document: the XML file with one record per detected file of the latest
// scan, which the client shows and edits.
namespace vlt::link::resultlist {

inline constexpr QLatin1StringView kRootElement{"LIST"};

// Root attributes.
inline constexpr QLatin1StringView kId{"id"};
inline constexpr QLatin1StringView kDate{"date"};
inline constexpr QLatin1StringView kPattern{"pattern"};
inline constexpr QLatin1StringView kTotal{"total"};
inline constexpr QLatin1StringView kTarget{"target"};

// One child of the root per record.
inline constexpr QLatin1StringView kRecordElement{"ITEM"};

// Child elements of a record, in the order they are written.
inline constexpr QLatin1StringView kFileName{"FILE_NAME"};
inline constexpr QLatin1StringView kFileState{"FILE_STATE"};
inline constexpr QLatin1StringView kFileType{"FILE_TYPE"};
inline constexpr QLatin1StringView kSearchCount{"SEARCH_COUNT"};
inline constexpr QLatin1StringView kSearchSeq{"SEARCH_SEQ"};
inline constexpr QLatin1StringView kCompanyId{"COMPANY_ID"};
inline constexpr QLatin1StringView kUserId{"USER_ID"};
inline constexpr QLatin1StringView kSearchPath{"SEARCHPATH"};
inline constexpr QLatin1StringView kResultFile{"RESULT_FILE"};
inline constexpr QLatin1StringView kEncryptFile{"ENCRYPT_FILE"};
inline constexpr QLatin1StringView kResult{"RESULT"};

}  // namespace vlt::link::resultlist
