#include "vlt/core/ReadAll.h"

#include <thread>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using namespace Qt::StringLiterals;

QByteArray patterned(qsizetype size)
{
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>('a' + i % 23);
    }
    return bytes;
}

TEST(ReadAllTest, ReadsFilesOfEverySizeWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Around the first buffer (4096 bytes, or the size plus one) and well past it.
    for (const qsizetype size : {0, 1, 4095, 4096, 4097, 100'000}) {
        const QString path = dir.filePath(u"f%1"_s.arg(size));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(patterned(size));
        file.close();
        const auto bytes = vlt::readAll(path);
        ASSERT_TRUE(bytes.has_value()) << size;
        EXPECT_EQ(*bytes, patterned(size)) << size;
    }
}

TEST(ReadAllTest, ReadsPastTheSizeTheFileSystemTells)
{
    // A pipe reports no size; what its writer sends arrives in several reads.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"pipe"_s);
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    const QByteArray sent = patterned(200'000);
    std::thread writer([&] {
        QFile out(path);
        if (out.open(QIODevice::WriteOnly)) {
            out.write(sent);
        }
    });
    const auto bytes = vlt::readAll(path);
    writer.join();
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, sent);
}

TEST(ReadAllTest, NothingForWhatCannotBeRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_FALSE(vlt::readAll(dir.filePath(u"missing"_s)).has_value());
    EXPECT_FALSE(vlt::readAll(dir.path()).has_value());  // a folder opens, but does not read
}

}  // namespace
