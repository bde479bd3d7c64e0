/*
 * Provisions a client into a QTemporaryDir and runs its start-up against fake platform services.
 * The constructor lays out the folders and installs, runStartup() starts from the installed
 * program file, and openSession() builds the session from the settings and data key that start-up
 * holds, so the calls must come in that order; start() does the last two. The services are public
 * members handed to both start-up and session, which lets a test read the prompt's texts or the
 * engine's state directly while a scan runs.
 */
#pragma once

// A stand-alone installation in a temporary folder, started up, with a scan session on it: the
// ground of the widget tests that drive real scans.

#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "vlt/client/foundation/UserPrompt.h"
#include "vlt/client/request/ScanSession.h"
#include "vlt/client/startup/Provisioning.h"
#include "vlt/client/startup/Startup.h"
#include "vlt/engine/SearchEngine.h"
#include "vlt/link/LinkState.h"
#include "vlt/platform/FakeHostIdentity.h"
#include "vlt/platform/FakeInstanceBus.h"
#include "vlt/platform/MemoryRegistryStore.h"

namespace vlt::ui::uitest {

// Creates missing parent folders and truncates an existing file. The result is true only when the
// file opened and write() took every byte.
inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

class InstalledClient
{
public:
    InstalledClient()
    {
        const QString base = root.path() + u'/';
        // Changes HOME for the whole process, so QDir::homePath() points into this temporary
        // folder until another client sets it again.
        qputenv("HOME", (base + QStringLiteral("home")).toUtf8());
        for (const auto& [csidl, name] : {std::pair{platform::CsidlPersonal, "home/Documents"},
                                          std::pair{platform::CsidlAppData, "home/.local/share"},
                                          std::pair{platform::CsidlCommonAppData, "drive/ProgramData"},
                                          std::pair{platform::CsidlSystem, "usr/lib"},
                                          std::pair{platform::CsidlProgramFilesX86, "drive/Program Files (x86)"}}) {
            QDir().mkpath(base + QString::fromLatin1(name));
            folders.set(csidl, base + QString::fromLatin1(name));
        }
        writeFile(base + QStringLiteral("build/veltrana"), "#!/bin/sh\n");
        QFile::setPermissions(base + QStringLiteral("build/veltrana"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        client::InstallRequest request;
        request.programFolder = base + QStringLiteral("drive/Veltrana");
        request.programs = {base + QStringLiteral("build/veltrana"), QStringLiteral(VLT_FILTER_PROGRAM)};
        request.dataKey = "lumidrop7358cask.ferrowindolem";
        request.interfaceTemplates = QStringLiteral(VLT_DEPLOY_DIR "/Interface.txt");
        request.patternList = QStringLiteral(VLT_DEPLOY_DIR "/PatternList.txt");
        installed = client::provisionInstall(request, folders).has_value();
        // The installed copy, not the one under build/, is what start-up gets as its program file.
        programFile = request.programFolder + QStringLiteral("/veltrana");
        // Ends in a slash, so tests append file names directly and chop one character where they
        // need the bare folder path.
        data = base + QStringLiteral("home/data/");
        QDir().mkpath(data);
    }

    // Runs the client's start-up; false with the boxes shown when it fails.
    bool runStartup()
    {
        startup = std::make_unique<client::Startup>(
            client::StartupServices{{}, programFile, folders, bus, host, prompt, trace, link});
        // A failed provisioning short-circuits here, so run() is not called on a folder that was
        // not installed.
        return installed && startup->run() == client::StartupEnd::Run;
    }

    // Dereferences startup, which is null until runStartup() has made it.
    void openSession()
    {
        session = std::make_unique<client::ScanSession>(
            startup->settings(), startup->dataKey(), prompt, trace, registry, link, engine);
    }

    // Starts the client up and opens its scan session; false with the boxes shown when it fails.
    bool start()
    {
        if (!runStartup()) {
            return false;
        }
        openSession();
        return true;
    }

    [[nodiscard]] QString shown() const { return prompt.texts().join(u'|'); }

    // Declared first because the initializer of trace reads root.path(). It is also destroyed
    // last, so the folder outlives the members that work in it.
    QTemporaryDir root;
    platform::FakeSpecialFolders folders;
    bool installed = false;
    QString programFile;
    QString data;  // the folder the tests scan
    platform::FakeInstanceBus bus;
    platform::FakeHostIdentity host;
    client::ScriptedPrompt prompt;
    TraceLog trace{root.path() + QStringLiteral("/drive/")};
    platform::MemoryRegistryStore registry;
    link::LinkState link;
    engine::SearchEngine engine;
    // Declared after the services it is built from, and before the session, so destruction takes
    // the session first, then start-up, then the services.
    std::unique_ptr<client::Startup> startup;
    std::unique_ptr<client::ScanSession> session;
};

}  // namespace vlt::ui::uitest
