#include "vlt/client/window/RemoteScanRequest.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vlt::client {
namespace {

using namespace Qt::StringLiterals;

TEST(RemoteScanRequestTest, PlainListsSplitOnBarsAndCountWhatExists)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString present = dir.filePath(u"a b.txt"_s);
    QFile file(present);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    const RemoteScanList list = plainRemoteScanList(present + u"||"_s + dir.filePath(u"gone.txt"_s) + u'|');
    EXPECT_EQ(list.paths, (QStringList{present, dir.filePath(u"gone.txt"_s)}));
    EXPECT_EQ(list.existing, 1);
    EXPECT_TRUE(list.fileIds.isEmpty());
    EXPECT_TRUE(plainRemoteScanList(u"|"_s).paths.isEmpty());
}

TEST(RemoteScanRequestTest, PartnerEntriesCarryTheIdBetweenTheFirstBraces)
{
    struct Case
    {
        const char16_t* entry;
        const char16_t* path;
        const char16_t* id;
    };

    const Case cases[] = {
        {u"/d/a.txt{ID-1}", u"/d/a.txt", u"ID-1"},
        {u"/d/b.txt", u"/d/b.txt", u""},         // no braces
        {u"/d/c.txt}x{y", u"/d/c.txt}x", u""},   // out of order
        {u"/d/d.txt{1}{2}", u"/d/d.txt", u"1"},  // the first pair
        {u"/d/e.txt{open", u"/d/e.txt", u""},    // never closed
        {u"/d/f{x}.txt{F}", u"/d/f", u"x"},      // a brace in the name ends the path
    };
    for (const Case& c : cases) {
        const RemoteScanList list = wyvexRemoteScanList(QString::fromUtf16(c.entry));
        ASSERT_EQ(list.paths.size(), 1) << QString::fromUtf16(c.entry).toStdString();
        EXPECT_EQ(list.paths.first(), QString::fromUtf16(c.path));
        EXPECT_EQ(list.fileIds.first(), QString::fromUtf16(c.id));
    }
    const RemoteScanList two = wyvexRemoteScanList(u"/x{1}|{2}|/y{3}"_s);  // an entry without a path drops
    EXPECT_EQ(two.paths, (QStringList{u"/x"_s, u"/y"_s}));
    EXPECT_EQ(two.fileIds, (QStringList{u"1"_s, u"3"_s}));
}

}  // namespace
}  // namespace vlt::client
