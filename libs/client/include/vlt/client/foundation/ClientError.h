#pragma once

#include "vlt/core/Result.h"

namespace vlt::client {

// Why an operation of the client library failed. The failure's message is for the trace.
enum class ClientErrc
{
    Unreadable = 1,     // a file is missing or cannot be read
    Unwritable,         // a file or folder cannot be written, created or copied
    Undecryptable,      // a settings file is empty, damaged, tampered with or made with another key
    EncryptionFailed,   // a text could not be encrypted
    NoDataKey,          // no data key where one is needed
    UnknownEdition,     // an installation for an edition this program does not know
    ManifestMalformed,  // a line of the integrity manifest is not "digest  name"
    DigestDiffers,      // an installed file differs from its recorded digest
    ProgramNotListed,   // the running program is not in the integrity manifest
};

template <class T> using Result = Expected<T, ClientErrc>;

// Result<void> for operations that only succeed or fail.
using Status = Expected<void, ClientErrc>;

}  // namespace vlt::client
