// The Veltrana client: start-up, the three windows and the message loop.

#include <memory>

#include <QApplication>
#include <QFile>
#include <QTimer>

#include <sys/prctl.h>
#include <sys/resource.h>

#include "vlt/client/request/ScanSession.h"
#include "vlt/client/results/ResultCounters.h"
#include "vlt/client/startup/SettingsFile.h"
#include "vlt/client/startup/Startup.h"
#include "vlt/engine/SearchEngine.h"
#include "vlt/hostinfo/VltHostInfo.h"
#include "vlt/link/LinkState.h"
#include "vlt/link/VltLink.h"
#include "vlt/platform/FileRegistryStore.h"
#include "vlt/platform/LocalInstanceBus.h"
#include "vlt/platform/QtProcessLauncher.h"
#include "vlt/platform/Runtime.h"
#include "vlt/platform/SpecialFolders.h"
#include "vlt/platform/SystemHostIdentity.h"
#include "vlt/platform/TerminationSignals.h"
#include "vlt/ui/QtPrompt.h"
#include "vlt/ui/TFormVeltranaMain.h"
#include "vlt/ui/settings/SettingsNotebook.h"
#include "vlt/ui/shell/ServerSession.h"

namespace {

// Settings and matched personal data live in this process's memory: never in a core dump.
void forbidCoreDumps()
{
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

// The facts the window's start reads beside the settings.
vlt::client::InitFacts initFacts(const vlt::client::AppSettings& settings)
{
    vlt::client::InitFacts facts;
    facts.fileVersion = QStringLiteral(VLT_FILE_VERSION);
    facts.lastLog = vlt::client::ReadLastLog(settings.paths.lastLogFile);
    facts.nopwdAll = QFile::exists(settings.paths.programFolder + QStringLiteral("NopwdAll"));
    return facts;
}

// Why: X11 and Wayland have no per-window filter that would block messages from less privileged
// processes; our messages arrive over a socket private to the user, so there is nothing to open.
void allowWindowMessages() {}

// The server link of a server-linked run: the deployment's certificate authority installed beside
// the program, and the private file through which the log sender takes over the login's session.
void prepareServerLink(const vlt::client::AppSettings& settings)
{
    const QString anchor = settings.paths.programFolder + QStringLiteral("vlt-server-ca.pem");
    if (QFile::exists(anchor)) {
        (void)VLT_SetTrustAnchor(QFile::encodeName(anchor).constData());
    }
    const QString runtime = vlt::platform::runtimeFolderPath();
    if (vlt::platform::ensurePrivateFolder(runtime)) {
        (void)VLT_SetSessionFile(QFile::encodeName(runtime + QStringLiteral("/link.session")).constData());
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    forbidCoreDumps();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(true);

    vlt::platform::XdgSpecialFolders folders;
    vlt::platform::LocalInstanceBus bus;
    vlt::platform::SystemHostIdentity host;
    vlt::ui::QtPrompt prompt;
    vlt::TraceLog trace(vlt::platform::driveRoot());
    // The typed start-up and the module functions share the process's one link state.
    vlt::link::LinkState& link = vlt::link::processLinkState();

    vlt::client::Startup startup(vlt::client::StartupServices{QApplication::arguments().mid(1),
                                                              QApplication::applicationFilePath(),
                                                              folders,
                                                              bus,
                                                              host,
                                                              prompt,
                                                              trace,
                                                              link});
    switch (startup.run()) {
    case vlt::client::StartupEnd::Run:
        break;
    case vlt::client::StartupEnd::AlreadyRunning:
    case vlt::client::StartupEnd::MutexHeld:
        return 0;
    case vlt::client::StartupEnd::Exit:
        return 1;
    }

    vlt::client::AppSettings& settings = startup.settings();
    startup.prepareWindows();
    const bool standalone = settings.EditionCode == vlt::Edition::StandAlone;
    const QString caption = standalone ? QStringLiteral("Veltrana - U") : QStringLiteral("Veltrana");
    if (!settings.ApplicationTitle.isEmpty()) {
        QApplication::setApplicationDisplayName(settings.ApplicationTitle);
    }
    const std::unique_ptr<vlt::platform::RegistryStore> registry = vlt::platform::defaultRegistryStore();
    vlt::engine::SearchEngine engine;
    vlt::client::ScanSession session(settings, startup.dataKey(), prompt, trace, *registry, link, engine);
    vlt::ui::useKoreanFont();
    vlt::ui::TFormVeltranaMain mainWindow(caption, &session);
    vlt::platform::QtProcessLauncher launcher;
    vlt::client::StandAloneWindowSteps standAloneSteps;
    std::unique_ptr<vlt::ui::ServerSession> server;
    if (!standalone) {
        prepareServerLink(settings);
        server = std::make_unique<vlt::ui::ServerSession>(session, bus, launcher, host, [&mainWindow](quint32 message) {
            QTimer::singleShot(0, &mainWindow, [&mainWindow, message] {
                mainWindow.handleMessage(vlt::platform::WindowMessage{message, 0, 0});
            });
        });
    }
    // Completion repeats a remote scan request that came while a scan ran (message 8625).
    session.setMessagePoster([&mainWindow](quint32 message) {
        QTimer::singleShot(0, &mainWindow, [&mainWindow, message] {
            mainWindow.handleMessage(vlt::platform::WindowMessage{message, 0, 0});
        });
    });
    vlt::client::ServerWindowSteps& steps =
        server ? static_cast<vlt::client::ServerWindowSteps&>(*server) : standAloneSteps;
    const vlt::client::MainWindowPlan plan = mainWindow.FormCreate(steps, initFacts(settings));
    if (plan.endApplication) {
        return 1;
    }
    if (plan.stopsAfterHandOver) {
        // The login did not complete: the run ends without showing the window.
        return 0;
    }
    if (server) {
        mainWindow.settingsNotebook()->extendServices(
            [&server](vlt::ui::SettingsNotebookServices& services) { server->addTo(services); });
    }
    if (!plan.stopsAfterHandOver) {
        // Companion programs find the running window and the report folder here.
        const QString key = QStringLiteral("Software\\tessaly");
        QString report = settings.paths.reportFolder;
        if (report.endsWith(u'/')) {
            report.chop(1);
        }
        registry->writeValue(vlt::platform::RootKey::CurrentUser,
                             key,
                             QStringLiteral("Container"),
                             QString::number(mainWindow.winId()),
                             true);
        registry->writeValue(vlt::platform::RootKey::CurrentUser, key, QStringLiteral("Report"), report, true);
    }
    if (!standalone) {
        startup.mark(QStringLiteral("15-90"));
    }
    // The wide view and its detail window are made when the result page opens them.
    if (!standalone) {
        startup.mark(QStringLiteral("15-91"));
        startup.mark(QStringLiteral("15-92"));
    }
    bus.registerWindow(vlt::client::kMainWindowClass, [&mainWindow](const vlt::platform::WindowMessage& message) {
        mainWindow.handleMessage(message);
    });
    startup.mark(QStringLiteral("16"));
    allowWindowMessages();
    VLTSrvCommPrgList();
    startup.mark(QStringLiteral("SW List Call"));
    startup.mark(QStringLiteral("17-END"));
    // The session's end or a kill ends the program as closing the window does: a running scan is
    // stopped and its end recorded while the window and the session are torn down.
    const vlt::platform::TerminationSignals termination([] { QApplication::quit(); });
    mainWindow.setBus(&bus);
    vlt::client::SettingsWriter writer(startup.dataKey(), prompt);
    mainWindow.setExitHooks(vlt::ui::ShellExitHooks{
        [&] {
            const vlt::client::AppPaths& paths = settings.paths;
            vlt::client::SaveAllRequest request;
            request.mainPath = paths.mainSettingsFile;
            request.main = &settings.main;
            if (settings.EditionCode != vlt::Edition::StandAlone && settings.CommSettingsLoaded) {
                request.serverPath = paths.serverSettingsFile;
                request.server = settings.server ? &*settings.server : nullptr;
                request.commPath = paths.commSettingsFile;
                request.comm = settings.comm ? &*settings.comm : nullptr;
            }
            request.mainFailureNumber = 3;
            request.serverFailureNumber = 3;
            request.caption = settings.AppTitle;
            return vlt::client::SaveAllSettings(writer, prompt, request);
        },
        {}});
    return QApplication::exec();
}
