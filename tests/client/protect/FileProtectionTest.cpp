/*
 * Runs whole keeps (FileEncryptExecute) and restores (FileDecryptExecute) on real files in the
 * fixture's scratch folder, for the back ends chosen by the kinds "0", "1" and "2". After each
 * operation the tests look at the result and its error text, and then at the bytes and folder
 * entries left on disk. The rule behind most of them is that a failed or interrupted operation
 * must not cost the user the data, nor leave stray files behind. Step hooks let two tests look at,
 * or kill, a keep part way through.
 */
#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

#include "ProtectFixture.h"

namespace vlt::client::testing {
namespace {

constexpr QByteArrayView kBanner("SECURE FILE : This is encrypted by Veltrana");
// The length is given outright and takes in the two control bytes: six letters plus two is 8.
constexpr QByteArrayView kEdlMagic("VLTEDL\x1a\x01", 8);
constexpr QByteArrayView kTsyMagic("VLTTSY\x1a\x01", 8);

struct BackEnd
{
    const char* kind;
    QByteArrayView magic;
};

// Pairs each kind setting with the bytes its kept files start with. Tests that loop over this
// table run once per back end.
const BackEnd kBackEnds[] = {{"0", kBanner}, {"2", kEdlMagic}, {"1", kTsyMagic}};

class FileProtectionTest : public ProtectFixture
{
protected:
    // Writes `name` in the source folder with `content` and a known modification time.
    QString source(const QString& name, const QByteArray& content)
    {
        QString path = found(name);
        writeFile(path, content);
        // The time is set through a second handle once the content is written, because a later
        // write would move it again.
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        // The odd second makes the rounding visible: 10:20:31 here must come back as the 10:20:30
        // of keptTime().
        EXPECT_TRUE(
            file.setFileTime(QDateTime(QDate(2021, 3, 4), QTime(10, 20, 31)), QFileDevice::FileModificationTime));
        return path;
    }

    // The known modification time at the two-second resolution the files keep.
    static QDateTime keptTime() { return QDateTime(QDate(2021, 3, 4), QTime(10, 20, 30)); }
};

// Takes one file through keep and restore with each back end, checking content, time, permissions,
// folder entries and message boxes on the way.
TEST_F(FileProtectionTest, KeepsAndRestoresThroughEveryBackEnd)
{
    for (const BackEnd& backEnd : kBackEnds) {
        SCOPED_TRACE(backEnd.kind);
        const QByteArray content = randomBytes(150000);
        const QString src = source(QStringLiteral("보고서.txt"), content);
        const QString dst = kept(QStringLiteral("보고서.txt"));
        FileProtection protection = this->protection(config(QString::fromLatin1(backEnd.kind)));
        // The prompt is shared by all rounds of the loop, so only the growth since this point can
        // be checked.
        const qsizetype boxes = m_prompt.shown().size();
        // Group read goes beyond plain owner access, so a restore that merely created a new file
        // with default owner rights could be told apart.
        const QFileDevice::Permissions mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
        ASSERT_TRUE(QFile::setPermissions(src, mode));

        QString error;
        // Kept under the scan's seed (search id + sequence), restored under the search id.
        ASSERT_TRUE(protection.FileEncryptExecute(src, dst, QStringLiteral("S-9#3"), true, error))
            << error.toStdString();
        EXPECT_FALSE(QFile::exists(src));
        EXPECT_TRUE(readAll(dst).startsWith(backEnd.magic));
        EXPECT_EQ(QFileInfo(dst).lastModified(), keptTime());
        // With deletion asked for, a finished keep leaves neither the source nor a backup beside
        // it, and the private folder is empty too.
        EXPECT_EQ(entries(QStringLiteral("found")), QStringList());
        EXPECT_EQ(entries(QStringLiteral("EnSave")), QStringList{QStringLiteral("보고서.txt")});
        EXPECT_EQ(entries(QStringLiteral("private")), QStringList());
        // Amounts to mode 0700. Qt reports the owner's rights a second time as the User flags when
        // the current user owns the folder, so both sets are expected.
        EXPECT_EQ(QFileInfo(privateFolder()).permissions(),
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser
                      | QFileDevice::WriteUser | QFileDevice::ExeUser);
        EXPECT_EQ(protection.isEncryptedFile(dst, error), 1);
        // Only kind "1" tells the user that the file was moved; the other two must add no box.
        const bool moved = QString::fromLatin1(backEnd.kind) == u"1";
        ASSERT_EQ(m_prompt.shown().size(), boxes + (moved ? 1 : 0));
        if (moved) {
            EXPECT_EQ(m_prompt.shown().last().text, QStringLiteral("파일이 지정된 경로로 이동되었습니다"));
        }

        error.clear();
        ASSERT_TRUE(protection.FileDecryptExecute(dst, src, QStringLiteral("S-9"), error)) << error.toStdString();
        EXPECT_EQ(readAll(src), content);
        EXPECT_EQ(QFileInfo(src).lastModified(), keptTime());
        // Qt adds User flags for the current user that the mode set above does not name, so they
        // are masked out before comparing.
        EXPECT_EQ(QFile::permissions(src) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
                  mode);
        EXPECT_EQ(entries(QStringLiteral("EnSave")), QStringList());
        EXPECT_EQ(entries(QStringLiteral("found")), QStringList{QStringLiteral("보고서.txt")});
        EXPECT_EQ(entries(QStringLiteral("private")), QStringList());
        QFile::remove(src);
    }
}

// Trying to keep a file that is already kept must be refused with the back end's own text. Kind
// "0" words it differently from the other two.
TEST_F(FileProtectionTest, AKeptFileIsNotKeptAgainAndNothingIsWritten)
{
    const std::pair<const char*, QString> cases[] = {
        {"0", QStringLiteral("암호화 된 파일입니다.")},
        {"2", QStringLiteral("암호화 파일입니다.")},
        {"1", QStringLiteral("암호화 파일입니다.")},
    };
    for (const auto& [kind, text] : cases) {
        SCOPED_TRACE(kind);
        FileProtection protection = this->protection(config(QString::fromLatin1(kind)));
        const QString src = source(QStringLiteral("a.txt"), "주민등록번호 목록");
        QString error;
        ASSERT_TRUE(
            protection.FileEncryptExecute(src, kept(QStringLiteral("a.txt")), QStringLiteral("S"), true, error));
        const QByteArray before = readAll(kept(QStringLiteral("a.txt")));
        // The second keep aims at a new name, b.txt, so any output it wrote would show up in the
        // folder listing below.
        EXPECT_FALSE(protection.FileEncryptExecute(
            kept(QStringLiteral("a.txt")), kept(QStringLiteral("b.txt")), QStringLiteral("S"), true, error));
        EXPECT_EQ(error, text);
        EXPECT_EQ(readAll(kept(QStringLiteral("a.txt"))), before);
        EXPECT_EQ(entries(QStringLiteral("EnSave")), QStringList{QStringLiteral("a.txt")});
        QFile::remove(kept(QStringLiteral("a.txt")));
    }
}

// The read-only flag must survive a keep, but which file carries it afterwards depends on the back
// end and on whether the file is kept in place.
TEST_F(FileProtectionTest, ReadOnlyFilesStayReadOnly)
{
    struct Case
    {
        const char* kind;
        const char* pathCheck;
        bool bDelete;
        QString readOnlyAfter;  // source folder or kept-files folder
        QByteArrayView startOfSource;
    };

    const QByteArray plain = "계좌번호 목록";
    // In the first row path check "0" turns the source itself into the kept file, so it starts
    // with the magic bytes although deletion was asked for. The other rows keep the source as
    // plain text; there kind "2" is checked for the flag on the source and kind "0" for the flag
    // on the kept copy.
    const Case cases[] = {
        {"1", "0", true, QStringLiteral("found/a.txt"), kTsyMagic},  // in place
        {"2", "1", false, QStringLiteral("found/a.txt"), plain},
        {"0", "1", false, QStringLiteral("EnSave/a.txt"), plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ProtectionConfig settings = config(QString::fromLatin1(c.kind));
        settings.encryptFilePathCheck = QString::fromLatin1(c.pathCheck);
        FileProtection protection = this->protection(settings);
        const QString src = source(QStringLiteral("a.txt"), plain);
        ASSERT_TRUE(setReadOnlyForTest(src));
        QString error;
        ASSERT_TRUE(
            protection.FileEncryptExecute(src, kept(QStringLiteral("a.txt")), QStringLiteral("S"), c.bDelete, error))
            << error.toStdString();
        EXPECT_TRUE(readAll(src).startsWith(c.startOfSource));
        EXPECT_FALSE(QFileInfo(m_dir.filePath(c.readOnlyAfter)).permissions().testFlag(QFileDevice::WriteOwner));
        EXPECT_EQ(entries(QStringLiteral("found")), QStringList{QStringLiteral("a.txt")});
        QFile::setPermissions(src, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile::setPermissions(kept(QStringLiteral("a.txt")), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile::remove(src);
        QFile::remove(kept(QStringLiteral("a.txt")));
    }
}

TEST_F(FileProtectionTest, AStaleBackupThatCannotGoLeadsToANumberedBackup)
{
    FileProtection protection = this->protection(config(QStringLiteral("2")));
    const QString src = source(QStringLiteral("a.txt"), "data");
    // A folder of that name cannot be deleted as a file.
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("found/a.txt.vlt/inside")));
    bool numberedBackupSeen = false;
    // The hook is called from inside FileEncryptExecute, which is the only moment the backup can
    // be seen: it is gone once the keep succeeds. The hook writes to a local by reference, so no
    // keep may run with it after this test ends.
    protect::testHooks().step = [&](const char* step) {
        if (std::string_view(step) == "keep:encrypted") {
            numberedBackupSeen = readAll(found(QStringLiteral("a.txt(1).vlt"))) == "data";
        }
    };
    QString error;
    ASSERT_TRUE(protection.FileEncryptExecute(src, kept(QStringLiteral("a.txt")), QStringLiteral("S"), true, error));
    EXPECT_TRUE(numberedBackupSeen);
    // Only the folder that was in the way remains; the source and the numbered backup are both
    // gone.
    EXPECT_EQ(entries(QStringLiteral("found")), QStringList{QStringLiteral("a.txt.vlt")});
}

TEST_F(FileProtectionTest, ModuleOrProcedureMissingFailsWithItsTextAndTouchesNothing)
{
    struct Case
    {
        const char* module;
        bool keep;
        QString text;
    };

    // The bracketed part names what failed: loading the module, or finding one procedure in it.
    // The part before it depends on the direction and on how far the call got. The idle module has
    // its procedures and answers 0, so its text has no brackets.
    const Case cases[] = {
        {"/nonexistent/libkqTessalyHDInfo.so",
         true,
         QStringLiteral("암호화 모듈 확인 필요[암복호화 모듈을 로드하지 못했습니다.]")},
        {"/nonexistent/libkqTessalyHDInfo.so",
         false,
         QStringLiteral("외부보안 프로그램 확인 필요[암복호화 모듈을 로드하지 못했습니다.]")},
        {VLT_TSY_EMPTY_MODULE, true, QStringLiteral("암호화 모듈 확인 필요[kqIsEncryptedFile handle error.]")},
        {VLT_TSY_EMPTY_MODULE, false, QStringLiteral("외부보안 프로그램 확인 필요[kqIsEncryptedFile handle error.]")},
        {VLT_TSY_CHECKONLY_MODULE, true, QStringLiteral("암호화 실패[kqEncryptFile handle error.]")},
        {VLT_TSY_CHECKONLY_MODULE, false, QStringLiteral("데이터 복호화 오류[kqDecryptFile handle error.]")},
        // A module that returns 0 ("did nothing") has neither kept nor restored anything.
        {VLT_TSY_IDLE_MODULE, true, QStringLiteral("암호화 실패")},
        {VLT_TSY_IDLE_MODULE, false, QStringLiteral("데이터 복호화 오류")},
    };
    // Both files are made once, before the loop, since no case may change them. A case that did
    // would also fail the checks of the later ones.
    const QString plainFile = source(QStringLiteral("a.txt"), "plain");
    // The content is just a word, not a real kept file. That is enough here, as the expected
    // errors come from the module and not from the file.
    const QString keptFile = source(QStringLiteral("a.kept"), "kept");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.module) + (c.keep ? " keep" : " restore"));
        FileProtection protection = this->protection(config(QStringLiteral("1"), QString::fromLatin1(c.module)));
        QString error;
        const bool done =
            c.keep
                ? protection.FileEncryptExecute(
                    plainFile, kept(QStringLiteral("a.txt")), QStringLiteral("S"), true, error)
                : protection.FileDecryptExecute(keptFile, found(QStringLiteral("b.txt")), QStringLiteral("S"), error);
        EXPECT_FALSE(done);
        EXPECT_EQ(error, c.text);
        EXPECT_EQ(readAll(plainFile), "plain");
        EXPECT_EQ(readAll(keptFile), "kept");
        EXPECT_EQ(entries(QStringLiteral("found")), (QStringList{QStringLiteral("a.kept"), QStringLiteral("a.txt")}));
        EXPECT_EQ(entries(QStringLiteral("EnSave")), QStringList());
    }
}

// Damages a good kept file in four ways and expects each restore to fail, with the damaged file
// left as it was and no partial output anywhere.
TEST_F(FileProtectionTest, ADamagedKeptFileIsNotRestoredAndStays)
{
    for (const BackEnd& backEnd : kBackEnds) {
        FileProtection protection = this->protection(config(QString::fromLatin1(backEnd.kind)));
        const QString src = source(QStringLiteral("a.txt"), randomBytes(70000));
        QString error;
        ASSERT_TRUE(
            protection.FileEncryptExecute(src, kept(QStringLiteral("a.txt")), QStringLiteral("S"), true, error));
        const QByteArray good = readAll(kept(QStringLiteral("a.txt")));
        QByteArray flipped = good;
        // Flips a single bit in the middle and leaves the size alone, so a check of the length
        // cannot notice it.
        flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x40);
        // Each damage starts from the same good copy, so they do not add up. The third keeps half
        // plus 30000 bytes: of a 70000-byte file, 65000 would remain.
        const std::pair<const char*, QByteArray> damages[] = {
            {"flipped byte", flipped},
            {"last byte cut", good.left(good.size() - 1)},
            {"cut to its first chunk's middle", good.left(good.size() / 2 + 30000)},
            {"header only", good.left(60)},
        };
        for (const auto& [damage, content] : damages) {
            SCOPED_TRACE(std::string(backEnd.kind) + " " + damage);
            writeFile(kept(QStringLiteral("a.txt")), content);
            error.clear();
            EXPECT_FALSE(protection.FileDecryptExecute(kept(QStringLiteral("a.txt")), src, QStringLiteral("S"), error));
            EXPECT_FALSE(error.isEmpty());
            // For kind "0" only the presence of some error text is required; the other two must
            // start with the common decryption error.
            if (QString::fromLatin1(backEnd.kind) != u"0") {
                EXPECT_TRUE(error.startsWith(QStringLiteral("데이터 복호화 오류"))) << error.toStdString();
            }
            EXPECT_EQ(readAll(kept(QStringLiteral("a.txt"))), content);
            // The keep deleted the source, so anything found here would be output of the failed
            // restore.
            EXPECT_EQ(entries(QStringLiteral("found")), QStringList());
            EXPECT_EQ(entries(QStringLiteral("private")), QStringList());
        }
        QFile::remove(kept(QStringLiteral("a.txt")));
    }
}

// An empty file can be kept, but its restore ends in the size error. The keep has already deleted
// the source, so the kept file must survive that failure unchanged and no empty file may appear in
// its place.
TEST_F(FileProtectionTest, ARestoredEmptyFileFailsAndTheKeptFileStays)
{
    FileProtection protection = this->protection(config(QStringLiteral("0")));
    const QString src = source(QStringLiteral("empty.txt"), {});
    QString error;
    ASSERT_TRUE(
        protection.FileEncryptExecute(src, kept(QStringLiteral("empty.txt")), QStringLiteral("S"), true, error));
    const QByteArray keptBytes = readAll(kept(QStringLiteral("empty.txt")));
    EXPECT_FALSE(protection.FileDecryptExecute(kept(QStringLiteral("empty.txt")), src, QStringLiteral("S"), error));
    EXPECT_EQ(error, QStringLiteral("복원된 파일이 원래 파일크기와 일치하지 않습니다.(INVAILD FILE SIZE.)"));
    EXPECT_EQ(readAll(kept(QStringLiteral("empty.txt"))), keptBytes);
    EXPECT_FALSE(QFile::exists(src));
}

// A restore must notice that a file was kept by a different back end and refuse it before any
// output appears. The pairs try kinds "0" and "2" and kinds "1" and "2", each in both directions.
TEST_F(FileProtectionTest, AFileOfAnotherBackEndIsNotRestored)
{
    const std::pair<const char*, const char*> cases[] = {{"0", "2"}, {"2", "0"}, {"2", "1"}, {"1", "2"}};
    for (const auto& [keptBy, restoredBy] : cases) {
        SCOPED_TRACE(std::string(keptBy) + " -> " + restoredBy);
        FileProtection keeper = protection(config(QString::fromLatin1(keptBy)));
        FileProtection restorer = protection(config(QString::fromLatin1(restoredBy)));
        const QString src = source(QStringLiteral("a.txt"), "data");
        QString error;
        ASSERT_TRUE(keeper.FileEncryptExecute(src, kept(QStringLiteral("a.txt")), QStringLiteral("S"), true, error));
        const QByteArray keptBytes = readAll(kept(QStringLiteral("a.txt")));
        EXPECT_FALSE(restorer.FileDecryptExecute(kept(QStringLiteral("a.txt")), src, QStringLiteral("S"), error));
        EXPECT_EQ(error, QStringLiteral("암호화 된 파일이 아닙니다."));
        EXPECT_EQ(readAll(kept(QStringLiteral("a.txt"))), keptBytes);
        EXPECT_FALSE(QFile::exists(src));
        QFile::remove(kept(QStringLiteral("a.txt")));
    }
}

TEST_F(FileProtectionTest, AnOutputThatCannotBePutInPlaceNeverReplacesTheKeptFile)
{
    for (const char* kind : {"2", "1"}) {
        SCOPED_TRACE(kind);
        FileProtection protection = this->protection(config(QString::fromLatin1(kind)));
        const QString src = source(QStringLiteral("a.txt"), "data");
        QString error;
        ASSERT_TRUE(
            protection.FileEncryptExecute(src, kept(QStringLiteral("a.txt")), QStringLiteral("S"), true, error));
        const QByteArray keptBytes = readAll(kept(QStringLiteral("a.txt")));
        // The module decrypts, then cannot rename its output onto a folder (its result -3).
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("found/a.txt/inside")));
        error.clear();
        EXPECT_FALSE(protection.FileDecryptExecute(kept(QStringLiteral("a.txt")), src, QStringLiteral("S"), error));
        EXPECT_TRUE(error.startsWith(QStringLiteral("데이터 복호화 오류"))) << error.toStdString();
        EXPECT_EQ(readAll(kept(QStringLiteral("a.txt"))), keptBytes);
        // The listings show that the folder in the way is untouched and that no temporary output
        // was left beside it.
        EXPECT_EQ(entries(QStringLiteral("found")), QStringList{QStringLiteral("a.txt")});
        EXPECT_EQ(entries(QStringLiteral("found/a.txt")), QStringList{QStringLiteral("inside")});
        // The next round writes a file under this same name, which would fail while the folder is
        // still there.
        QDir(found(QStringLiteral("a.txt"))).removeRecursively();
        QFile::remove(kept(QStringLiteral("a.txt")));
    }
}

// A keep killed at any step leaves the original or a complete kept copy that restores to it.
TEST_F(FileProtectionTest, AKeepKilledAtAnyStepLosesNothing)
{
    // The names must match what the keep passes to its hook, and every back end must reach all
    // six. A renamed or skipped step shows up as a failure, because the child then lives on to its
    // normal exit.
    const char* const steps[] = {
        "keep:encrypted",
        "keep:verified",
        "keep:synced",
        "delete:renamed",
        "delete:overwritten",
        "delete:synced",
    };
    const QByteArray content = randomBytes(100000);
    for (const BackEnd& backEnd : kBackEnds) {
        for (const char* step : steps) {
            SCOPED_TRACE(std::string(backEnd.kind) + " " + step);
            const QString src = source(QStringLiteral("a.txt"), content);
            const QString dst = kept(QStringLiteral("a.txt"));
            const ProtectionConfig settings = config(QString::fromLatin1(backEnd.kind));
            // The keep runs in a child process because SIGKILL cannot be caught: no destructor or
            // cleanup code gets to run, as in a real kill. What the child had already written
            // stays visible to the parent, so this covers the death of the process, not a power
            // cut.
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                protect::testHooks().step = [step](const char* reached) {
                    if (std::string_view(reached) == step) {
                        ::kill(::getpid(), SIGKILL);
                    }
                };
                // Should the kill not happen, the child must leave through _exit. A normal return
                // would run the remaining tests twice and let its copy of the fixture delete the
                // folder the parent still uses.
                FileProtection protection = this->protection(settings);
                QString error;
                (void)protection.FileEncryptExecute(src, dst, QStringLiteral("S"), true, error);
                ::_exit(3);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            // Only death by SIGKILL proves that the step was reached; exit code 3 means the keep
            // ran to its end.
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the step was never reached";

            // If the source is gone, readAll gives its placeholder text, which does not equal the
            // content, so this is simply false.
            const bool originalThere = readAll(src) == content;
            bool keptRestores = false;
            // A kept file may exist and still be incomplete. It counts only if it restores to the
            // exact content, and the restore goes to another name so that it cannot disturb a.txt.
            if (QFile::exists(dst)) {
                FileProtection protection = this->protection(settings);
                QString error;
                const QString back = found(QStringLiteral("restored.txt"));
                keptRestores =
                    protection.FileDecryptExecute(dst, back, QStringLiteral("S"), error) && readAll(back) == content;
                QFile::remove(back);
            }
            EXPECT_TRUE(originalThere || keptRestores);
            // A killed keep can leave backups or half-written files behind, so both folders are
            // made anew for the next step. The private folder is not reset, so later rounds also
            // run with whatever was left there.
            QDir(m_dir.filePath(QStringLiteral("found"))).removeRecursively();
            QDir(m_dir.filePath(QStringLiteral("EnSave"))).removeRecursively();
            ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("found")));
            ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("EnSave")));
        }
    }
}

}  // namespace
}  // namespace vlt::client::testing
