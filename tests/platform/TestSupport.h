#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

namespace vlt::platform::test {

// Sets (or, with nullopt, unsets) an environment variable until the end of the scope.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const std::optional<QString>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<QByteArray> m_previous;
};

// The private temporary folder the whole test run uses as HOME and XDG base.
QString sandboxFolder();

// The permission bits of `path` (as in st_mode & 07777), or -1 when it cannot be examined.
int modeOf(const QString& path);

}  // namespace vlt::platform::test
