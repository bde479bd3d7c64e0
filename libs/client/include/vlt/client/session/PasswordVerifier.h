#pragma once

#include <QString>

namespace vlt::client {

// Salted slow verifiers of passwords (Argon2id, in libsodium's crypto_pwhash_str form), so that
// no password is kept or compared in clear.

// A new verifier of `password` (memory 19 MiB, 2 passes). Empty when it cannot be made.
[[nodiscard]] QString MakePasswordVerifier(const QString& password);

// Whether `typed` is the password behind `verifier`. An empty typed text, an empty verifier and a
// text that is no Argon2id verifier never match.
[[nodiscard]] bool PasswordMatches(const QString& verifier, const QString& typed);

// Whether `text` has the form of an Argon2id verifier.
[[nodiscard]] bool IsPasswordVerifier(const QString& text);

}  // namespace vlt::client
