/*
 * Runs secureDelete on small files in the fixture's found folder and checks what is left on disk.
 * The hooks from protect::testHooks() open up the middle of the run: beforeRemove sees the file
 * under its last name just before removal, while failWrite and failSync make those steps fail on
 * demand. A test installs its hooks before calling secureDelete, then compares the outcome, the
 * hook's record and the folder's entries.
 */
#include "ProtectFixture.h"

namespace vlt::client::testing {
namespace {

class SecureDeleteTest : public ProtectFixture
{};

TEST_F(SecureDeleteTest, OverwritesEveryByteAndSyncsBeforeRemoving)
{
    // Three whole chunks of 40,961 bytes and five more.
    const QString path = found(QStringLiteral("명단.xlsx"));
    // The size is 122,888 bytes. Progress is cut down, not rounded: 81,922 / 122,888 is 66.7% and
    // reports 66, and 122,883 / 122,888 reports 99, so 100 appears once, after the last five
    // bytes.
    writeFile(path, randomBytes(3 * 40961 + 5));
    QByteArray seenBeforeRemove;
    QString removedName;
    // The contents must be read inside the hook, because the file is gone once secureDelete
    // returns.
    protect::testHooks().beforeRemove = [&](const QString& name) {
        removedName = name;
        seenBeforeRemove = readAll(name);
    };
    QList<int> progress;
    const SecureDeleteOutcome outcome = secureDelete(path, [&](int percent) { progress.append(percent); });
    EXPECT_TRUE(outcome.ok);
    // The fill is the character '0' (0x30), not a zero byte.
    EXPECT_EQ(seenBeforeRemove, QByteArray(3 * 40961 + 5, '0'));
    EXPECT_EQ(removedName, found(QStringLiteral("forgetMe.txt")));
    EXPECT_EQ(progress, (QList<int>{33, 66, 99, 100}));
    EXPECT_EQ(entries(QStringLiteral("found")), QStringList());
}

TEST_F(SecureDeleteTest, AUsersOwnForgetMeFilesAreNeverTouched)
{
    writeFile(found(QStringLiteral("forgetMe.txt")), "my notes");
    writeFile(found(QStringLiteral("forgetMe(1).txt")), "more notes");
    writeFile(found(QStringLiteral("target.doc")), "secret");
    QString removedName;
    protect::testHooks().beforeRemove = [&](const QString& name) {
        removedName = name;
    };
    EXPECT_TRUE(secureDelete(found(QStringLiteral("target.doc"))).ok);
    // With the plain name and (1) both taken, the next free number is 2.
    EXPECT_EQ(removedName, found(QStringLiteral("forgetMe(2).txt")));
    EXPECT_EQ(readAll(found(QStringLiteral("forgetMe.txt"))), "my notes");
    EXPECT_EQ(readAll(found(QStringLiteral("forgetMe(1).txt"))), "more notes");
    EXPECT_EQ(entries(QStringLiteral("found")),
              (QStringList{QStringLiteral("forgetMe(1).txt"), QStringLiteral("forgetMe.txt")}));
}

TEST_F(SecureDeleteTest, FailuresLeaveTheFileWhereItWas)
{
    struct Case
    {
        const char* name;
        bool readOnly;
        bool failWrite;
        bool failSync;
        SecureDeleteError error;
        QString note;
    };

    const Case cases[] = {
        {"read-only",
         true,
         false,
         false,
         SecureDeleteError::InUse,
         QStringLiteral("파일이 사용중(읽기전용)인지 확인하십시오.(1)")},
        {"write fails",
         false,
         true,
         false,
         SecureDeleteError::WriteFailed,
         QStringLiteral("파일이 사용중(읽기전용)인지 확인하십시오.(3)")},
        {"sync fails",
         false,
         false,
         true,
         SecureDeleteError::WriteFailed,
         QStringLiteral("파일이 사용중(읽기전용)인지 확인하십시오.(3)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = found(QStringLiteral("a.txt"));
        writeFile(path, "secret");
        if (c.readOnly) {
            ASSERT_TRUE(setReadOnlyForTest(path));
        }
        // The hooks are set anew in each pass, so a failure switched on by one case does not carry
        // into the next.
        protect::testHooks().failWrite = [&] {
            return c.failWrite;
        };
        protect::testHooks().failSync = [&] {
            return c.failSync;
        };
        bool removeReached = false;
        protect::testHooks().beforeRemove = [&](const QString&) {
            removeReached = true;
        };
        const SecureDeleteOutcome outcome = secureDelete(path);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(outcome.note, c.note);
        EXPECT_FALSE(removeReached);
        // The original name shows that a failed run neither removed nor renamed the file.
        EXPECT_EQ(entries(QStringLiteral("found")), QStringList{QStringLiteral("a.txt")});
        // Contents are promised only for the read-only case; after a failed write or sync, only
        // the name is checked.
        if (c.readOnly) {
            EXPECT_EQ(readAll(path), "secret");
        }
        // The next pass writes a.txt again, so write permission is restored and the file removed
        // first.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile::remove(path);
    }
    const SecureDeleteOutcome missing = secureDelete(found(QStringLiteral("none.txt")));
    EXPECT_EQ(missing.error, SecureDeleteError::Missing);
    EXPECT_EQ(missing.note, QStringLiteral("파일이 존재하지 않습니다.(1)"));
}

}  // namespace
}  // namespace vlt::client::testing
