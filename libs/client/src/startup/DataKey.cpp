/*
 * Keeps the key bytes in a buffer of its own and overwrites them with zeros before the buffer is
 * let go.
 */
#include "vlt/client/startup/DataKey.h"

#include <cstring>

namespace vlt::client {

DataKey::DataKey(QByteArray bytes)
    : m_bytes(std::move(bytes))
{
    // The caller may still share this buffer; wipe would then zero a new copy and leave the old
    // bytes.
    m_bytes.detach();
}

DataKey::~DataKey()
{
    wipe();
}

DataKey::DataKey(const DataKey& other)
    : m_bytes(other.m_bytes.constData(), other.m_bytes.size())
{}

DataKey& DataKey::operator=(const DataKey& other)
{
    if (this != &other) {
        wipe();
        m_bytes = QByteArray(other.m_bytes.constData(), other.m_bytes.size());
    }
    return *this;
}

void DataKey::wipe()
{
    // The bytes are never shared: every constructor makes its own copy.
    if (!m_bytes.isEmpty()) {
        explicit_bzero(m_bytes.data(), static_cast<size_t>(m_bytes.size()));
    }
    m_bytes = QByteArray();
}

}  // namespace vlt::client
