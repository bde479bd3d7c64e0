#pragma once

#include <optional>

#include <QString>

namespace vlt::platform {

enum class RootKey
{
    CurrentUser,   // HKEY_CURRENT_USER
    LocalMachine,  // HKEY_LOCAL_MACHINE
};

// A key-value store with the registry's shape: key paths such as "Software\\tessaly" (compared
// without regard to letter case), string values by name. Key paths keep the backslash.
class RegistryStore
{
public:
    virtual ~RegistryStore() = default;

    [[nodiscard]] virtual bool keyExists(RootKey root, const QString& keyPath) const = 0;
    // nullopt when the key does not exist; an empty text when the value is absent.
    [[nodiscard]] virtual std::optional<QString>
    readValue(RootKey root, const QString& keyPath, const QString& valueName) const = 0;
    // Writes a string value; creates the key only when `createKey` is set. False when the key is
    // missing (and not to be created) or the store cannot be written.
    virtual bool writeValue(
        RootKey root, const QString& keyPath, const QString& valueName, const QString& value, bool createKey) = 0;
    // Deletes the key with its values and subkeys. False when it did not exist or the store
    // cannot be written.
    virtual bool deleteKey(RootKey root, const QString& keyPath) = 0;
    // Deletes one value. False when key or value did not exist or the store cannot be written.
    virtual bool deleteValue(RootKey root, const QString& keyPath, const QString& valueName) = 0;
};

}  // namespace vlt::platform
