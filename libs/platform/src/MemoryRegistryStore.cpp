/*
 * A registry store held purely in memory, with one hive per root key, both empty at first. A
 * single mutex covers the two hives and the writable flag; the public operations take it and
 * forward to the chosen hive. While writing is switched off, changes fail but reads go on.
 */
#include <QMutexLocker>

#include <vlt/platform/MemoryRegistryStore.h>

#include "RegistryHive.h"

namespace vlt::platform {

MemoryRegistryStore::MemoryRegistryStore()
    : m_user(std::make_unique<detail::RegistryHive>())
    , m_machine(std::make_unique<detail::RegistryHive>())
{}

// Defined here because unique_ptr needs the complete RegistryHive type to delete it.
MemoryRegistryStore::~MemoryRegistryStore() = default;

void MemoryRegistryStore::setWritable(bool writable)
{
    const QMutexLocker locker(&m_mutex);
    m_writable = writable;
}

// Takes no lock: the caller must hold m_mutex for as long as it uses the reference.
detail::RegistryHive& MemoryRegistryStore::hive(RootKey root) const
{
    return root == RootKey::CurrentUser ? *m_user : *m_machine;
}

bool MemoryRegistryStore::keyExists(RootKey root, const QString& keyPath) const
{
    const QMutexLocker locker(&m_mutex);
    return hive(root).keyExists(keyPath);
}

std::optional<QString>
MemoryRegistryStore::readValue(RootKey root, const QString& keyPath, const QString& valueName) const
{
    const QMutexLocker locker(&m_mutex);
    return hive(root).readValue(keyPath, valueName);
}

bool MemoryRegistryStore::writeValue(
    RootKey root, const QString& keyPath, const QString& valueName, const QString& value, bool createKey)
{
    const QMutexLocker locker(&m_mutex);
    // The flag is tested first, so a refused write creates no key either.
    return m_writable && hive(root).writeValue(keyPath, valueName, value, createKey);
}

bool MemoryRegistryStore::deleteKey(RootKey root, const QString& keyPath)
{
    const QMutexLocker locker(&m_mutex);
    return m_writable && hive(root).deleteKey(keyPath);
}

bool MemoryRegistryStore::deleteValue(RootKey root, const QString& keyPath, const QString& valueName)
{
    const QMutexLocker locker(&m_mutex);
    return m_writable && hive(root).deleteValue(keyPath, valueName);
}

}  // namespace vlt::platform
