/*
 * Passes one text between processes through a named shared memory block holding NUL-terminated
 * UTF-16. The sender creates the block with publish() and stays attached through its object, while
 * read() attaches just for one call and can clear the text it took. Both sides copy under the
 * block's lock.
 */
#include "vlt/platform/SharedText.h"

#include <cstring>

#include "vlt/platform/Runtime.h"

namespace vlt::platform {
namespace {

QString scopedKey(const QString& name)
{
    // Both sides must resolve the same runtime folder to meet; the suffix keeps users with
    // different folders apart.
    return name + u'@' + runtimeFolderPath();
}

// The text up to the first NUL of a block of `bytes` bytes, never past its end.
QString textOf(const void* data, qsizetype bytes)
{
    const auto* units = static_cast<const char16_t*>(data);
    const qsizetype capacity = bytes / static_cast<qsizetype>(sizeof(char16_t));
    qsizetype length = 0;
    while (length < capacity && units[length] != 0) {
        ++length;
    }
    return QString::fromUtf16(units, length);
}

}  // namespace

SharedText::SharedText(const QString& name)
    : m_memory(scopedKey(name))
{}

bool SharedText::publish(const QString& text)
{
    // The terminator is counted, so "abc" needs 8 bytes, and utf16() supplies that final NUL for
    // the copy.
    const qsizetype bytes = (text.size() + 1) * static_cast<qsizetype>(sizeof(char16_t));
    if (!m_memory.isAttached() && !m_memory.create(bytes)) {
        // A block left behind by a sender that was killed: take it over when the text fits.
        if (m_memory.error() != QSharedMemory::AlreadyExists || !m_memory.attach()) {
            return false;
        }
    }
    // The block keeps the size it was created with, so a later, longer text can fail here while
    // the old text stays in place.
    if (m_memory.size() < bytes) {
        return false;
    }
    m_memory.lock();
    std::memcpy(m_memory.data(), text.utf16(), static_cast<size_t>(bytes));
    m_memory.unlock();
    return true;
}

QString SharedText::current()
{
    if (!m_memory.isAttached()) {
        return {};
    }
    m_memory.lock();
    // textOf() copies the characters, so the result stays valid after the unlock.
    QString text = textOf(m_memory.constData(), m_memory.size());
    m_memory.unlock();
    return text;
}

std::optional<QString> SharedText::read(const QString& name, bool clear)
{
    QSharedMemory memory(scopedKey(name));
    // Clearing writes to the block, hence the read-write attachment.
    if (!memory.attach(clear ? QSharedMemory::ReadWrite : QSharedMemory::ReadOnly)) {
        return std::nullopt;
    }
    memory.lock();
    QString text = textOf(memory.constData(), memory.size());
    if (clear && memory.size() >= static_cast<qsizetype>(sizeof(char16_t))) {
        // A NUL in the first unit makes the text empty but leaves the block, so the next read()
        // gives an empty string, not nullopt.
        static_cast<char16_t*>(memory.data())[0] = 0;
    }
    memory.unlock();
    return text;
}

}  // namespace vlt::platform
