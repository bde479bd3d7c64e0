/*
 * Checks how the runtime folder is chosen and that only a private folder is accepted. The path
 * comes from environment variables alone, while ensurePrivateFolder creates a missing folder or
 * refuses an unsuitable one with an error code. A LocalInstanceBus built on a refused folder must
 * then fail every operation tried here.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vlt/platform/LocalInstanceBus.h>
#include <vlt/platform/Runtime.h>

#include "TestSupport.h"

namespace vlt::platform {
namespace {

using namespace Qt::StringLiterals;
using test::ScopedEnv;

TEST(RuntimeFolder, PathFollowsOverrideThenXdgThenTmp)
{
    const QString uidFolder = u"/tmp/veltrana-"_s + QString::number(::getuid());

    struct Case
    {
        std::optional<QString> overridden;
        std::optional<QString> xdg;
        QString expected;
    };

    // The override is used as it is, less its trailing slash, while the XDG folder gets a
    // subfolder of its own. An empty variable counts as unset, in the second and last cases.
    const Case cases[] = {
        {u"/x/run/"_s, u"/run/user/1"_s, u"/x/run"_s},
        {u""_s, u"/run/user/1"_s, u"/run/user/1/veltrana"_s},
        {std::nullopt, u"/run/user/1/"_s, u"/run/user/1/veltrana"_s},
        {std::nullopt, std::nullopt, uidFolder},
        {std::nullopt, u""_s, uidFolder},
    };
    for (const Case& c : cases) {
        // Both variables are set or unset for one case only and restored before the next.
        const ScopedEnv overridden("VLT_RUNTIME_DIR", c.overridden);
        const ScopedEnv xdg("XDG_RUNTIME_DIR", c.xdg);
        EXPECT_EQ(runtimeFolderPath(), c.expected) << c.expected.toStdString();
    }
}

TEST(RuntimeFolder, MissingFolderIsCreatedPrivate)
{
    QTemporaryDir temp;
    const QString folder = temp.path() + u"/a/b/run"_s;
    const auto result = ensurePrivateFolder(folder);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, folder);
    EXPECT_EQ(test::modeOf(folder), 0700);
    // Parents made on the way are private too, not just the last folder.
    EXPECT_EQ(test::modeOf(temp.path() + u"/a"_s), 0700);
}

// A folder that others could enter, or that is not ours, is refused and left as it is; a bus on it
// refuses everything.
TEST(RuntimeFolder, UnsafeFolderIsRefusedByTheBus)
{
    QTemporaryDir temp;
    const QString open = temp.path() + u"/open"_s;
    const QString groupReadable = temp.path() + u"/group"_s;
    const QString foreign = temp.path() + u"/foreign"_s;
    const QString file = temp.path() + u"/file"_s;
    const QString link = temp.path() + u"/link"_s;
    const QString target = temp.path() + u"/target"_s;
    ASSERT_EQ(::mkdir(QFile::encodeName(open).constData(), 0700), 0);
    // The umask can take bits away from the mode given to mkdir but not from chmod, so the exact
    // mode is set in a second step.
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0755), 0);
    ASSERT_EQ(::mkdir(QFile::encodeName(groupReadable).constData(), 0700), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(groupReadable).constData(), 0740), 0);
    ASSERT_EQ(::mkdir(QFile::encodeName(target).constData(), 0700), 0);
    // The target is a private folder that would pass by itself, so a refusal shows that the link
    // is not followed.
    ASSERT_TRUE(QFile::link(target, link));
    QFile(file).open(QIODevice::WriteOnly);

    struct Case
    {
        QString folder;
        FolderError error;
    };

    QList<Case> cases = {
        {open, FolderError::NotPrivate},
        {groupReadable, FolderError::NotPrivate},
        {file, FolderError::NotAFolder},
        {link, FolderError::NotAFolder},
    };
    // Only root can hand a folder to another user.
    if (::geteuid() == 0) {
        // With mode 0700, only the owner is wrong, and that alone must give NotPrivate.
        ASSERT_EQ(::mkdir(QFile::encodeName(foreign).constData(), 0700), 0);
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
        cases.append({foreign, FolderError::NotPrivate});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        // For the link this is the mode of the link itself, as modeOf does not follow it.
        const int modeBefore = test::modeOf(c.folder);
        const auto result = ensurePrivateFolder(c.folder);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().code, c.error);
        // The refusal must not repair the folder by changing its mode.
        EXPECT_EQ(test::modeOf(c.folder), modeBefore);

        LocalInstanceBus bus(c.folder);
        EXPECT_FALSE(bus.acquireMutex(u"TFormVeltranaMain"_s));
        EXPECT_FALSE(bus.registerWindow(u"TFormVeltranaMain"_s, [](const WindowMessage&) {}));
        EXPECT_FALSE(bus.windowExists(u"TFormVeltranaMain"_s));
        EXPECT_FALSE(bus.postMessage(u"TFormVeltranaMain"_s, {8724, 0, 0}));
    }
    // The bus on the link must not have put a lock file into the folder behind it.
    EXPECT_FALSE(QFile::exists(target + u"/TFormVeltranaMain.lock"_s));
}

}  // namespace
}  // namespace vlt::platform
