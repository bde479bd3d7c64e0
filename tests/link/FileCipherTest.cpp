#include "vlt/link/FileCipher.h"

#include <array>
#include <cstring>

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "vlt/link/LinkState.h"
#include "vlt/link/VltLink.h"

namespace {

using vlt::link::FileCipher;

constexpr char kKey[] = "lumidrop7358cask.ferrowindolem";

class FileCipherTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(VLT_SetDataKey(kKey), 1); }

    QByteArray path(const QString& name) const { return QFile::encodeName(m_dir.filePath(name)); }

    static void write(const QByteArray& file, const QByteArray& content)
    {
        QFile out(QFile::decodeName(file));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
    }

    static QByteArray read(const QByteArray& file)
    {
        QFile in(QFile::decodeName(file));
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir m_dir;
};

QByteArray randomBytes(qsizetype size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (char& c : data) {
        c = static_cast<char>(QRandomGenerator::global()->bounded(256));
    }
    return data;
}

TEST_F(FileCipherTest, RoundTripsEverySizeAroundTheChunkSize)
{
    std::array<char, 129> error{};
    for (const qsizetype size : {qsizetype(0),
                                 qsizetype(1),
                                 FileCipher::kChunkBytes - 1,
                                 FileCipher::kChunkBytes,
                                 2 * FileCipher::kChunkBytes + 7}) {
        const QByteArray plain = randomBytes(size);
        write(path(QStringLiteral("문서.hwp")), plain);
        ASSERT_NE(
            VLT_EncryptFile(path(QStringLiteral("문서.hwp")), path(QStringLiteral("문서.hwp.en")), "S-1", error.data())
                & 0xFF,
            0)
            << error.data();
        const QByteArray encrypted = read(path(QStringLiteral("문서.hwp.en")));
        EXPECT_TRUE(encrypted.startsWith("SECURE FILE : This is encrypted by Veltrana"));
        ASSERT_NE(
            VLT_DecryptFile(path(QStringLiteral("문서.hwp.en")), path(QStringLiteral("back.hwp")), "S-1", error.data())
                & 0xFF,
            0)
            << error.data();
        EXPECT_EQ(read(path(QStringLiteral("back.hwp"))), plain) << "size " << size;
    }
}

TEST_F(FileCipherTest, WrongSeedKeyOrAnyChangeFailsWithoutWritingTheDestination)
{
    const QByteArray plain = randomBytes(2 * FileCipher::kChunkBytes + 100);
    write(path(QStringLiteral("a")), plain);
    std::array<char, 129> error{};
    ASSERT_NE(VLT_EncryptFile(path(QStringLiteral("a")), path(QStringLiteral("a.en")), "S-1", error.data()), 0);
    const QByteArray good = read(path(QStringLiteral("a.en")));
    const qsizetype record = 12 + FileCipher::kChunkBytes + 16;
    const qsizetype headerSize = good.size() - 2 * record - (12 + 100 + 16);

    QByteArray swapped = good;
    swapped.replace(headerSize, record, good.mid(headerSize + record, record));
    swapped.replace(headerSize + record, record, good.mid(headerSize, record));
    QByteArray flipped = good;
    flipped[good.size() / 2] = static_cast<char>(flipped[good.size() / 2] ^ 1);

    struct Case
    {
        const char* name;
        QByteArray content;
        const char* seed;
    };

    const Case cases[] = {
        {"wrong seed", good, "S-2"},
        {"flipped bit", flipped, "S-1"},
        {"last chunk dropped", good.left(headerSize + 2 * record), "S-1"},
        {"cut inside", good.left(good.size() - 1), "S-1"},
        {"bytes appended", good + "x", "S-1"},
        {"chunks swapped", swapped, "S-1"},
        {"not encrypted", plain, "S-1"},
    };
    for (const Case& c : cases) {
        write(path(QStringLiteral("b.en")), c.content);
        error.fill('#');
        EXPECT_EQ(
            VLT_DecryptFile(path(QStringLiteral("b.en")), path(QStringLiteral("out")), c.seed, error.data()) & 0xFF, 0)
            << c.name;
        EXPECT_NE(std::strlen(error.data()), 0U) << c.name;
        EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("out")))) << c.name;
    }

    VLT_SetDataKey("another-deployment-key");
    EXPECT_EQ(VLT_DecryptFile(path(QStringLiteral("a.en")), path(QStringLiteral("out")), "S-1", error.data()), 0);
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("out"))));
}

TEST_F(FileCipherTest, FailsClearlyWithoutADataKey)
{
    vlt::link::processLinkState().setDataKey({});
    write(path(QStringLiteral("a")), "text");
    std::array<char, 129> error{};
    EXPECT_EQ(VLT_EncryptFile(path(QStringLiteral("a")), path(QStringLiteral("a.en")), "S", error.data()), 0);
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("a.en"))));
    EXPECT_GT(std::strlen(error.data()), 0U);
    EXPECT_LT(std::strlen(error.data()), error.size());
    EXPECT_EQ(VLT_SetDataKey(""), 0);
}

}  // namespace
