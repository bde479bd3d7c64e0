#pragma once

#include <functional>
#include <memory>

#include <QString>

#include <vlt/platform/RegistryStore.h>

namespace vlt::platform {

namespace detail {
class RegistryHive;
}

// The registry in two JSON files, one per root key. Every call reads the file anew, so stores in
// several objects or processes see each other's changes; a change is written atomically (a
// temporary file, synced, then renamed) under a lock file "<file>.lock". The per-user file is
// private (mode 0600, missing parent folders created with 0700); the machine-wide file is
// readable by everyone (0644). A file that cannot be parsed reads as empty, and the first change
// after that moves it aside to "<file>.corrupt" before writing a fresh one. A file that exists
// but cannot be read is never overwritten.
class FileRegistryStore final : public RegistryStore
{
public:
    // A store on `userFile` (HKEY_CURRENT_USER) and `machineFile` (HKEY_LOCAL_MACHINE).
    FileRegistryStore(QString userFile, QString machineFile);

    // The file that holds `root`.
    [[nodiscard]] QString filePath(RootKey root) const;

    [[nodiscard]] bool keyExists(RootKey root, const QString& keyPath) const override;
    [[nodiscard]] std::optional<QString>
    readValue(RootKey root, const QString& keyPath, const QString& valueName) const override;
    bool writeValue(
        RootKey root, const QString& keyPath, const QString& valueName, const QString& value, bool createKey) override;
    bool deleteKey(RootKey root, const QString& keyPath) override;
    bool deleteValue(RootKey root, const QString& keyPath, const QString& valueName) override;

private:
    // Loads the file of `root`, applies `change` and saves the result when it returns true.
    bool modify(RootKey root, const std::function<bool(detail::RegistryHive&)>& change);

    QString m_userFile;
    QString m_machineFile;
};

// The per-user registry file: `VLT_REGISTRY_HKCU` when set, else
// "$XDG_CONFIG_HOME/veltrana/registry-hkcu.json".
[[nodiscard]] QString defaultUserRegistryFile();
// The machine-wide registry file: `VLT_REGISTRY_HKLM` when set, else driveRoot() +
// "registry-hklm.json".
[[nodiscard]] QString defaultMachineRegistryFile();
// A file store on the two default files.
[[nodiscard]] std::unique_ptr<FileRegistryStore> defaultRegistryStore();

}  // namespace vlt::platform
