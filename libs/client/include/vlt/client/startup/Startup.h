#pragma once

#include <functional>

#include <QDateTime>
#include <QStringList>

#include "vlt/client/foundation/UserPrompt.h"
#include "vlt/client/startup/AppSettings.h"
#include "vlt/client/startup/DeploymentConfig.h"
#include "vlt/client/startup/SettingsFile.h"
#include "vlt/core/TraceLog.h"
#include "vlt/platform/HostIdentity.h"
#include "vlt/platform/InstanceBus.h"
#include "vlt/platform/SpecialFolders.h"

namespace vlt::link {
class LinkState;
}

namespace vlt::client {

using namespace Qt::StringLiterals;

// The window class and mutex name of the main window; message 8724 brings it to the front.
inline const QString kMainWindowClass = u"TFormVeltranaMain"_s;
inline constexpr quint32 kMessageActivate = 8724;

// What start-up runs against: the command line, the program file, the platform services and the
// link library's state, which start-up gives its data key, index store and server address.
struct StartupServices
{
    QStringList arguments;
    QString programFile;  // absolute path of the running program
    platform::SpecialFolders& folders;
    platform::InstanceBus& bus;
    platform::HostIdentity& host;
    UserPrompt& prompt;
    TraceLog& trace;
    link::LinkState& link;
    std::function<QDateTime()> clock = [] {
        return QDateTime::currentDateTime();
    };
};

// How the start-up pass ended.
enum class StartupEnd
{
    Run,             // create the windows and run the message loop
    AlreadyRunning,  // another instance was found and brought to the front
    MutexHeld,       // another instance holds the single-instance mutex
    Exit,            // a message was shown; the process ends
};

// The program entry before any window exists: single instance, edition, work folders, index store,
// the three settings files with their repairs, the start-up settings and the server address.
class Startup
{
public:
    explicit Startup(StartupServices services);
    ~Startup();
    Startup(const Startup&) = delete;
    Startup& operator=(const Startup&) = delete;
    Startup(Startup&&) = delete;
    Startup& operator=(Startup&&) = delete;

    // Runs every step up to the windows. Messages are shown through the prompt.
    StartupEnd run();

    // Prepares the record for the windows (the stand-alone edition records this PC's addresses).
    void prepareWindows();
    // Writes a start-up mark ("Init: " on channel 0).
    void mark(const QString& text);

    [[nodiscard]] AppSettings& settings() { return m_settings; }

    [[nodiscard]] const DataKey& dataKey() const { return m_key; }

    [[nodiscard]] SettingsWriter& writer() { return m_writer; }

private:
    bool takeCommandLine();
    StartupEnd keepSingleInstance();
    void probeEdition();
    bool setAppDefaultValue();
    bool buildWorkFolders();
    bool prepareIndexStore();
    void buildMonthFiles();
    void buildExclusionFolders();
    bool loadMainSettings();
    bool loadServerSettings();
    bool loadCommSettings();

    struct Loaded
    {
        bool fatal = false;
        std::optional<SettingsDocument> document;
    };

    Loaded loadRepairable(const QString& path, const QString& integrityText);
    void rebuildServerSettings();
    void rebuildCommSettings();
    void decidePartnerAndTitle();
    bool decideEdition();
    bool readDisplaySwitches();
    bool checkIntegrity();
    void checkStandaloneMachine();
    void readEncryptionKind();
    void readProtectionSwitches();
    bool readWorkingSettings();
    bool readPathAndPattern();
    bool checkForcedAutoLogin();
    bool setServerAddress();

    bool exitWith(const QString& text);
    bool createFolder(const QString& path, int failureNumber);
    void trace(const QString& label, const QString& text);

    StartupServices m_services;
    AppSettings m_settings;
    DataKey m_key;
    SettingsWriter m_writer;
    Edition m_probeEdition = Edition::Undecided;
};

}  // namespace vlt::client
