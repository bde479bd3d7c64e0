#pragma once

#include <memory>

#include <QMutex>

#include <vlt/platform/RegistryStore.h>

namespace vlt::platform {

namespace detail {
class RegistryHive;
}

// The registry in memory, for tests: the same rules as the file store, no files.
class MemoryRegistryStore final : public RegistryStore
{
public:
    MemoryRegistryStore();
    ~MemoryRegistryStore() override;
    MemoryRegistryStore(const MemoryRegistryStore&) = delete;
    MemoryRegistryStore& operator=(const MemoryRegistryStore&) = delete;

    // Makes every later change fail (as an unwritable store does) or succeed again.
    void setWritable(bool writable);

    [[nodiscard]] bool keyExists(RootKey root, const QString& keyPath) const override;
    [[nodiscard]] std::optional<QString>
    readValue(RootKey root, const QString& keyPath, const QString& valueName) const override;
    bool writeValue(
        RootKey root, const QString& keyPath, const QString& valueName, const QString& value, bool createKey) override;
    bool deleteKey(RootKey root, const QString& keyPath) override;
    bool deleteValue(RootKey root, const QString& keyPath, const QString& valueName) override;

private:
    [[nodiscard]] detail::RegistryHive& hive(RootKey root) const;

    mutable QMutex m_mutex;
    std::unique_ptr<detail::RegistryHive> m_user;
    std::unique_ptr<detail::RegistryHive> m_machine;
    bool m_writable = true;
};

}  // namespace vlt::platform
