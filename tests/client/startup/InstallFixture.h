#pragma once

#include <functional>
#include <memory>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "vlt/client/foundation/UserPrompt.h"
#include "vlt/client/startup/SettingsDocument.h"
#include "vlt/client/startup/Startup.h"
#include "vlt/link/LinkState.h"
#include "vlt/platform/FakeHostIdentity.h"
#include "vlt/platform/FakeInstanceBus.h"
#include "vlt/platform/SpecialFolders.h"

namespace vlt::client::test {

inline constexpr char kTestKey[] = "lumidrop7358cask.ferrowindolem";

// A throw-away machine: special folders in a temporary folder, fake platform services and an
// installation of one edition made by the installer itself.
class InstallFixture : public ::testing::Test
{
public:  // the case tables of the tests reach in
    InstallFixture();
    ~InstallFixture() override;

    // Installs `edition` ("9" stand-alone; others under "Program Files" with a server address),
    // writing the settings anew unless `keepSettings`.
    void install(const QString& edition, bool keepSettings = false);
    // Runs start-up once with `arguments`; the Startup object stays for inspection.
    StartupEnd start(const QStringList& arguments = {});

    // Paths of the installation.
    [[nodiscard]] QString programFolder() const { return m_programFolder; }

    [[nodiscard]] QString programFile() const { return m_programFolder + QStringLiteral("veltrana"); }

    [[nodiscard]] QString mainSettingsPath() const;

    [[nodiscard]] QString serverSettingsPath() const
    {
        return m_programFolder + QStringLiteral("vltSetinfoServer.ini");
    }

    [[nodiscard]] QString commSettingsPath() const { return m_programFolder + QStringLiteral("vltSetinfoComm.ini"); }

    [[nodiscard]] QString root() const { return m_root.path() + u'/'; }

    // Decrypts, edits and re-encrypts a settings file (its backup is refreshed too).
    void editSettings(const QString& path, const std::function<void(SettingsDocument&)>& edit);
    // Replaces a settings file with the encryption of an arbitrary text.
    void writeEncrypted(const QString& path, const QString& text);
    // The decrypted document of a settings file (fails the test when it does not read).
    [[nodiscard]] SettingsDocument readSettings(const QString& path);
    // The "Init: " marks traced on channel 0 so far, in order.
    [[nodiscard]] QStringList initMarks() const;

    QTemporaryDir m_root;
    platform::FakeSpecialFolders m_folders;
    std::shared_ptr<platform::FakeInstanceBusState> m_busState = std::make_shared<platform::FakeInstanceBusState>();
    // The bus of the started "process"; replaced by every start, which releases its mutex.
    std::unique_ptr<platform::FakeInstanceBus> m_bus;
    platform::FakeHostIdentity m_host;
    ScriptedPrompt m_prompt;
    std::unique_ptr<TraceLog> m_trace;
    link::LinkState m_link;
    std::unique_ptr<Startup> m_startup;
    QString m_edition;
    QString m_programFolder;
};

}  // namespace vlt::client::test
