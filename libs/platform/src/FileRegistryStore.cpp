/*
 * Keeps each root key's hive in a JSON file of its own and holds no hive in memory between calls.
 * Reads load the whole file without a lock, which works because save() replaces the file in one
 * step. Changes all pass through modify(), which locks, loads, applies the change and saves.
 */
#include <cerrno>
#include <cstdio>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <sys/stat.h>
#include <vlt/platform/FileRegistryStore.h>
#include <vlt/platform/SpecialFolders.h>

#include "PosixFiles.h"
#include "RegistryHive.h"

namespace vlt::platform {

using namespace Qt::StringLiterals;

namespace {

constexpr int kLockWaitMs = 2000;

// What load() found. modify() needs the difference: a missing file is a fresh start, a corrupt one
// is moved aside, and an unreadable one must not be overwritten.
enum class FileState
{
    Missing,
    Loaded,
    Corrupt,
    Unreadable,
};

struct LoadedHive
{
    FileState state = FileState::Missing;
    detail::RegistryHive hive;
};

LoadedHive load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A file that exists but cannot be opened must not pass for a missing one, or the next
        // write would replace its contents with an almost empty hive.
        return {file.exists() ? FileState::Unreadable : FileState::Missing, {}};
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return {FileState::Unreadable, {}};
    }
    // A blank file counts as an empty hive and not as damage, so it is not set aside as corrupt.
    if (bytes.trimmed().isEmpty()) {
        return {FileState::Loaded, {}};
    }
    if (auto hive = detail::RegistryHive::fromJson(bytes)) {
        return {FileState::Loaded, std::move(*hive)};
    }
    return {FileState::Corrupt, {}};
}

// QSaveFile writes a temporary file and renames it over `path` in commit(), so a reader sees the
// old text or the new, not a mixture. The permissions are set before any content is written, and a
// failed step leaves the old file in place.
bool save(const QString& path, const detail::RegistryHive& hive, QFileDevice::Permissions permissions)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    const QByteArray bytes = hive.toJson();
    return file.setPermissions(permissions) && file.write(bytes) == bytes.size() && file.commit();
}

}  // namespace

FileRegistryStore::FileRegistryStore(QString userFile, QString machineFile)
    : m_userFile(std::move(userFile))
    , m_machineFile(std::move(machineFile))
{}

QString FileRegistryStore::filePath(RootKey root) const
{
    return root == RootKey::CurrentUser ? m_userFile : m_machineFile;
}

bool FileRegistryStore::keyExists(RootKey root, const QString& keyPath) const
{
    // A missing, corrupt or unreadable file yields an empty hive, so the key simply counts as
    // absent.
    return load(filePath(root)).hive.keyExists(keyPath);
}

std::optional<QString>
FileRegistryStore::readValue(RootKey root, const QString& keyPath, const QString& valueName) const
{
    return load(filePath(root)).hive.readValue(keyPath, valueName);
}

bool FileRegistryStore::writeValue(
    RootKey root, const QString& keyPath, const QString& valueName, const QString& value, bool createKey)
{
    return modify(root,
                  [&](detail::RegistryHive& hive) { return hive.writeValue(keyPath, valueName, value, createKey); });
}

bool FileRegistryStore::deleteKey(RootKey root, const QString& keyPath)
{
    return modify(root, [&](detail::RegistryHive& hive) { return hive.deleteKey(keyPath); });
}

bool FileRegistryStore::deleteValue(RootKey root, const QString& keyPath, const QString& valueName)
{
    return modify(root, [&](detail::RegistryHive& hive) { return hive.deleteValue(keyPath, valueName); });
}

bool FileRegistryStore::modify(RootKey root, const std::function<bool(detail::RegistryHive&)>& change)
{
    const QString path = filePath(root);
    if (path.isEmpty()) {
        return false;
    }
    const bool perUser = root == RootKey::CurrentUser;
    const QString folder = QFileInfo(path).absolutePath();
    // New folders get mode 0700 for the user's file and 0755 for the machine's, less the umask.
    if (!detail::makeFolders(folder, perUser ? S_IRWXU : (S_IRWXU | S_IRGRP | S_IXGRP | S_IROTH | S_IXOTH))) {
        return false;
    }
    // The lock sits on a separate file because saving puts a new file in place of the old one; a
    // lock on the data file would stay with the replaced one.
    detail::FileLock lock;
    if (!lock.lock(path + u".lock"_s, kLockWaitMs)) {
        return false;
    }
    LoadedHive loaded = load(path);
    // The change runs before a corrupt file is moved, so one that fails on the empty hive leaves
    // the damaged file where it is.
    if (loaded.state == FileState::Unreadable || !change(loaded.hive)) {
        return false;
    }
    if (loaded.state == FileState::Corrupt) {
        // Keep the damaged file for whoever wants to look at it, replacing an older copy.
        const QString aside = path + u".corrupt"_s;
        if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0) {
            return false;
        }
    }
    const auto permissions = perUser ? (QFile::ReadOwner | QFile::WriteOwner)
                                     : (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return save(path, loaded.hive, permissions);
}

QString defaultUserRegistryFile()
{
    if (QString overridden = qEnvironmentVariable("VLT_REGISTRY_HKCU"); !overridden.isEmpty()) {
        return overridden;
    }
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/veltrana/registry-hkcu.json"_s;
}

QString defaultMachineRegistryFile()
{
    if (QString overridden = qEnvironmentVariable("VLT_REGISTRY_HKLM"); !overridden.isEmpty()) {
        return overridden;
    }
    // driveRoot() already ends in "/", so no separator is added.
    return driveRoot() + u"registry-hklm.json"_s;
}

std::unique_ptr<FileRegistryStore> defaultRegistryStore()
{
    return std::make_unique<FileRegistryStore>(defaultUserRegistryFile(), defaultMachineRegistryFile());
}

}  // namespace vlt::platform
