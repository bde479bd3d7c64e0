/*
 * Turns a password into an Argon2id text through libsodium and later checks a typed password
 * against such a text. The text carries its own salt and cost limits, so a check needs nothing but
 * the stored text and what was typed. Both ways first pass the one-time library start-up and wipe
 * their UTF-8 copy of the password once it has been hashed.
 */
#include "vlt/client/session/PasswordVerifier.h"

#include <array>

#include <sodium.h>

namespace vlt::client {

namespace {

// At least what OWASP asks of Argon2id: 19 MiB of memory and two passes.
constexpr unsigned long long kOpsLimit = 2;
constexpr std::size_t kMemLimit = std::size_t{19} * 1024 * 1024;

bool sodiumReady()
{
    // sodium_init returns 1 when the library is already running, which also counts as ready.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace

bool IsPasswordVerifier(const QString& text)
{
    // Strictly less, because the constant also counts the terminating zero.
    return text.startsWith(QStringLiteral("$argon2id$")) && text.size() < crypto_pwhash_STRBYTES;
}

QString MakePasswordVerifier(const QString& password)
{
    if (!sodiumReady()) {
        return {};
    }
    QByteArray bytes = password.toUtf8();
    std::array<char, crypto_pwhash_STRBYTES> out{};
    const int rc = crypto_pwhash_str_alg(out.data(),
                                         bytes.constData(),
                                         static_cast<unsigned long long>(bytes.size()),
                                         kOpsLimit,
                                         kMemLimit,
                                         crypto_pwhash_ALG_ARGON2ID13);
    sodium_memzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
    // Hashing fails when the memory cannot be had; the caller then gets a null text.
    return rc == 0 ? QString::fromLatin1(out.data()) : QString();
}

bool PasswordMatches(const QString& verifier, const QString& typed)
{
    if (typed.isEmpty() || !IsPasswordVerifier(verifier) || !sodiumReady()) {
        return false;
    }
    const QByteArray stored = verifier.toLatin1();
    QByteArray bytes = typed.toUtf8();
    const int rc =
        crypto_pwhash_str_verify(stored.constData(), bytes.constData(), static_cast<unsigned long long>(bytes.size()));
    sodium_memzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
    return rc == 0;
}

}  // namespace vlt::client
