// vltlog: delivers the client's pending-log records to the management server.
//
//   vltlog /logpath "<log folder>" [/once]
//
// Registers the window class "TFormVltLog" ("Veltrana Log") on the message bus, so that a second
// start ends at once; a round of delivery runs at start, on messages 9225 and 9226 and every
// minute. /once runs one round and ends (for scripts and checks).

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <vlt/core/AnsiCodec.h>
#include <vlt/link/ServerTransport.h>
#include <vlt/link/VltLink.h>
#include <vlt/platform/LocalInstanceBus.h>
#include <vlt/platform/Runtime.h>
#include <vlt/platform/TerminationSignals.h>

#include "LogDelivery.h"
#include "SenderRules.h"

namespace {

using namespace Qt::StringLiterals;
using vlt::vltlog::LogDelivery;
using vlt::vltlog::SendOutcome;

const QString kWindowClass = u"TFormVltLog"_s;
const QString kWindowTitle = u"Veltrana Log"_s;
constexpr quint32 kDeliverNow = 9225;
constexpr quint32 kScanStarts = 9226;
constexpr auto kRoundInterval = std::chrono::seconds(60);

QString sessionFilePath()
{
    // The client writes it in the same per-user runtime folder.
    return vlt::platform::runtimeFolderPath() + u"/link.session"_s;
}

SendOutcome sendRecord(const QByteArray& key, const QByteArray& request)
{
    try {
        const vlt::link::ServerAnswer answer = vlt::link::processServerClient().sendLog(request, key);
        vlt::vltlog::SendReply reply;
        reply.result = answer.result;
        reply.httpStatus = answer.httpStatus;
        reply.declined = answer.declined;
        reply.tooLarge = request.size() > vlt::link::kMaxRequestBody;
        return vlt::vltlog::classifySend(reply);
    } catch (...) {
        return SendOutcome::Failed;
    }
}

// Why: the crash tests end the process at a named step of a delivery ("<step>" or
// "<step>:<n>" for its n-th time) to prove that a kill anywhere loses and doubles nothing.
vlt::vltlog::StepHook killHookFromEnvironment()
{
    const QByteArray killAt = qgetenv("VLTLOG_TEST_KILL_AT");
    if (killAt.isEmpty()) {
        return {};
    }
    const qsizetype colon = killAt.indexOf(':');
    const std::string step = (colon < 0 ? killAt : killAt.left(colon)).toStdString();
    const int times = colon < 0 ? 1 : killAt.mid(colon + 1).toInt();
    return [step, times, seen = 0](std::string_view name) mutable {
        if (name == step && ++seen >= times) {
            static_cast<void>(std::raise(SIGKILL));
        }
    };
}

// Runs delivery rounds on its own thread, so that messages and signals are taken while a round
// waits for the server.
class Rounds
{
public:
    explicit Rounds(const QString& logFolder)
        : m_delivery(logFolder, sendRecord, killHookFromEnvironment(), [this] { return m_stopping.load(); })
    {}

    // One round now, on the calling thread.
    void runOnce()
    {
        // Without a session the records wait for a login to write one.
        if (VLT_UseSessionFile(QFile::encodeName(sessionFilePath()).constData()) == 1) {
            (void)m_delivery.deliver();
        }
    }

    void start()
    {
        m_thread = std::thread([this] { loop(); });
    }

    void wake()
    {
        const std::lock_guard lock(m_mutex);
        m_woken = true;
        m_changed.notify_one();
    }

    void stop()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
            m_changed.notify_one();
        }
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

private:
    void loop()
    {
        for (;;) {
            runOnce();
            std::unique_lock lock(m_mutex);
            m_changed.wait_for(lock, kRoundInterval, [this] { return m_woken || m_stopping.load(); });
            if (m_stopping) {
                return;
            }
            m_woken = false;
        }
    }

    LogDelivery m_delivery;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_woken = false;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

}  // namespace

int main(int argc, char* argv[])
{
    // Records carry personal data: no core dumps.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::prctl(PR_SET_DUMPABLE, 0);

    const QCoreApplication app(argc, argv);
    QString logFolder;
    bool once = false;
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args.at(i).compare(u"/logpath"_s, Qt::CaseInsensitive) == 0 && i + 1 < args.size()) {
            logFolder = args.at(++i);
        } else if (args.at(i).compare(u"/once"_s, Qt::CaseInsensitive) == 0) {
            once = true;
        }
    }
    if (logFolder.isEmpty() || !QDir(logFolder).exists()) {
        qWarning("vltlog: /logpath names no folder");
        return 2;
    }

    Rounds rounds(logFolder);
    if (once) {
        rounds.runOnce();
        return 0;
    }

    vlt::platform::LocalInstanceBus bus;
    const bool registered =
        bus.registerTitledWindow(kWindowClass, kWindowTitle, [&rounds](const vlt::platform::WindowMessage& m) {
            // Why 9226 delivers too: the scan's own records are appended while it runs, and
            // sending them costs the scan nothing measurable; waiting would only delay them.
            if (m.message == kDeliverNow || m.message == kScanStarts) {
                rounds.wake();
            }
        });
    if (!registered) {
        return 0;  // another vltlog of this user runs
    }
    const vlt::platform::TerminationSignals termination([] { QCoreApplication::quit(); });
    rounds.start();
    const int code = QCoreApplication::exec();
    rounds.stop();
    return code;
}
