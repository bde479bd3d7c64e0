/*
 * Encrypts and decrypts real files in a temporary folder and checks that the content returns byte
 * for byte, or that a refused file leaves no output. The exported VLT_ functions take the data key
 * from process-wide state, so the fixture sets it again before each test, while one test calls
 * FileCipher directly and passes the key itself. Damaged inputs are cut and patched by offset, so
 * they depend on the layout: a header, then records of a 12-byte nonce, up to 65,536 bytes of data
 * and a 16-byte tag.
 */
#include "vlt/link/FileCipher.h"

#include <array>
#include <cstring>

#include <QFile>
#include <QProcess>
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

    // ASSERT_TRUE returns only from this helper, so after a failed open the calling test goes on.
    // The QFile closes on return, which flushes the content before anything reads it.
    static void write(const QByteArray& file, const QByteArray& content)
    {
        QFile out(QFile::decodeName(file));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
    }

    static QByteArray read(const QByteArray& file)
    {
        QFile in(QFile::decodeName(file));
        // An absent or unreadable file gives a marker instead of an empty array, so a test can
        // tell no output from the output of a zero-byte source.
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
    // The sizes reach no data, one byte, a chunk one byte short, data ending exactly on a chunk
    // boundary, and two full chunks plus 7 bytes.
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

TEST_F(FileCipherTest, ACacheIsEncryptedInPlaceWithoutLeavingItsTemporaryFile)
{
    const QByteArray key(kKey);
    std::array<char, 129> error{};
    for (const qsizetype size : {qsizetype(0), FileCipher::kChunkBytes, 2 * FileCipher::kChunkBytes + 7}) {
        const QByteArray plain = randomBytes(size);
        const QString text = m_dir.filePath(QStringLiteral("보고서.txt"));
        write(QFile::encodeName(text), plain);
        // Source and destination are the same path, so the plain text must be read completely
        // before the file is replaced. The decryption below uses the key from SetUp, which has to
        // equal the one passed here.
        ASSERT_TRUE(FileCipher::encryptFile(text, text, key, "S-2", FileCipher::Sync::Cache).has_value());
        EXPECT_FALSE(QFile::exists(text + QStringLiteral(".part")));
        ASSERT_NE(
            VLT_DecryptFile(QFile::encodeName(text), path(QStringLiteral("back.txt")), "S-2", error.data()) & 0xFF, 0)
            << error.data();
        EXPECT_EQ(read(path(QStringLiteral("back.txt"))), plain) << "size " << size;
    }
    // A source that cannot be read leaves neither a destination nor a temporary file behind.
    const QString missing = m_dir.filePath(QStringLiteral("없음.txt"));
    EXPECT_FALSE(FileCipher::encryptFile(missing, missing + QStringLiteral(".en"), key, "S-2", FileCipher::Sync::Cache)
                     .has_value());
    EXPECT_FALSE(QFile::exists(missing + QStringLiteral(".en")));
    EXPECT_FALSE(QFile::exists(missing + QStringLiteral(".en.part")));
}

TEST_F(FileCipherTest, WrongSeedKeyOrAnyChangeFailsWithoutWritingTheDestination)
{
    const QByteArray plain = randomBytes(2 * FileCipher::kChunkBytes + 100);
    write(path(QStringLiteral("a")), plain);
    std::array<char, 129> error{};
    ASSERT_NE(VLT_EncryptFile(path(QStringLiteral("a")), path(QStringLiteral("a.en")), "S-1", error.data()), 0);
    const QByteArray good = read(path(QStringLiteral("a.en")));
    // A full record is 12 + 65,536 + 16 = 65,564 bytes. The 131,172 plain bytes give two of them
    // and a last one of 128, so 53 of the file's 131,309 bytes remain for the header.
    const qsizetype record = 12 + FileCipher::kChunkBytes + 16;
    const qsizetype headerSize = good.size() - 2 * record - (12 + 100 + 16);

    QByteArray swapped = good;
    // Both pieces come from good, not from the half-changed copy, and have equal length, so the
    // second offset still holds. Each record stays intact; only its position is wrong.
    swapped.replace(headerSize, record, good.mid(headerSize + record, record));
    swapped.replace(headerSize + record, record, good.mid(headerSize, record));
    // The file names its seed ("S-1") in its header; another seed there means another key.
    QByteArray otherSeed = good;
    // The banner (43 bytes), format (1), chunk size (4) and seed length (2) put the seed at
    // offsets 50 to 52. This case also passes S-2 as the caller's seed, so a mismatch between the
    // two seeds cannot be what makes it fail.
    otherSeed[52] = '2';
    QByteArray flipped = good;
    // The middle, byte 65,654, lies in the data of the second record. The first record is still
    // valid, yet no destination may appear.
    flipped[good.size() / 2] = static_cast<char>(flipped[good.size() / 2] ^ 1);

    struct Case
    {
        const char* name;
        QByteArray content;
        const char* seed;
    };

    // Dropping the last record leaves two whole, unaltered ones, so a reader that merely stopped
    // at the end of the file would accept a shortened document.
    const Case cases[] = {
        {"another seed in the header", otherSeed, "S-2"},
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

    // The undamaged file is used here, so the key is the only thing that differs from a decryption
    // that works.
    VLT_SetDataKey("another-deployment-key");
    EXPECT_EQ(VLT_DecryptFile(path(QStringLiteral("a.en")), path(QStringLiteral("out")), "S-1", error.data()), 0);
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("out"))));
}

// A format 1 file as earlier versions wrote it, made by python3's cryptography package: the seed
// is not in the header, so the caller's seed is the one that opens it.
QByteArray formatOneFile(const QByteArray& plain, const QByteArray& seed)
{
    // The arguments carry the key text and the seed, standard input the plain bytes. The loop ends
    // at the first chunk shorter than 65,536 bytes: 65,539 bytes give chunks of 65,536 and 3, and
    // an exact multiple would end with an empty chunk. Chunk number and final flag are
    // authenticated, which ties each chunk to its place.
    static const char* const kScript = R"(
import sys, os, struct
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.hkdf import HKDF
from cryptography.hazmat.primitives import hashes
key_text, seed = sys.argv[1].encode(), sys.argv[2].encode()
plain = sys.stdin.buffer.read()
key = HKDF(algorithm=hashes.SHA256(), length=32, salt=seed, info=b"veltrana file v1").derive(key_text)
header = b"SECURE FILE : This is encrypted by Veltrana" + b"\x01" + struct.pack("<I", 65536)
out, index = bytearray(header), 0
while True:
    chunk = plain[index * 65536:(index + 1) * 65536]
    final = len(chunk) < 65536
    nonce = os.urandom(12)
    aad = header + struct.pack("<Q", index) + (b"\x01" if final else b"\x00")
    out += nonce + AESGCM(key).encrypt(nonce, chunk, aad)
    if final:
        break
    index += 1
sys.stdout.buffer.write(out)
)";
    QProcess python;
    python.start(
        QStringLiteral("python3"),
        {QStringLiteral("-c"), QString::fromLatin1(kScript), QString::fromLatin1(kKey), QString::fromLatin1(seed)});
    python.write(plain);
    // The script reads standard input to its end, so without this it would wait until the
    // 60-second limit.
    python.closeWriteChannel();
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        ADD_FAILURE() << python.readAllStandardError().constData();
        return {};
    }
    return python.readAllStandardOutput();
}

TEST_F(FileCipherTest, FileCarriesItsSeedAndOldFilesStillOpenWithTheCallersSeed)
{
    std::array<char, 129> error{};
    const QByteArray plain = randomBytes(FileCipher::kChunkBytes + 3);
    write(path(QStringLiteral("a")), plain);
    ASSERT_NE(VLT_EncryptFile(path(QStringLiteral("a")), path(QStringLiteral("a.en")), "S-1#7", error.data()) & 0xFF,
              0);
    const QByteArray kept = read(path(QStringLiteral("a.en")));
    // Banner, format 2, chunk size 65,536, seed length 5, the seed in the clear.
    EXPECT_EQ(kept.left(55),
              QByteArray("SECURE FILE : This is encrypted by Veltrana\x02\x00\x00\x01\x00\x05\x00S-1#7", 55));

    struct Case
    {
        const char* name;
        QByteArray content;
        const char* callerSeed;
        bool opens;
    };

    QByteArray otherSeed = kept;
    otherSeed[54] = '8';  // "S-1#8": another key, and the header is authenticated
    const QByteArray old = formatOneFile(plain, "S-1");
    ASSERT_FALSE(old.isEmpty());
    const Case cases[] = {
        {"own seed in the header, caller gives the search id", kept, "S-1", true},
        {"own seed in the header, caller gives nothing", kept, "", true},
        {"seed in the header changed", otherSeed, "S-1#8", false},
        {"format 1 with the caller's seed", old, "S-1", true},
        {"format 1 with another seed", old, "S-1#7", false},
    };
    for (const Case& c : cases) {
        write(path(QStringLiteral("b.en")), c.content);
        // Cases that open leave a file at this path. Unless it is removed, a later refusal would
        // find that output instead of the marker from read().
        QFile::remove(m_dir.filePath(QStringLiteral("out")));
        const int result =
            VLT_DecryptFile(path(QStringLiteral("b.en")), path(QStringLiteral("out")), c.callerSeed, error.data())
            & 0xFF;
        EXPECT_EQ(result != 0, c.opens) << c.name << ": " << error.data();
        EXPECT_EQ(read(path(QStringLiteral("out"))), c.opens ? plain : QByteArray("<missing>")) << c.name;
    }
}

TEST_F(FileCipherTest, FailsClearlyWithoutADataKey)
{
    // The key is cleared in the process state directly, since VLT_SetDataKey refuses an empty one,
    // as the last check shows.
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
