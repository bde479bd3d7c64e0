/*
 * Reads, writes and deletes values in a RegistryStore, with optional encryption of the value text.
 * A write turns the text into ANSI bytes, encrypts them and stores the result as text again; a
 * read runs the same steps backwards, so both need the same data key. Byte buffers holding plain
 * text are overwritten before they are released.
 */
#include "vlt/client/foundation/RegistryHelpers.h"

#include "vlt/core/AnsiCodec.h"
#include "vlt/link/DataCipher.h"

namespace vlt::client {
namespace {

// Clears a buffer that held plain text before it is released.
void wipe(QByteArray& bytes)
{
    // The volatile writes keep the compiler from dropping them as dead stores. The array must not
    // be shared, because data() would then detach and only the fresh copy would be cleared.
    volatile char* data = bytes.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        data[i] = 0;
    }
}

link::Result<link::DataCipher> cipherOf(const QByteArray& dataKey)
{
    // Why: the key is a C string to the cipher, as it has always been: it ends at its first NUL.
    return link::DataCipher::fromKeyText(QByteArrayView(dataKey.constData()));
}

// An empty stored value gives an empty string, whereas nullopt means that the key was not accepted
// or the decryption failed.
std::optional<QString> decrypt(const QString& stored, const QByteArray& dataKey)
{
    if (stored.isEmpty()) {
        return QString();  // nothing stored, nothing to decrypt
    }
    const QByteArray input = ansi::fromUnicode(stored);
    auto output = cipherOf(dataKey).and_then([&](const link::DataCipher& c) { return c.decrypt(input); });
    if (!output) {
        return std::nullopt;
    }
    // The text ends at its first NUL.
    QString plain = ansi::toUnicode(output->constData(), output->size());
    wipe(*output);
    return plain;
}

std::optional<QString> encrypt(const QString& plain, const QByteArray& dataKey)
{
    QByteArray input = ansi::fromUnicode(plain);
    const auto output = cipherOf(dataKey).and_then([&](const link::DataCipher& c) { return c.encrypt(input); });
    // Wiped before the result is checked, so the failure path clears the plain bytes too.
    wipe(input);
    if (!output) {
        return std::nullopt;
    }
    return ansi::toUnicode(*output);
}

}  // namespace

// For an encrypted value, nullopt stands both for a value the store did not return and for one
// that could not be decrypted; callers cannot tell the two apart.
std::optional<QString> RegReadValue(const platform::RegistryStore& store,
                                    platform::RootKey root,
                                    const QString& keyPath,
                                    const QString& valueName,
                                    bool encrypted,
                                    const QByteArray& dataKey)
{
    std::optional<QString> stored = store.readValue(root, keyPath, valueName);
    if (!stored || !encrypted) {
        return stored;
    }
    return decrypt(*stored, dataKey);
}

bool RegWriteValue(platform::RegistryStore& store,
                   platform::RootKey root,
                   const QString& keyPath,
                   const QString& valueName,
                   bool encrypted,
                   bool createKey,
                   const QString& value,
                   const QByteArray& dataKey)
{
    // Without createKey a missing key ends the call before anything is encrypted or written.
    if (!createKey && !store.keyExists(root, keyPath)) {
        return false;
    }
    if (!encrypted) {
        return store.writeValue(root, keyPath, valueName, value, createKey);
    }
    // A failed encryption writes nothing, so plain text does not reach the store in place of the
    // sealed value.
    const std::optional<QString> sealed = encrypt(value, dataKey);
    return sealed && store.writeValue(root, keyPath, valueName, *sealed, createKey);
}

bool RegDeleteKey(platform::RegistryStore& store, platform::RootKey root, const QString& keyPath)
{
    return store.deleteKey(root, keyPath);
}

void RegDeleteValue(platform::RegistryStore& store,
                    platform::RootKey root,
                    const QString& keyPath,
                    const QString& valueName)
{
    if (store.keyExists(root, keyPath)) {
        store.deleteValue(root, keyPath, valueName);
    }
}

}  // namespace vlt::client
