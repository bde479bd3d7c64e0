/*
 * Checks that text published in a named SharedText block can be read by name, optionally emptied
 * by the reader, and is found only under the same runtime folder. Each test sets VLT_RUNTIME_DIR
 * to its own temporary folder.
 */
#include <optional>

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <vlt/platform/SharedText.h>

#include "TestSupport.h"

namespace vlt::platform {
namespace {

using namespace Qt::StringLiterals;
using test::ScopedEnv;

TEST(SharedText, TheReaderSeesTheSendersTextAndMayEmptyIt)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const ScopedEnv folder("VLT_RUNTIME_DIR", runtime.path());
    EXPECT_FALSE(SharedText::read(u"VLTTEST"_s, false).has_value());  // nobody made it

    SharedText block(u"VLTTEST"_s);
    ASSERT_TRUE(block.publish(u"/home/u/문서/a.txt|/home/u/b"_s));
    EXPECT_EQ(SharedText::read(u"VLTTEST"_s, false), u"/home/u/문서/a.txt|/home/u/b"_s);
    // Passing true returns the text and then empties the block, which the sender sees through
    // current().
    EXPECT_EQ(SharedText::read(u"VLTTEST"_s, true), u"/home/u/문서/a.txt|/home/u/b"_s);
    EXPECT_EQ(block.current(), QString());
    // An emptied block still exists, so this is an empty string and not nullopt.
    EXPECT_EQ(SharedText::read(u"VLTTEST"_s, false), QString());

    // A shorter text fits the block made for the first one; a longer one does not.
    EXPECT_TRUE(block.publish(u"/c"_s));
    EXPECT_EQ(SharedText::read(u"VLTTEST"_s, false), u"/c"_s);
    EXPECT_FALSE(block.publish(QString(200, u'x')));
}

TEST(SharedText, BlocksOfAnotherRuntimeFolderNeverMeet)
{
    QTemporaryDir first;
    QTemporaryDir second;
    ASSERT_TRUE(first.isValid() && second.isValid());
    // Lives outside the inner scope so that the block still exists when the second folder is
    // searched; otherwise the final check would prove nothing.
    std::optional<SharedText> block;
    {
        const ScopedEnv folder("VLT_RUNTIME_DIR", first.path());
        block.emplace(u"VLTTEST2"_s);
        ASSERT_TRUE(block->publish(u"/a"_s));
    }
    const ScopedEnv folder("VLT_RUNTIME_DIR", second.path());
    EXPECT_FALSE(SharedText::read(u"VLTTEST2"_s, false).has_value());
}

}  // namespace
}  // namespace vlt::platform
