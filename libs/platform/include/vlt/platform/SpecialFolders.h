#pragma once

#include <QHash>
#include <QString>

namespace vlt::platform {

// Shell folder identifiers the program asks for (the Windows CSIDL numbers).
enum Csidl : int
{
    CsidlPersonal = 5,          // the user's documents
    CsidlAppData = 26,          // per-user application data
    CsidlInternetCache = 32,    // browser cache
    CsidlCommonAppData = 35,    // machine-wide application data
    CsidlSystem = 37,           // system programs
    CsidlProgramFiles = 38,     // installed programs
    CsidlProgramFilesX86 = 42,  // installed 32-bit programs
};

// Answers special-folder queries. Paths carry no trailing "/"; folders are not created.
class SpecialFolders
{
public:
    virtual ~SpecialFolders() = default;
    // The folder for `csidl`, or empty when the platform has none.
    [[nodiscard]] virtual QString folder(int csidl) const = 0;
};

// The writable folder that stands in for the root of the system drive (Windows' "C:\"), with a
// trailing "/". `VLT_DRIVE_ROOT` overrides it; otherwise "$XDG_DATA_HOME/veltrana-drive/".
[[nodiscard]] QString driveRoot();

// XDG folders, each overridable by an environment variable (see docs/decisions).
class XdgSpecialFolders final : public SpecialFolders
{
public:
    [[nodiscard]] QString folder(int csidl) const override;
};

// Fixed answers for tests.
class FakeSpecialFolders final : public SpecialFolders
{
public:
    void set(int csidl, const QString& path) { m_folders.insert(csidl, path); }

    [[nodiscard]] QString folder(int csidl) const override { return m_folders.value(csidl); }

private:
    QHash<int, QString> m_folders;
};

}  // namespace vlt::platform
