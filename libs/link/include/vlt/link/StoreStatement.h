#pragma once

#include <QString>

#include "vlt/link/IndexStore.h"
#include "vlt/link/LinkError.h"

namespace vlt::link {

// Reads the one statement shape the client sends to the result store as text:
//   UPDATE search_list SET column = value [, column = value ...] WHERE file_name = 'path' [;]
// with columns file_state (one digit), encrypt_file, search_path and result_code, values as SQL
// string literals ('' for a quote; file_state may also be a bare digit), keywords in any case.
// Anything else fails with LinkErrc::StatementRefused; nothing of the text is ever run as SQL.
[[nodiscard]] Result<FileRowUpdate> parseStoreStatement(const QString& statement);

}  // namespace vlt::link
