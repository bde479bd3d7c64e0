// vlt-shell-scan PATH...: asks the running client of this user to scan the given files and
// folders, as the file manager's "scan with" entry does. The list goes in the shared block the
// client reads on message 8524; the program waits until the client has taken it.
//
// Exit status: 0 taken, 1 no client runs or it did not take the list in time (it takes none
// while a scan runs or before a login), 2 bad use.

#include <chrono>
#include <cstdio>
#include <thread>

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include "vlt/client/startup/Startup.h"
#include "vlt/client/window/RemoteScanRequest.h"
#include "vlt/platform/LocalInstanceBus.h"
#include "vlt/platform/SharedText.h"

namespace {

using namespace Qt::StringLiterals;

constexpr auto kWaitForClient = std::chrono::seconds(10);
constexpr auto kPollInterval = std::chrono::milliseconds(50);

}  // namespace

int main(int argc, char** argv)
{
    const QCoreApplication app(argc, argv);
    QStringList paths;
    for (const QString& argument : QCoreApplication::arguments().mid(1)) {
        // Why: "|" separates the entries of the list, so a path holding one cannot be handed on.
        if (argument.contains(u'|')) {
            static_cast<void>(std::fprintf(
                stderr, "vlt-shell-scan: a path holding \"|\" cannot be passed on: %s\n", qPrintable(argument)));
            return 2;
        }
        paths.append(QFileInfo(argument).absoluteFilePath());
    }
    if (paths.isEmpty()) {
        static_cast<void>(std::fprintf(stderr, "usage: vlt-shell-scan PATH...\n"));
        return 2;
    }

    vlt::platform::SharedText block(vlt::client::kRemoteScanBlock.toString());
    if (!block.publish(paths.join(u'|'))) {
        static_cast<void>(std::fprintf(stderr, "vlt-shell-scan: the list could not be handed over\n"));
        return 1;
    }
    vlt::platform::LocalInstanceBus bus;
    if (!bus.postMessage(vlt::client::kMainWindowClass, {vlt::client::kMessageRemoteScan, 0, 0})) {
        static_cast<void>(std::fprintf(stderr, "vlt-shell-scan: Veltrana is not running\n"));
        return 1;
    }
    const auto deadline = std::chrono::steady_clock::now() + kWaitForClient;
    while (std::chrono::steady_clock::now() < deadline) {
        if (block.current().isEmpty()) {
            return 0;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    static_cast<void>(std::fprintf(stderr, "vlt-shell-scan: Veltrana did not take the list (a scan may be running)\n"));
    return 1;
}
