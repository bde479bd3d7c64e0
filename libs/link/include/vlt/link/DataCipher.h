#pragma once

#include <array>

#include <QByteArray>
#include <QByteArrayView>

#include "vlt/link/LinkError.h"

namespace vlt::link {

// Authenticated encryption of short data (settings documents, index files, working texts) with
// the deployment's data key. The text form is standard-alphabet base64 without padding of
// nonce (12 bytes) || AES-256-GCM ciphertext || tag (12 bytes); the AES key is HKDF-SHA256 of the
// key text. Encrypting n bytes yields at most 2 * (n + 16) characters, for every n.
class DataCipher
{
public:
    static constexpr qsizetype kKeySize = 32;
    static constexpr qsizetype kNonceSize = 12;
    static constexpr qsizetype kTagSize = 12;
    static constexpr qsizetype kOverhead = kNonceSize + kTagSize;

    // Length in characters of the text form of `plainSize` bytes.
    static constexpr qsizetype encodedSize(qsizetype plainSize) { return (4 * (plainSize + kOverhead) + 2) / 3; }

    // Derives the cipher key from `keyText`; fails on an empty key text or a crypto library failure.
    [[nodiscard]] static Result<DataCipher> fromKeyText(QByteArrayView keyText);

    DataCipher(const DataCipher& other) = default;
    DataCipher& operator=(const DataCipher& other) = default;
    DataCipher(DataCipher&& other) = default;
    DataCipher& operator=(DataCipher&& other) = default;
    // Wipes the derived key.
    ~DataCipher();

    // Encrypts `plain` (any bytes) under a fresh random nonce; returns the text form.
    [[nodiscard]] Result<QByteArray> encrypt(QByteArrayView plain) const;
    // Returns the plain bytes of a text form made with the same key text; fails with
    // LinkErrc::Damaged on any change, truncation or extension of the text and on another key.
    [[nodiscard]] Result<QByteArray> decrypt(QByteArrayView text) const;

private:
    DataCipher() = default;

    std::array<unsigned char, kKeySize> m_key{};
};

}  // namespace vlt::link
