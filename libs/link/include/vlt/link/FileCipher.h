#pragma once

#include <QByteArrayView>
#include <QLatin1StringView>
#include <QString>

#include "vlt/link/LinkError.h"

namespace vlt::link {

// First bytes of every file the file encryption writes; the client checks for them.
inline constexpr QLatin1StringView kEncryptedFileBanner{"SECURE FILE : This is encrypted by Veltrana"};

// Bytes of the error buffer that the module interface's file calls fill: the reason and its NUL.
inline constexpr qsizetype kFileErrorBufferBytes = 129;

// The reason of a failed file operation as the module interface's file calls hand it back: CP949,
// cut without splitting a character to fit kFileErrorBufferBytes with its NUL.
[[nodiscard]] QByteArray fileErrorText(const QString& reason);

// Authenticated file encryption: AES-256-GCM in 64 KiB chunks, each with its own random nonce and
// a tag over the chunk index and a final-chunk flag, so reordered, dropped or appended chunks are
// detected. The key is HKDF-SHA256 of the data key text with the seed as salt. The seed is written
// into the header (it is a salt, not a secret), so a file restores whatever seed its caller holds;
// files of the first format, without it, restore with the caller's seed.
class FileCipher
{
public:
    static constexpr qsizetype kChunkBytes = qsizetype{64} * 1024;

    // How an encrypted file reaches the disk.
    enum class Sync
    {
        Durable,  // synced before it is renamed into place: a kept copy that replaces its source
        Cache,    // renamed into place without a sync: text that can be made again if a crash loses it
    };

    // Encrypts `source` into `destination` (which may be the same file) with `dataKey` and `seed`.
    // The destination is written under a temporary name and renamed into place only when whole.
    [[nodiscard]] static Status encryptFile(const QString& source,
                                            const QString& destination,
                                            QByteArrayView dataKey,
                                            QByteArrayView seed,
                                            Sync sync = Sync::Durable);

    // Decrypts a file made by encryptFile with the same data key: with the seed in its header, or
    // `seed` for a file of the first format. A wrong key or seed, or any change to the file, fails
    // and leaves `destination` as it was.
    [[nodiscard]] static Status
    decryptFile(const QString& source, const QString& destination, QByteArrayView dataKey, QByteArrayView seed);
};

}  // namespace vlt::link
