#pragma once

#include <QByteArray>

namespace vlt::client {

// The data key that protects the settings files, as CP949 bytes. Wipes itself when destroyed.
// It is a deployment setting (see DeploymentConfig); no binary carries a value of its own.
class DataKey
{
public:
    DataKey() = default;
    explicit DataKey(QByteArray bytes);
    ~DataKey();
    DataKey(const DataKey& other);
    DataKey& operator=(const DataKey& other);
    DataKey(DataKey&&) noexcept = default;
    DataKey& operator=(DataKey&&) noexcept = default;

    [[nodiscard]] bool isEmpty() const { return m_bytes.isEmpty(); }

    // NUL-terminated key text for the link library.
    [[nodiscard]] const char* constData() const { return m_bytes.constData(); }

private:
    void wipe();

    QByteArray m_bytes;
};

}  // namespace vlt::client
