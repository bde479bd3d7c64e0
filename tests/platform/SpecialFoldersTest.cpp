/*
 * Checks where the special folders and the drive root end up: defaults from the XDG variables and
 * the drive root, then an override variable for each folder. Looking up a special folder only
 * computes a path, while driveRoot() also creates its folder. Variables are changed through
 * ScopedEnv, so each test leaves the environment as it found it.
 */
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <vlt/platform/SpecialFolders.h>

#include "TestSupport.h"

namespace vlt::platform {
namespace {

using namespace Qt::StringLiterals;
using test::ScopedEnv;

struct FolderCase
{
    int csidl;
    const char* variable;
};

// Pairs each folder number with the variable that overrides it; a new folder needs a line here to
// have its override tested.
const FolderCase kFolders[] = {
    {CsidlPersonal, "VLT_FOLDER_PERSONAL"},
    {CsidlAppData, "VLT_FOLDER_APPDATA"},
    {CsidlInternetCache, "VLT_FOLDER_INTERNET_CACHE"},
    {CsidlCommonAppData, "VLT_FOLDER_COMMON_APPDATA"},
    {CsidlSystem, "VLT_FOLDER_SYSTEM"},
    {CsidlProgramFiles, "VLT_FOLDER_PROGRAM_FILES"},
    {CsidlProgramFilesX86, "VLT_FOLDER_PROGRAM_FILES_X86"},
};

TEST(SpecialFolders, DefaultsComeFromXdgAndTheDriveRoot)
{
    QTemporaryDir temp;
    const QString drive = temp.path() + u"/drive"_s;
    const ScopedEnv root("VLT_DRIVE_ROOT", drive);
    const QString sandbox = test::sandboxFolder();

    struct Case
    {
        int csidl;
        QString expected;
    };

    // Numbers without a known folder give an empty string.
    const Case cases[] = {
        {CsidlPersonal, sandbox + u"/home/Documents"_s},
        {CsidlAppData, sandbox + u"/data"_s},
        {CsidlInternetCache, sandbox + u"/cache"_s},
        {CsidlCommonAppData, drive + u"/ProgramData"_s},
        {CsidlSystem, u"/usr/lib"_s},
        {CsidlProgramFiles, drive + u"/Program Files"_s},
        {CsidlProgramFilesX86, drive + u"/Program Files (x86)"_s},
        {0, {}},
        {36, {}},  // the Windows folder: asked for by nobody here
        {-1, {}},
    };
    const XdgSpecialFolders folders;
    for (const Case& c : cases) {
        EXPECT_EQ(folders.folder(c.csidl), c.expected) << c.csidl;
        // Only paths under the drive root are tested for absence, since the test environment has
        // already created the data and cache folders.
        if (!c.expected.isEmpty() && c.expected.startsWith(drive)) {
            EXPECT_FALSE(QFileInfo::exists(c.expected)) << "created " << c.expected.toStdString();
        }
    }
}

TEST(SpecialFolders, NonEmptyOverrideWinsWithoutTrailingSlash)
{
    const XdgSpecialFolders folders;
    for (const FolderCase& c : kFolders) {
        // Taken while no override is set, as the value to which an empty override must fall back.
        const QString base = folders.folder(c.csidl);
        {
            // The number in the path gives each folder its own value, so reading another folder's
            // variable would be noticed.
            const ScopedEnv set(c.variable, u"/srv/override/"_s + QString::number(c.csidl) + u'/');
            EXPECT_EQ(folders.folder(c.csidl), u"/srv/override/"_s + QString::number(c.csidl)) << c.variable;
            EXPECT_FALSE(QFileInfo::exists(folders.folder(c.csidl)));
        }
        // Comes after the inner scope has restored the variable; an empty value must act like an
        // unset one.
        const ScopedEnv empty(c.variable, u""_s);
        EXPECT_EQ(folders.folder(c.csidl), base) << c.variable;
    }
}

TEST(SpecialFolders, DriveRootEndsInSlashAndIsCreated)
{
    QTemporaryDir temp;
    {
        // Neither level of new/drive exists, so the call has to create both. The result ends in a
        // slash though the variable does not.
        const ScopedEnv root("VLT_DRIVE_ROOT", temp.path() + u"/new/drive"_s);
        EXPECT_EQ(driveRoot(), temp.path() + u"/new/drive/"_s);
        EXPECT_TRUE(QFileInfo(temp.path() + u"/new/drive"_s).isDir());
    }
    // Without the override, the drive is a folder of its own below XDG_DATA_HOME.
    const ScopedEnv root("VLT_DRIVE_ROOT", std::nullopt);
    const ScopedEnv data("XDG_DATA_HOME", temp.path() + u"/xdg-data"_s);
    EXPECT_EQ(driveRoot(), temp.path() + u"/xdg-data/veltrana-drive/"_s);
    EXPECT_TRUE(QFileInfo(temp.path() + u"/xdg-data/veltrana-drive"_s).isDir());
}

}  // namespace
}  // namespace vlt::platform
