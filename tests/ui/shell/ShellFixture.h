#pragma once

// A stand-alone installation in a temporary folder with its main window, for the shell's tests and
// screenshots.

#include <functional>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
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
#include "vlt/ui/ScanPage.h"
#include "vlt/ui/TFormVeltranaMain.h"
#include "vlt/ui/results/ResultPage.h"

namespace vlt::ui::shelltest {

using namespace Qt::StringLiterals;

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A synthetic resident number (born 1990, nobody's) whose check digit python-stdnum gives:
// python3 -c 'from stdnum.kr import rrn; print(rrn.calc_check_digit("900101123456"))' → 8.
inline const QString kNumber = u"900101-1234568"_s;

// A stand-alone installation in a temporary folder, started up, with its main window.
class Shell
{
public:
    Shell()
    {
        const QString base = root.path() + u'/';
        qputenv("HOME", (base + u"home"_s).toUtf8());
        for (const auto& [csidl, name] : {std::pair{platform::CsidlPersonal, "home/Documents"},
                                          std::pair{platform::CsidlAppData, "home/.local/share"},
                                          std::pair{platform::CsidlCommonAppData, "drive/ProgramData"},
                                          std::pair{platform::CsidlSystem, "usr/lib"},
                                          std::pair{platform::CsidlProgramFilesX86, "drive/Program Files (x86)"}}) {
            QDir().mkpath(base + QString::fromLatin1(name));
            folders.set(csidl, base + QString::fromLatin1(name));
        }
        writeFile(base + u"build/veltrana"_s, "#!/bin/sh\n");
        QFile::setPermissions(base + u"build/veltrana"_s, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        client::InstallRequest request;
        request.programFolder = base + u"drive/Veltrana"_s;
        request.programs = {base + u"build/veltrana"_s, QStringLiteral(VLT_FILTER_PROGRAM)};
        request.dataKey = "lumidrop7358cask.ferrowindolem";
        request.interfaceTemplates = QStringLiteral(VLT_DEPLOY_DIR "/Interface.txt");
        request.patternList = QStringLiteral(VLT_DEPLOY_DIR "/PatternList.txt");
        installed = client::provisionInstall(request, folders).has_value();
        programFile = request.programFolder + u"/veltrana"_s;
        data = base + u"home/data/"_s;
        QDir().mkpath(data);
    }

    ~Shell() { window.reset(); }

    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;
    Shell(Shell&&) = delete;
    Shell& operator=(Shell&&) = delete;

    // Starts the client up and creates its main window; false when start-up failed.
    bool start(bool autoTray = false,
               const std::function<void(client::AppSettings&)>& adjust = {},
               client::ServerWindowSteps* steps = nullptr,
               const client::InitFacts& facts = {})
    {
        startup = std::make_unique<client::Startup>(
            client::StartupServices{{}, programFile, folders, bus, host, prompt, trace, link});
        if (!installed || startup->run() != client::StartupEnd::Run) {
            return false;
        }
        startup->settings().AutoTray = autoTray;
        session = std::make_unique<client::ScanSession>(
            startup->settings(), startup->dataKey(), prompt, trace, registry, link, engine);
        if (adjust) {
            adjust(startup->settings());
        }
        window = std::make_unique<TFormVeltranaMain>(u"Veltrana - U"_s, session.get());
        plan = window->FormCreate(steps != nullptr ? *steps : standAlone, facts);
        QApplication::processEvents();  // the ready message
        return true;
    }

    [[nodiscard]] client::AppSettings& settings() { return startup->settings(); }

    [[nodiscard]] QString shown() const { return prompt.texts().join(u'|'); }

    // A point inside the scan panel, in window coordinates.
    [[nodiscard]] QPoint insideScanPanel() const
    {
        return window->scanPage()->mapTo(window.get(), window->scanPage()->rect().center());
    }

    [[nodiscard]] QLabel* jobLabel() const { return window->resultPage()->findChild<QLabel*>(u"LabelJobDisplay"_s); }

    QTemporaryDir root;
    platform::FakeSpecialFolders folders;
    bool installed = false;
    QString programFile;
    QString data;
    platform::FakeInstanceBus bus;
    platform::FakeHostIdentity host;
    client::ScriptedPrompt prompt;
    TraceLog trace{root.path() + u"/drive/"_s};
    platform::MemoryRegistryStore registry;
    link::LinkState link;
    engine::SearchEngine engine;
    std::unique_ptr<client::Startup> startup;
    std::unique_ptr<client::ScanSession> session;
    std::unique_ptr<TFormVeltranaMain> window;
    client::MainWindowPlan plan;
    client::StandAloneWindowSteps standAlone;
};

}  // namespace vlt::ui::shelltest
