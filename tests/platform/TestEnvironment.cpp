/*
 * Provides main() and the shared helpers for the platform tests. The global environment creates
 * the Qt application and a temporary sandbox before the first test and removes them after the
 * last. ScopedEnv then changes single variables within a scope, and sandboxFolder and modeOf let
 * tests work out expected paths and permissions. Environment variables belong to the whole
 * process, so tests that change them must not run at the same time in threads.
 */
#include <memory>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TestSupport.h"

namespace vlt::platform::test {

namespace {

std::unique_ptr<QTemporaryDir> g_sandbox;

// Every test runs with HOME and the XDG folders inside a temporary folder, and without any of the
// program's own overrides, so nothing reaches the real home of whoever runs the tests.
class SandboxEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // QCoreApplication keeps references to argc and argv, so they must live as long as it
        // does; locals would dangle once SetUp returns.
        static int argc = 1;
        static char name[] = "vlt_platform_tests";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QCoreApplication>(argc, argv);

        g_sandbox = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(g_sandbox->isValid());
        const QString root = g_sandbox->path();
        for (const char* folder : {"home", "config", "data", "cache", "run"}) {
            ASSERT_TRUE(QDir().mkpath(root + u'/' + QLatin1String(folder)));
        }
        // A runtime folder has to be private to its owner, whatever the umask left on it.
        QFile::setPermissions(root + u"/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("HOME", QFile::encodeName(root + u"/home"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + u"/config"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(root + u"/data"));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(root + u"/cache"));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root + u"/run"));
        // An override set in the caller's shell would otherwise leak into the tests, so any new
        // override variable belongs in this list too.
        for (const char* variable : {"VLT_DRIVE_ROOT",
                                     "VLT_RUNTIME_DIR",
                                     "VLT_REGISTRY_HKCU",
                                     "VLT_REGISTRY_HKLM",
                                     "VLT_FOLDER_PERSONAL",
                                     "VLT_FOLDER_APPDATA",
                                     "VLT_FOLDER_INTERNET_CACHE",
                                     "VLT_FOLDER_COMMON_APPDATA",
                                     "VLT_FOLDER_SYSTEM",
                                     "VLT_FOLDER_PROGRAM_FILES",
                                     "VLT_FOLDER_PROGRAM_FILES_X86"}) {
            qunsetenv(variable);
        }
    }

    void TearDown() override
    {
        g_sandbox.reset();
        m_app.reset();
    }

private:
    std::unique_ptr<QCoreApplication> m_app;
};

}  // namespace

ScopedEnv::ScopedEnv(const char* name, const std::optional<QString>& value)
    : m_name(name)
{
    // Remembers unset and empty as different states, so that the destructor can restore either
    // one.
    if (qEnvironmentVariableIsSet(name)) {
        m_previous = qgetenv(name);
    }
    // No value removes the variable, while an empty string leaves it set but empty; tests rely on
    // the difference.
    if (value) {
        qputenv(name, QFile::encodeName(*value));
    } else {
        qunsetenv(name);
    }
}

// Guards for the same variable must end in reverse order, as nested scopes do, or an older value
// would overwrite a newer one.
ScopedEnv::~ScopedEnv()
{
    if (m_previous) {
        qputenv(m_name, *m_previous);
    } else {
        qunsetenv(m_name);
    }
}

QString sandboxFolder()
{
    // Empty before SetUp has run and after TearDown.
    return g_sandbox ? g_sandbox->path() : QString();
}

int modeOf(const QString& path)
{
    struct stat info
    {};

    // lstat looks at a symbolic link itself rather than its target. The -1 for a failed call can't
    // be mistaken for a mode.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return -1;
    }
    // Drops the file type bits and keeps the permissions with the setuid, setgid and sticky bits:
    // 0100600 for a plain file becomes 0600.
    return static_cast<int>(info.st_mode & 07777);
}

}  // namespace vlt::platform::test

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Google Test owns the environment and deletes it at the end.
    ::testing::AddGlobalTestEnvironment(new vlt::platform::test::SandboxEnvironment);
    // The environment's SetUp runs in here, before the first test, so no Qt application exists
    // until then.
    return RUN_ALL_TESTS();
}
