#pragma once

#include <optional>

#include <QSharedMemory>
#include <QString>

namespace vlt::platform {

// A named block of shared memory holding UTF-16 text up to its first NUL: how another program
// of this user hands the client a list (the remote scan requests). The name is scoped to the
// user's runtime folder, so blocks of other users and of other test environments never meet.
class SharedText
{
public:
    // The sender's side: makes the block `name` holding `text`. The block lives while this
    // object does.
    explicit SharedText(const QString& name);

    [[nodiscard]] bool publish(const QString& text);

    // The text now in the block (the reader may have changed it); empty when not published.
    [[nodiscard]] QString current();

    // The receiver's side: the text of the block `name`, or nothing when no program made it.
    // `clear` replaces the text with an empty one after reading it.
    [[nodiscard]] static std::optional<QString> read(const QString& name, bool clear);

private:
    QSharedMemory m_memory;
};

}  // namespace vlt::platform
