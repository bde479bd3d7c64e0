#pragma once

#include "vlt/core/Result.h"

namespace vlt::link {

// Codes of the link library's failures. The failure's message is a Korean sentence fit to be
// shown as the module's last message.
enum class LinkErrc
{
    InvalidArgument = 1,  // a null, empty or out-of-range argument
    UnsupportedMode,      // a data cipher mode other than 1
    CipherFailure,        // the crypto library failed (out of memory, broken provider)
    Damaged,              // encrypted text damaged, tampered with or made with another key
    StoreOpen,            // the index store file could not be opened or created
    StoreSchema,          // the index store has a schema this program cannot use
    StoreQuery,           // a statement on the index store failed
    FileWrite,            // a document could not be written
    PatternRejected,      // a search pattern the engine refuses or that exceeds the limits
    FileRead,             // a file could not be read
    NoDataKey,            // file encryption before a data key was set
    StatementRefused,     // a store statement of a shape the store does not run
    StoreNotOpen,         // a store operation while no store is open
};

using LinkFailure = Failure<LinkErrc>;

template <class T> using Result = Expected<T, LinkErrc>;

// Result<void> for operations that only succeed or fail.
using Status = Expected<void, LinkErrc>;

}  // namespace vlt::link
