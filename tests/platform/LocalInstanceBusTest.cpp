/*
 * Exercises LocalInstanceBus, which lets program instances find and message each other through
 * files in a shared folder: a socket for each window, plus lock and title files. Two bus objects
 * on the same folder stand in for two processes, and one test starts a real foreign process. A
 * message travels as a small binary frame over its own connection and reaches the handler through
 * the receiver's event loop, so the tests must run that loop before they look at what arrived. The
 * MessageFrame tests at the end check the byte layout by itself.
 */
#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vlt/platform/LocalInstanceBus.h>
#include <vlt/platform/MessageFrame.h>
#include <vlt/platform/Runtime.h>

#include "TestSupport.h"

namespace vlt::platform {

// Compares field by field for the EXPECT_EQ checks and the QList comparisons. It stands in the
// namespace of WindowMessage, outside the unnamed one, so that argument-dependent lookup finds it
// from inside the GoogleTest and Qt templates.
bool operator==(const WindowMessage& a, const WindowMessage& b)
{
    return a.message == b.message && a.wParam == b.wParam && a.lParam == b.lParam;
}

namespace {

using namespace Qt::StringLiterals;

const QString kMainWindow = u"TFormVeltranaMain"_s;

// Runs the event loop until `done` holds or a generous guard passes; returns `done()`.
bool processEventsUntil(const std::function<bool()>& done)
{
    const QDeadlineTimer guard(10'000);
    while (!done() && !guard.hasExpired()) {
        // The 50 ms limit makes the loop test the condition again even when no event arrives.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // Outside exec() deferred deletions wait for an explicit nudge.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return done();
}

// Sends raw bytes as one connection, the way a foreign or broken sender would.
void sendRaw(const QString& socketPath, const QByteArray& bytes)
{
    QLocalSocket socket;
    // Connecting works before the bus runs its event loop, since the system queues connections to
    // a listening socket. With empty bytes the connection just opens and closes.
    socket.connectToServer(socketPath);
    ASSERT_TRUE(socket.waitForConnected(1000));
    socket.write(bytes);
    socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
}

// GoogleTest builds a new fixture for each test, so each one has its own temporary folder and no
// sockets or locks carry over.
class LocalInstanceBusTest : public ::testing::Test
{
protected:
    // A subfolder that does not exist at first: a test that puts files there itself must create
    // it, and a name that climbs out of it still lands inside the temporary folder, where it can
    // be looked for.
    QString folder() const { return m_temp.path() + u"/run"_s; }

    QString socketPath(const QString& windowClass) const { return folder() + u'/' + windowClass + u".sock"_s; }

    QTemporaryDir m_temp;
};

TEST_F(LocalInstanceBusTest, MessagePostedByAnotherBusReachesTheHandlerQueued)
{
    LocalInstanceBus first(folder());
    QList<WindowMessage> received;
    QList<QThread*> threads;
    ASSERT_TRUE(first.registerWindow(kMainWindow, [&](const WindowMessage& message) {
        received.append(message);
        threads.append(QThread::currentThread());
    }));

    LocalInstanceBus second(folder());
    EXPECT_TRUE(second.windowExists(kMainWindow));
    const WindowMessage activate{8724, 0, 0};
    const WindowMessage extremes{10130, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()};
    ASSERT_TRUE(second.postMessage(kMainWindow, activate));
    ASSERT_TRUE(second.postMessage(kMainWindow, extremes));
    EXPECT_TRUE(received.isEmpty()) << "delivered inside postMessage instead of through the event loop";

    ASSERT_TRUE(processEventsUntil([&] { return received.size() == 2; }));
    // The two messages come over separate connections, so the test does not rely on their order;
    // sorting by number puts 8724 before 10130.
    std::sort(received.begin(), received.end(), [](const auto& a, const auto& b) { return a.message < b.message; });
    EXPECT_EQ(received.at(0), activate);
    EXPECT_EQ(received.at(1), extremes);
    // Both calls must have run on the thread that runs the event loop here.
    EXPECT_EQ(threads.count(QThread::currentThread()), 2);
}

TEST_F(LocalInstanceBusTest, LiveWindowBlocksRegistrationUntilItsBusEnds)
{
    auto first = std::make_unique<LocalInstanceBus>(folder());
    LocalInstanceBus second(folder());
    const auto ignore = [](const WindowMessage&) {
    };
    EXPECT_FALSE(second.windowExists(kMainWindow));
    EXPECT_FALSE(second.postMessage(kMainWindow, {8724, 0, 0}));

    ASSERT_TRUE(first->registerWindow(kMainWindow, ignore));
    // Even the bus that owns the window cannot register its name twice.
    EXPECT_FALSE(first->registerWindow(kMainWindow, ignore));
    EXPECT_FALSE(second.registerWindow(kMainWindow, ignore));
    EXPECT_TRUE(second.registerWindow(u"TFormLogin"_s, ignore));

    first.reset();
    // The destructor has to remove the socket file as well as stop listening.
    EXPECT_FALSE(QFile::exists(socketPath(kMainWindow)));
    EXPECT_FALSE(second.windowExists(kMainWindow));
    EXPECT_TRUE(second.registerWindow(kMainWindow, ignore));
}

TEST_F(LocalInstanceBusTest, StaleSocketOfADeadProcessIsReplaced)
{
    // Neither bind() below nor opening a file creates a missing directory.
    ASSERT_TRUE(ensurePrivateFolder(folder()).has_value());
    // A socket file that nobody listens on any more, as a crashed instance leaves behind.
    const QByteArray path = QFile::encodeName(socketPath(kMainWindow));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The added 1 copies the terminating zero that QByteArray keeps after its data.
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()) + 1);
    // Without listen() a connection to this socket is refused. The file outlasts the closed
    // descriptor, so the bus has to judge by connecting and not by the file's existence.
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(socketPath(kMainWindow)));

    LocalInstanceBus bus(folder());
    EXPECT_FALSE(bus.windowExists(kMainWindow));
    QList<WindowMessage> received;
    ASSERT_TRUE(bus.registerWindow(kMainWindow, [&](const WindowMessage& m) { received.append(m); }));
    LocalInstanceBus sender(folder());
    ASSERT_TRUE(sender.postMessage(kMainWindow, {9024, 1, 2}));
    EXPECT_TRUE(processEventsUntil([&] { return !received.isEmpty(); }));
}

TEST_F(LocalInstanceBusTest, MalformedFramesAreDropped)
{
    LocalInstanceBus bus(folder());
    QList<WindowMessage> received;
    ASSERT_TRUE(bus.registerWindow(kMainWindow, [&](const WindowMessage& m) { received.append(m); }));

    const QByteArray valid = encodeMessageFrame({563, 7, 8});
    QByteArray wrongMagic = valid;
    wrongMagic[0] = 'X';
    // A valid frame has 28 bytes; these are one of 27, one of 29, one with a wrong first byte and
    // an empty one.
    const QList<QByteArray> badFrames = {valid.left(kMessageFrameSize - 1), valid + '\0', wrongMagic, QByteArray()};
    for (const QByteArray& bad : badFrames) {
        sendRaw(socketPath(kMainWindow), bad);
    }
    LocalInstanceBus sender(folder());
    ASSERT_TRUE(sender.postMessage(kMainWindow, {8024, 1, 1}));

    // Wait for the good frame and until every connection is finished with.
    ASSERT_TRUE(processEventsUntil([&] { return !received.isEmpty() && bus.findChildren<QLocalSocket*>().isEmpty(); }));
    // A count of one shows that none of the four bad frames reached the handler, nor stopped the
    // bus from taking the good one.
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.at(0), (WindowMessage{8024, 1, 1}));
}

TEST_F(LocalInstanceBusTest, MessagesThatSteerTheProgramComeOnlyFromOurOwnPrograms)
{
    LocalInstanceBus bus(folder());
    QList<WindowMessage> received;
    ASSERT_TRUE(bus.registerWindow(kMainWindow, [&](const WindowMessage& m) { received.append(m); }));
    EXPECT_TRUE(bus.ownProgramMessages().contains(10924));
    EXPECT_TRUE(bus.ownProgramMessages().contains(1037));

    // A process of this user whose program lies elsewhere (the system's Python) sends an exit
    // order and an activation: only the activation may pass.
    QProcess foreign;
    // The script builds the frame by hand: the four magic bytes, then in little-endian order
    // version 1, the message number, wParam 1 and lParam 0. It has the same layout as
    // encodeMessageFrame, so a refusal is due to the sender and not to the format.
    foreign.start(u"python3"_s,
                  {u"-c"_s,
                   u"import socket, struct, sys\n"
                   "for m in (10924, 1037, 8724):\n"
                   "    s = socket.socket(socket.AF_UNIX)\n"
                   "    s.connect(sys.argv[1])\n"
                   "    s.sendall(b'VLTM' + struct.pack('<IIqq', 1, m, 1, 0))\n"
                   "    s.close()\n"_s,
                   socketPath(kMainWindow)});
    // Waiting through the event loop lets the bus handle the connections while the script is still
    // running.
    ASSERT_TRUE(processEventsUntil([&] { return foreign.state() == QProcess::NotRunning; }));
    ASSERT_EQ(foreign.exitCode(), 0) << foreign.readAllStandardError().toStdString();

    // This test program lies in the program folder: its exit order passes.
    LocalInstanceBus own(folder());
    ASSERT_TRUE(own.postMessage(kMainWindow, {10924, 2, 0}));
    ASSERT_TRUE(
        processEventsUntil([&] { return received.size() >= 2 && bus.findChildren<QLocalSocket*>().isEmpty(); }));
    std::sort(received.begin(), received.end(), [](const auto& a, const auto& b) { return a.message < b.message; });
    // wParam tells the senders apart: 1 is the script, 2 this program. Comparing the whole list
    // also proves that the script's 10924 and 1037 were dropped, since the wait above lasted until
    // no connection was left.
    EXPECT_EQ(received, (QList<WindowMessage>{{8724, 1, 0}, {10924, 2, 0}}));

    // With another program folder this program is a stranger too.
    received.clear();
    // The test program does not lie in the temporary folder, so its 10924 must now be dropped
    // while 8724, which is not restricted, still passes.
    bus.setProgramFolder(m_temp.path());
    ASSERT_TRUE(own.postMessage(kMainWindow, {10924, 3, 0}));
    ASSERT_TRUE(own.postMessage(kMainWindow, {8724, 3, 0}));
    ASSERT_TRUE(processEventsUntil([&] { return !received.isEmpty() && bus.findChildren<QLocalSocket*>().isEmpty(); }));
    EXPECT_EQ(received, (QList<WindowMessage>{{8724, 3, 0}}));
}

TEST_F(LocalInstanceBusTest, TitleOfAWindowIsSeenByOtherProcessesWhileItLives)
{
    const auto ignore = [](const WindowMessage&) {
    };
    auto log = std::make_unique<LocalInstanceBus>(folder());
    ASSERT_TRUE(log->registerTitledWindow(u"TFormVltLog"_s, u"Veltrana Log"_s, ignore));
    LocalInstanceBus other(folder());
    EXPECT_EQ(other.windowTitle(u"TFormVltLog"_s), u"Veltrana Log"_s);
    EXPECT_TRUE(other.windowTitle(kMainWindow).isEmpty());
    // A refused registration must not replace the title of the living window.
    EXPECT_FALSE(other.registerTitledWindow(u"TFormVltLog"_s, u"Other"_s, ignore));
    log.reset();
    EXPECT_TRUE(other.windowTitle(u"TFormVltLog"_s).isEmpty());
    EXPECT_FALSE(QFile::exists(folder() + u"/TFormVltLog.title"_s));
}

TEST_F(LocalInstanceBusTest, MutexIsHeldUntilItsBusEnds)
{
    ASSERT_TRUE(ensurePrivateFolder(folder()).has_value());
    // A lock file left by a process that died is no obstacle: the lock died with it.
    QFile leftover(folder() + u"/TFormVeltranaMain.lock"_s);
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.write("999999\n");
    leftover.close();

    auto first = std::make_unique<LocalInstanceBus>(folder());
    LocalInstanceBus second(folder());
    ASSERT_TRUE(first->acquireMutex(kMainWindow));
    // The mutex is not recursive: a second request fails even on the bus that holds it.
    EXPECT_FALSE(first->acquireMutex(kMainWindow));
    EXPECT_FALSE(second.acquireMutex(kMainWindow));
    EXPECT_TRUE(second.acquireMutex(u"Other"_s));

    first.reset();
    EXPECT_TRUE(second.acquireMutex(kMainWindow));
}

TEST_F(LocalInstanceBusTest, NamesCannotLeaveTheFolder)
{
    LocalInstanceBus bus(folder());
    ASSERT_TRUE(bus.acquireMutex(u"../escape"_s));
    ASSERT_TRUE(bus.registerWindow(u"../escape"_s, [](const WindowMessage&) {}));
    EXPECT_FALSE(QFile::exists(m_temp.path() + u"/escape.lock"_s));
    EXPECT_FALSE(QFile::exists(m_temp.path() + u"/escape.sock"_s));
    EXPECT_TRUE(bus.windowExists(u"../escape"_s));
    // The two names must not end up as the same file, so it would not do just to strip the dots
    // and the slash from the first.
    EXPECT_FALSE(bus.windowExists(u"escape"_s));
}

TEST(MessageFrame, LayoutIsLittleEndian)
{
    // Each field has bytes that reveal their order: 0x01020304 must come out as 04 03 02 01, and
    // -2 as fe followed by seven ff bytes, which also shows the sign carried through all 64 bits.
    const QByteArray frame = encodeMessageFrame({0x01020304, -2, 0x1122334455667788});
    const QByteArray expected = QByteArray("VLTM", 4) + QByteArray::fromHex("01000000")  // version
                                + QByteArray::fromHex("04030201")                        // message
                                + QByteArray::fromHex("feffffffffffffff")                // wParam
                                + QByteArray::fromHex("8877665544332211");               // lParam
    EXPECT_EQ(frame.toHex(), expected.toHex());
}

TEST(MessageFrame, OnlyWellFormedFramesDecode)
{
    const WindowMessage message{8724, -1, 42};
    const QByteArray valid = encodeMessageFrame(message);
    QByteArray wrongMagic = valid;
    wrongMagic[3] = 'X';
    QByteArray wrongVersion = valid;
    // Byte 4 is the lowest byte of the version, directly after the four magic bytes, so the
    // version now reads 2.
    wrongVersion[4] = 2;

    struct Case
    {
        const char* name;
        QByteArray frame;
        bool decodes;
    };

    const Case cases[] = {
        {"valid", valid, true},
        {"empty", {}, false},
        {"short", valid.chopped(1), false},
        {"long", valid + '\0', false},
        {"magic", wrongMagic, false},
        {"version", wrongVersion, false},
    };
    for (const Case& c : cases) {
        const auto decoded = decodeMessageFrame(c.frame);
        EXPECT_EQ(decoded.has_value(), c.decodes) << c.name;
        // Reading an empty optional is undefined, so the content is compared just for frames that
        // decoded.
        if (decoded) {
            EXPECT_EQ(*decoded, message) << c.name;
        }
    }
}

}  // namespace
}  // namespace vlt::platform
