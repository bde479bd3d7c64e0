/*
 * Raises each termination signal against the test process itself and checks that the callback runs
 * from the event loop exactly once, and that destroying the watcher brings back the default
 * action.
 */
#include "vlt/platform/TerminationSignals.h"

#include <csignal>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

namespace vlt::platform {
namespace {

TEST(TerminationSignals, EachSignalReachesTheEventLoopAndTheDefaultComesBack)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        int calls = 0;
        {
            TerminationSignals watch([&] { ++calls; });
            ASSERT_EQ(::raise(signal), 0);  // would end the process without the handler
            // Bounds the wait, so a lost signal fails the test instead of hanging it.
            const QDeadlineTimer deadline(60000);
            while (calls == 0 && !deadline.hasExpired()) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            }
        }
        EXPECT_EQ(calls, 1) << signal;
        struct sigaction now = {};
        // A null new action only queries the current one and changes nothing.
        ASSERT_EQ(::sigaction(signal, nullptr, &now), 0);
        EXPECT_EQ(now.sa_handler, SIG_DFL) << signal;
    }
}

}  // namespace
}  // namespace vlt::platform
