#include "vlt/client/foundation/RegistryHelpers.h"

#include <limits>

#include "vlt/core/AnsiCodec.h"
#include "vlt/link/VltLink.h"

namespace vlt::client {
namespace {

constexpr int kCipherMode = 1;

// Clears a buffer that held plain text before it is released.
void wipe(QByteArray& bytes)
{
    volatile char* data = bytes.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        data[i] = 0;
    }
}

std::optional<QString> decrypt(const QString& stored, const QByteArray& dataKey)
{
    if (stored.isEmpty()) {
        return QString();  // nothing stored, nothing to decrypt
    }
    const QByteArray input = ansi::fromUnicode(stored);
    if (input.size() >= std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    QByteArray output(input.size() + 1, '\0');
    const int length = static_cast<int>(input.size());
    if (VLT_DecryptData(input.constData(), output.data(), dataKey.constData(), kCipherMode, length) == 0) {
        wipe(output);
        return std::nullopt;
    }
    QString plain = ansi::toUnicode(output.constData(), output.size());
    wipe(output);
    return plain;
}

std::optional<QString> encrypt(const QString& plain, const QByteArray& dataKey)
{
    QByteArray input = ansi::fromUnicode(plain);
    if (input.size() >= std::numeric_limits<int>::max() / 2 - 16) {
        wipe(input);
        return std::nullopt;
    }
    const int length = static_cast<int>(input.size());
    QByteArray output(2 * (input.size() + 16) + 1, '\0');
    const int ok = VLT_EncryptData(input.constData(), output.data(), dataKey.constData(), kCipherMode, length);
    wipe(input);
    if (ok == 0) {
        return std::nullopt;
    }
    return ansi::toUnicode(output.constData(), output.size());
}

}  // namespace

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
    if (!createKey && !store.keyExists(root, keyPath)) {
        return false;
    }
    if (!encrypted) {
        return store.writeValue(root, keyPath, valueName, value, createKey);
    }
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
