/*
 * Drives the engine through its exported functions, the way an outside caller would: a launch, a
 * folder count and the text extraction of a single file. The calls share state inside the engine
 * instead of passing an object around, so the factory, environment, patterns and exclusions must
 * be set before the launch. Launch and count run in the background and are polled until they
 * report an end. The factory is a local object and is therefore unregistered last.
 */
#include <gtest/gtest.h>

#include "EngineFakes.h"
#include "vlt/engine/VltKaravelle.h"

namespace vlt::engine {
namespace {

using test::FakeFactory;
using test::RecordingSlots;
using test::TempTree;
using test::waitUntil;

const char16_t* u16(const QString& text)
{
    // The pointer borrows the string's own buffer and holds while that string lives unchanged. A
    // temporary argument lasts until the end of the full call expression, which covers the
    // exported call itself but nothing after it.
    return reinterpret_cast<const char16_t*>(text.utf16());
}

VltSlotHandle handle(ProgressSlot* slot)
{
    // Passes the address on without ownership; the slot must outlive the launch that writes to it.
    return reinterpret_cast<VltSlotHandle>(slot);
}

TEST(Facade, RunsALaunchThroughTheExportedCalls)
{
    TempTree tree;
    tree.file(QStringLiteral("a/hit.txt"));
    tree.file(QStringLiteral("a/b.png"));
    tree.file(QStringLiteral("old/c.txt"));
    FakeFactory factory;
    factory.behaviour = [](const WorkItem& item, WorkerContext& context) {
        // These run inside the worker and show that the pattern and search id given to the
        // exported calls reach its context. The line ending of the pattern text must be gone by
        // then.
        EXPECT_EQ(context.patternLines, QStringList{QStringLiteral("1;1012;\\d+;번호;개인;")});
        EXPECT_EQ(context.request.searchId, QStringLiteral("N1"));
        context.reportDetected(item.path);
        return FileResult{FileOutcome::Detected, 1, {}};
    };
    RecordingSlots progress;
    ASSERT_EQ(VLTKar_SetWorkerFactory(&factory), 1);
    const QString empty;
    VLTKar_SetEnv(u16(tree.path(QStringLiteral("logs"))),
                  u16(empty),
                  u16(empty),
                  u16(empty),
                  u16(empty),
                  u16(empty),
                  u16(empty),
                  u16(empty),
                  u16(QStringLiteral("0")));
    VLTKar_SetPatterns(u16(QStringLiteral("1;1012;\\d+;번호;개인;\r\n")), 0);
    VLTKar_SetExcludeRules(u16(tree.path(QStringLiteral("old"))), 0);
    // An empty rule in mode 1 must neither exclude anything nor clear the rule set just before.
    VLTKar_SetExcludeRules(u16(QString()), 1);

    // Two targets joined by a bar, the first with a trailing slash. The second is the excluded
    // folder, so naming it as a target must not bring c.txt back in.
    const QString targets = tree.path(QStringLiteral("a")) + QStringLiteral("/|") + tree.path(QStringLiteral("old"));
    auto h = [&](int i) {
        return handle(progress.handles.at(static_cast<std::size_t>(i)));
    };
    // Row 1 (images) gets no progress at all: its writes are dropped.
    const int fired = VLTKar_LaunchFire(u16(targets),
                                        0,
                                        u16(QStringLiteral("20240101120000")),
                                        u16(QStringLiteral("N1")),
                                        2,
                                        1,
                                        3,
                                        0,
                                        0,
                                        1,
                                        0,
                                        1,
                                        0,
                                        h(0),
                                        h(1),
                                        h(2),
                                        h(3),
                                        h(4),
                                        h(5),
                                        h(6),
                                        0,
                                        0,
                                        0,
                                        0,
                                        0,
                                        h(12),
                                        h(13),
                                        h(14),
                                        h(15),
                                        h(16),
                                        h(17),
                                        0);
    EXPECT_EQ(fired, 0);
    // The launch call returns before the work is done, so the results below are read after the
    // state reports the end.
    ASSERT_TRUE(waitUntil([] { return VLTKar_GetState() == 1; }));
    EXPECT_EQ(VLTKar_LockFire(), 1);
    EXPECT_EQ(VLTKar_GetFind(), 1);
    EXPECT_EQ(factory.names(), QStringList{QStringLiteral("hit.txt")});  // images switch off
    EXPECT_EQ(progress.log.last(17), tree.path(QStringLiteral("a/hit.txt")));
    // Two files count as processed: hit.txt, and b.png even though images are off. The file in the
    // excluded folder is not counted.
    EXPECT_EQ(progress.log.last(0), QStringLiteral("2"));

    ASSERT_EQ(VLTKar_CountFolder(u16(targets), 0), 1);
    int total = 0;
    // Zero means that the count is still running. The total matches the launch: two files, without
    // the excluded folder.
    ASSERT_TRUE(waitUntil([&] { return (total = VLTKar_GetCountState()) != 0; }));
    EXPECT_EQ(total, 2);

    const QString output = tree.path(QStringLiteral("out.txt"));
    EXPECT_GT(VLTKar_LaunchFile(u16(tree.path(QStringLiteral("a/hit.txt"))), u16(output)), 0);
    // The fake extraction fails for a path that does not exist, and this must come out as 0.
    EXPECT_EQ(VLTKar_LaunchFile(u16(tree.path(QStringLiteral("gone.txt"))), u16(output)), 0);
    // The engine holds a plain pointer to the factory, which must be withdrawn before this local
    // object is destroyed.
    VLTKar_SetWorkerFactory(nullptr);
}

}  // namespace
}  // namespace vlt::engine
