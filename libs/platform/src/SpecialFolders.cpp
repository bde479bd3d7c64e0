/*
 * Maps Windows CSIDL folder numbers to folders on this system. An environment variable set for a
 * number wins; otherwise the user's standard folders, a fixed system path or a folder below
 * driveRoot() is used. Paths from folder() carry no trailing slash unless an override is "/",
 * whereas driveRoot() ends with one so that names can be appended directly.
 */
#include <QDir>
#include <QStandardPaths>

#include <vlt/platform/SpecialFolders.h>

namespace vlt::platform {

using namespace Qt::StringLiterals;

namespace {

// The folder without a trailing "/" (the root stays "/").
QString withoutTrailingSlash(const QString& path)
{
    return path.isEmpty() ? path : QDir::cleanPath(path);
}

QString environmentFolder(const char* variable)
{
    // An unset variable and an empty one both give an empty string, which the callers take as no
    // override.
    return withoutTrailingSlash(qEnvironmentVariable(variable));
}

QString standardFolder(QStandardPaths::StandardLocation location)
{
    return withoutTrailingSlash(QStandardPaths::writableLocation(location));
}

}  // namespace

QString driveRoot()
{
    QString root = environmentFolder("VLT_DRIVE_ROOT");
    if (root.isEmpty()) {
        root = standardFolder(QStandardPaths::GenericDataLocation) + u"/veltrana-drive"_s;
    }
    // The root is created on every call if missing, but the folders that folder() names below it
    // are not.
    QDir().mkpath(root);
    // A root of "/" already ends with the slash, so appending "ProgramData" gives "/ProgramData"
    // and not "//ProgramData".
    return root.endsWith(u'/') ? root : root + u'/';
}

QString XdgSpecialFolders::folder(int csidl) const
{
    struct Mapping
    {
        int csidl;
        const char* variable;
    };

    static constexpr Mapping kVariables[] = {
        {CsidlPersonal, "VLT_FOLDER_PERSONAL"},
        {CsidlAppData, "VLT_FOLDER_APPDATA"},
        {CsidlInternetCache, "VLT_FOLDER_INTERNET_CACHE"},
        {CsidlCommonAppData, "VLT_FOLDER_COMMON_APPDATA"},
        {CsidlSystem, "VLT_FOLDER_SYSTEM"},
        {CsidlProgramFiles, "VLT_FOLDER_PROGRAM_FILES"},
        {CsidlProgramFilesX86, "VLT_FOLDER_PROGRAM_FILES_X86"},
    };
    for (const Mapping& mapping : kVariables) {
        if (mapping.csidl == csidl) {
            if (QString overridden = environmentFolder(mapping.variable); !overridden.isEmpty()) {
                return overridden;
            }
            // The number matched but has no override, so the defaults below decide.
            break;
        }
    }
    switch (csidl) {
    case CsidlPersonal:
        return standardFolder(QStandardPaths::DocumentsLocation);
    case CsidlAppData:
        return standardFolder(QStandardPaths::GenericDataLocation);
    case CsidlInternetCache:
        return standardFolder(QStandardPaths::GenericCacheLocation);
    case CsidlCommonAppData:
        // Follows VLT_DRIVE_ROOT, so moving the drive root moves this folder and both program
        // folders with it.
        return driveRoot() + u"ProgramData"_s;
    case CsidlSystem:
        return u"/usr/lib"_s;
    case CsidlProgramFiles:
        return driveRoot() + u"Program Files"_s;
    case CsidlProgramFilesX86:
        return driveRoot() + u"Program Files (x86)"_s;
    default:
        // An unknown number yields an empty string.
        return {};
    }
}

}  // namespace vlt::platform
