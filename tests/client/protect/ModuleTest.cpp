#include <latch>
#include <thread>

#include <QRegularExpression>

#include <sys/stat.h>

#include "ProtectFixture.h"

namespace vlt::client::testing {
namespace {

class ModuleTest : public ProtectFixture
{};

// The identity belongs to the file and not to its name: it must be the same on a second call and
// after a rename, and differ for another file. It is 36 lowercase hex digits, and a missing file
// gives a negative result.
TEST_F(ModuleTest, FileIdentityIsStableAndDiffersBetweenFiles)
{
    FileProtection protection = this->protection(config(QStringLiteral("1")));
    writeFile(found(QStringLiteral("a.txt")), "a");
    writeFile(found(QStringLiteral("b.txt")), "b");
    QString first;
    QString again;
    QString renamed;
    QString other;
    ASSERT_EQ(protection.TsyGetFileID(found(QStringLiteral("a.txt")), first), 1);
    ASSERT_EQ(protection.TsyGetFileID(found(QStringLiteral("a.txt")), again), 1);
    ASSERT_TRUE(QFile::rename(found(QStringLiteral("a.txt")), found(QStringLiteral("c.txt"))));
    ASSERT_EQ(protection.TsyGetFileID(found(QStringLiteral("c.txt")), renamed), 1);
    ASSERT_EQ(protection.TsyGetFileID(found(QStringLiteral("b.txt")), other), 1);
    EXPECT_EQ(first.size(), 36);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{36}$")).match(first).hasMatch()) << first.toStdString();
    EXPECT_EQ(again, first);
    EXPECT_EQ(renamed, first);
    EXPECT_NE(other, first);
    QString missing;
    EXPECT_LT(protection.TsyGetFileID(found(QStringLiteral("none.txt")), missing), 0);

    // Without a file named in the settings the module is the one beside the program.
    FileProtection besideTheProgram = this->protection(config(QStringLiteral("1"), QString()));
    QString beside;
    EXPECT_EQ(besideTheProgram.TsyGetFileID(found(QStringLiteral("c.txt")), beside), 1);
    EXPECT_EQ(beside, first);
}

TEST_F(ModuleTest, OperatorInformationReachesTheModule)
{
    // The test module records the last operator call as tab-separated text, which lets the test
    // see the exact bytes that crossed the boundary.
    FileProtection protection = this->protection(config(QStringLiteral("1")));
    ASSERT_EQ(protection.TsySetOpinfo(QStringLiteral("본사"), 0), 1);
    // The module is open now: the first call opened it.
    const auto lastOpinfo = reinterpret_cast<int (*)(char*, int)>(
        protect::HostInfoModule::at(QStringLiteral(VLT_HOSTINFO_MODULE)).procedure("tsy_LastOpinfo"));
    ASSERT_NE(lastOpinfo, nullptr);
    // One buffer serves all three reads. The comparison takes the text up to the first zero byte,
    // so leftovers from a longer earlier answer do not matter.
    std::array<char, 512> text{};
    lastOpinfo(text.data(), text.size());
    // The site name arrives as UTF-8, three bytes for each of its two syllables, unlike the user
    // name in the second call, which arrives in the code page.
    EXPECT_EQ(QByteArray(text.data()), QByteArray("SetOpinfo\t\xeb\xb3\xb8\xec\x82\xac\t0"));

    // The values are given by position, in the order in which the module's text lists them below.
    OperatorInfo info{QStringLiteral("C01"),
                      QStringLiteral("manage.example"),
                      8443,
                      QStringLiteral("u7"),
                      QStringLiteral("홍길동"),
                      2,
                      QStringLiteral("D3"),
                      QStringLiteral("dept"),
                      QStringLiteral("10.0.0.7"),
                      QStringLiteral("PC-7"),
                      1};
    ASSERT_EQ(protection.TsySetOpinfo2(info), 1);
    lastOpinfo(text.data(), text.size());
    // The name in the code page: 홍길동 is C8AB B1E6 B5BF in CP949.
    EXPECT_EQ(
        QByteArray(text.data()),
        QByteArray(
            "SetOpinfo2\tC01\tmanage.example\t8443\tu7\t\xc8\xab\xb1\xe6\xb5\xbf\t2\tD3\tdept\t10.0.0.7\tPC-7\t1"));
    // Empty settings must still send all eleven fields, with empty texts and zeros between the
    // tabs.
    ASSERT_EQ(protection.TsySetOpinfo2({}), 1);
    lastOpinfo(text.data(), text.size());
    EXPECT_EQ(QByteArray(text.data()), QByteArray("SetOpinfo2\t\t\t0\t\t\t0\t\t\t\t\t0"));
}

TEST_F(ModuleTest, AMissingModuleOrProcedureAnswersMinusOneOrMinusNine)
{
    struct Case
    {
        const char* module;
        int fileId;
        int opinfo;
        int lastError;
        QString lastErrorText;
    };

    // Here -1 means that the module could not be loaded, and -9 that it was loaded but lacks the
    // procedure. The check-only module does have the last-error procedure, so its own code 1 and
    // text come through, while the other calls still give -9.
    const Case cases[] = {
        {"/nonexistent/libkqTessalyHDInfo.so", -1, -1, -1, QStringLiteral("암복호화 모듈을 로드하지 못했습니다.")},
        {VLT_TSY_EMPTY_MODULE, -9, -9, -9, QStringLiteral("kqGetLastError handle error.")},
        {VLT_TSY_CHECKONLY_MODULE, -9, -9, 1, QStringLiteral("test module error")},
    };
    writeFile(found(QStringLiteral("a.txt")), "a");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        FileProtection protection = this->protection(config(QStringLiteral("1"), QString::fromLatin1(c.module)));
        QString id;
        EXPECT_EQ(protection.TsyGetFileID(found(QStringLiteral("a.txt")), id), c.fileId);
        EXPECT_EQ(protection.TsySetOpinfo(QStringLiteral("site"), 0), c.opinfo);
        EXPECT_EQ(protection.TsySetOpinfo2({}), c.opinfo);
        QString text;
        EXPECT_EQ(protect::TsyGetLastError(protect::HostInfoModule::at(QString::fromLatin1(c.module)), text),
                  c.lastError);
        EXPECT_EQ(text, c.lastErrorText);
    }
}

TEST_F(ModuleTest, TwoThreadsUsingTheModuleFirstBothGetIt)
{
    writeFile(found(QStringLiteral("a.txt")), "a");
    for (int round = 0; round < 20; ++round) {
        // A new module object for each round, so that loading on first use is raced twenty times
        // and not just once.
        protect::HostInfoModule module{QStringLiteral(VLT_HOSTINFO_MODULE)};
        std::array<QString, 2> ids;
        std::array<int, 2> results{};
        // Holds both threads until the second has arrived, so that their first calls fall as close
        // together as possible.
        std::latch start(2);
        const auto use = [&](std::size_t i) {
            start.arrive_and_wait();
            // Each thread writes only to its own slot, and the slots are read after both joins, so
            // they need no lock.
            results.at(i) = protect::TsyGetFileID(module, found(QStringLiteral("a.txt")), ids.at(i));
        };
        std::thread first(use, 0);
        std::thread second(use, 1);
        first.join();
        second.join();
        EXPECT_EQ(results, (std::array<int, 2>{1, 1}));
        EXPECT_EQ(ids[0], ids[1]);
        EXPECT_EQ(ids[0].size(), 36);
    }
}

TEST_F(ModuleTest, KeysArePrivateToTheUserAndNotBuiltIn)
{
    for (const char* kind : {"2", "1"}) {
        SCOPED_TRACE(kind);
        FileProtection protection = this->protection(config(QString::fromLatin1(kind)));
        writeFile(found(QStringLiteral("a.txt")), "data");
        QString error;
        ASSERT_TRUE(protection.FileEncryptExecute(
            found(QStringLiteral("a.txt")), kept(QStringLiteral("a.txt")), QStringLiteral("S"), true, error));
        // The path lies under the XDG_DATA_HOME that the fixture sets, so the user's real keys are
        // not involved.
        const QString keys = m_dir.filePath(QStringLiteral("data/veltrana/keys"));

        struct stat folder
        {};

        ASSERT_EQ(::stat(QFile::encodeName(keys).constData(), &folder), 0);
        // The mask drops the file type bits that st_mode also carries, leaving only the
        // permissions to compare.
        EXPECT_EQ(folder.st_mode & 0777, 0700U);
        // Each back end has its own key file, created by the time the first keep has succeeded.
        const QString keyFile = keys
                                + (QString::fromLatin1(kind) == u"2" ? QStringLiteral("/kqEndeLink.key")
                                                                     : QStringLiteral("/kqTessalyHDInfo.key"));

        struct stat key
        {};

        ASSERT_EQ(::stat(QFile::encodeName(keyFile).constData(), &key), 0);
        EXPECT_EQ(key.st_mode & 0777, 0600U);
        EXPECT_EQ(key.st_size, 32);

        // Another user (another data folder, so another key) cannot restore the file.
        ::setenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("other"))).constData(), 1);
        // The same FileProtection object is used after the switch, so this also requires that the
        // key follows the current data folder and is not held over from the keep.
        EXPECT_FALSE(protection.FileDecryptExecute(
            kept(QStringLiteral("a.txt")), found(QStringLiteral("a.txt")), QStringLiteral("S"), error));
        EXPECT_TRUE(error.startsWith(QStringLiteral("데이터 복호화 오류"))) << error.toStdString();
        ::setenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))).constData(), 1);
        // With the first data folder back the same kept file restores, which shows that the failed
        // attempt did not harm it.
        EXPECT_TRUE(protection.FileDecryptExecute(
            kept(QStringLiteral("a.txt")), found(QStringLiteral("a.txt")), QStringLiteral("S"), error));
        EXPECT_EQ(readAll(found(QStringLiteral("a.txt"))), "data");
        QFile::remove(found(QStringLiteral("a.txt")));
    }
}

}  // namespace
}  // namespace vlt::client::testing
