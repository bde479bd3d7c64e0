/*
 * Plays two program instances in one process: two FakeInstanceBus objects share one
 * FakeInstanceBusState, through which the second sees the mutex and window of the first.
 * Destroying the first frees both names, and setting unavailable in the state makes a registration
 * fail even though the name is free.
 */
#include <memory>

#include <gtest/gtest.h>
#include <vlt/platform/FakeInstanceBus.h>

namespace vlt::platform {
namespace {

using namespace Qt::StringLiterals;

const QString kMainWindow = u"TFormVeltranaMain"_s;

TEST(FakeInstanceBus, SecondInstanceSeesTheFirstUntilItEnds)
{
    auto state = std::make_shared<FakeInstanceBusState>();
    auto first = std::make_unique<FakeInstanceBus>(state);
    QList<quint32> received;
    ASSERT_TRUE(first->acquireMutex(kMainWindow));
    ASSERT_TRUE(first->registerWindow(kMainWindow, [&](const WindowMessage& m) { received.append(m.message); }));

    FakeInstanceBus second(state);
    EXPECT_TRUE(second.windowExists(kMainWindow));
    EXPECT_FALSE(second.acquireMutex(kMainWindow));
    EXPECT_FALSE(second.registerWindow(kMainWindow, [](const WindowMessage&) {}));
    EXPECT_TRUE(second.postMessage(kMainWindow, {8724, 0, 0}));
    // No event loop runs here, so the fake must have called the handler inside postMessage.
    EXPECT_EQ(received, QList<quint32>{8724});
    ASSERT_EQ(state->posted.size(), 1);
    EXPECT_EQ(state->posted.at(0).windowClass, kMainWindow);

    first.reset();
    EXPECT_FALSE(second.windowExists(kMainWindow));
    EXPECT_FALSE(second.postMessage(kMainWindow, {8724, 0, 0}));
    EXPECT_TRUE(second.acquireMutex(kMainWindow));

    state->unavailable = true;
    EXPECT_FALSE(second.registerWindow(kMainWindow, [](const WindowMessage&) {}));
}

}  // namespace
}  // namespace vlt::platform
