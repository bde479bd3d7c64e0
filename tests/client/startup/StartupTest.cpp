/*
 * Runs complete start-ups on a provisioned installation and checks how they end, what the user is
 * shown and what is left on disk. A parameterised table covers the starts that must end with a
 * message: it installs an edition, breaks one thing and compares the last prompt. The remaining
 * tests cover starts that succeed, repair files or give way to a running instance, reading the
 * result from the Startup object, the trace marks and the decrypted settings. Damage has to be
 * done between install() and start(), since installing writes the files anew by default.
 */
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include "InstallFixture.h"
#include "vlt/client/startup/IntegrityManifest.h"
#include "vlt/client/startup/SettingsKeys.h"
#include "vlt/client/startup/StartupMessages.h"
#include "vlt/link/VltLink.h"

namespace vlt::client::test {
namespace {

using Edit = std::function<void(InstallFixture&)>;

// One way to make start-up fail: breakIt runs after the edition is installed, and message is the
// exact text of the last prompt.
struct ExitCase
{
    const char* name;
    const char* edition;
    Edit breakIt;
    QString message;
};

// Writes the bytes as they are, without encryption, which also makes it a way to put a plain file
// where a folder or a database is expected.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

void flipMiddleByte(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const qsizetype middle = bytes.size() / 2;
    // The replacement always differs from the old byte: 'A' becomes 'B', anything else becomes
    // 'A'. The file must not be empty, or there is no middle byte to change. Its length stays the
    // same, so the damage is to content alone.
    bytes[middle] = bytes[middle] == 'A' ? 'B' : 'A';
    // readAll() left the position at the end; without the seek the changed bytes would be appended
    // after the intact ones.
    file.seek(0);
    file.write(bytes);
}

// Sets one key of the document that answers server-linked keys (comm for installed editions).
Edit setKey(const QString& key, const QString& value, bool comm = true)
{
    // The edition is looked up when the edit runs, not when the table is built, because install()
    // sets it later. With edition "1" the default goes to the comm file, with "9" to the main
    // file; passing false for comm picks the main file for any edition.
    return [key, value, comm](InstallFixture& f) {
        const QString path = comm && f.m_edition != u"9" ? f.commSettingsPath() : f.mainSettingsPath();
        f.editSettings(path, [&](SettingsDocument& d) { d.setValue(key, value); });
    };
}

// The number tells apart checks that share one text, so a case also proves which check stopped the
// start.
QString integrity(int n)
{
    return msg::numbered(msg::SettingsIntegrity, n);
}

QString installMsg(int n)
{
    return msg::numbered(msg::InstallProperly, n);
}

class StartupExit : public InstallFixture, public ::testing::WithParamInterface<ExitCase>
{};

TEST_P(StartupExit, ShowsItsMessageAndEnds)
{
    const ExitCase& c = GetParam();
    install(QString::fromLatin1(c.edition));
    c.breakIt(*this);
    EXPECT_EQ(start(), StartupEnd::Exit);
    // Stops here when nothing was shown, because last() on an empty list is not allowed. The last
    // prompt is compared since others may come before it.
    ASSERT_FALSE(m_prompt.shown().isEmpty());
    EXPECT_EQ(m_prompt.shown().last().text, c.message);
}

std::vector<ExitCase> exitCases()
{
    // Each entry leaves the rest of the installation intact, so the start gets as far as the check
    // under test. The number in the expected message pins that point.
    return {
        {"WorkRootBlocked",
         "1",
         [](InstallFixture& f) {
             // A plain file takes the name of the work folder, so the folder cannot be created.
             writeFile(f.m_folders.folder(platform::CsidlPersonal) + QStringLiteral("/veltrana"), "x");
         },
         msg::numbered(msg::FolderCreateFailed, 1)},
        {"ResultLogFolderBlocked",
         "1",
         [](InstallFixture& f) {
             // The parent folder is made properly and the plain file sits one level deeper, so it
             // is the log folder that fails, with number 6 instead of 1.
             const QString logRoot = f.m_folders.folder(platform::CsidlAppData) + QStringLiteral("/veltrana/");
             QDir().mkpath(logRoot);
             writeFile(logRoot + QStringLiteral("Log"), "x");
         },
         msg::numbered(msg::FolderCreateFailed, 6)},
        {"InterfaceMissing",
         "9",
         [](InstallFixture& f) { QFile::remove(f.programFolder() + QStringLiteral("Interface.txt")); },
         installMsg(0)},
        {"MainAndBackupMissing",
         "1",
         [](InstallFixture& f) {
             // Both have to go: with the backup left in place the start restores the main file and
             // runs on.
             QFile::remove(f.mainSettingsPath());
             QFile::remove(f.mainSettingsPath() + QStringLiteral(".back"));
         },
         msg::SettingsMissing},
        {"MainTampered", "1", [](InstallFixture& f) { flipMiddleByte(f.mainSettingsPath()); }, integrity(1)},
        {"MainTruncated",
         "9",
         [](InstallFixture& f) {
             QFile file(f.mainSettingsPath());
             ASSERT_TRUE(file.resize(file.size() / 2));
         },
         integrity(1)},
        {"DeploymentKeyMissing",
         "9",
         [](InstallFixture& f) { QFile::remove(f.programFolder() + QStringLiteral("vltLink.conf")); },
         integrity(1)},
        {"MainNotXmlWithoutBackup",
         "1",
         [](InstallFixture& f) {
             // This text decrypts with the right key but is refused as a document because of the
             // single quotes in its declaration. Without a backup there is nothing to restore,
             // hence SettingsInvalid and not the restart message.
             f.writeEncrypted(f.mainSettingsPath(), QStringLiteral("<?xml version='1.0'?><Info></Info>"));
             QFile::remove(f.mainSettingsPath() + QStringLiteral(".back"));
         },
         msg::SettingsInvalid},
        {"ServerTampered",
         "1",
         [](InstallFixture& f) { flipMiddleByte(f.serverSettingsPath()); },
         msg::numbered(msg::ServerSettingsIntegrity, 1)},
        {"CommBackupTampered",
         "1",
         [](InstallFixture& f) {
             // The comm file decrypts to something that is no document, so the outcome rests on
             // the backup, whose damage is reported as number 2.
             f.writeEncrypted(f.commSettingsPath(), QStringLiteral("not a settings text"));
             flipMiddleByte(f.commSettingsPath() + QStringLiteral(".back"));
         },
         msg::numbered(msg::ServerSettingsIntegrity, 2)},
        {"VersionZero",
         "1",
         setKey(keys::ServerVersion, QStringLiteral("0")),
         msg::numbered(msg::ClientVersionError, 2)},
        {"VersionWithLeadingZero", "1", setKey(keys::ServerVersion, QStringLiteral("08")), installMsg(1)},
        {"VersionMissing", "9", setKey(keys::ServerVersion, QString()), installMsg(1)},
        {"CheckDiskRatioNotANumber", "9", setKey(keys::CheckDiskRatio, QStringLiteral("ten")), integrity(7)},
        {"ProgramTampered",
         "9",
         [](InstallFixture& f) {
             // Appending changes the program's digest while the manifest keeps the one recorded at
             // installation.
             QFile program(f.programFile());
             ASSERT_TRUE(program.open(QIODevice::Append));
             program.write("# changed\n");
         },
         installMsg(6)},
        {"ManifestMissing",
         "1",
         [](InstallFixture& f) { QFile::remove(f.programFolder() + QStringLiteral("vltManifest.sha256")); },
         installMsg(6)},
        {"EncryptFolderImpossible",
         "9",
         [](InstallFixture& f) {
             // No folder can be created below a plain file, so the configured path is impossible
             // whatever the permissions. setKey() returns an edit, which is applied to the fixture
             // at once.
             writeFile(f.root() + QStringLiteral("blocker"), "x");
             setKey(keys::EncryptFilePath, f.root() + QStringLiteral("blocker/EnSave"), false)(f);
         },
         installMsg(2)},
        {"PatternBlank", "9", setKey(keys::Pattern, QStringLiteral("   "), false), integrity(3)},
        {"ThreadPriorityNotANumber", "9", setKey(keys::ThreadPriority, QStringLiteral("high"), false), integrity(8)},
        {"ForcedLoginWithoutAutoLogin", "8", setKey(keys::AutoLogin, QStringLiteral("0"), false), installMsg(3)},
        {"ForcedLoginWithoutPassword", "8", setKey(keys::AutoLoginPW, QString(), false), installMsg(4)},
        {"NoServerHost", "1", setKey(keys::ServerHost1, QStringLiteral("  ")), integrity(4)},
        {"BlankServerObject", "2", setKey(keys::ServerHost2, QStringLiteral(" ")), integrity(5)},
        {"BlankServerPort", "1", setKey(keys::ServerPort, QStringLiteral(" ")), integrity(6)},
        {"ServerPortNotANumber", "1", setKey(keys::ServerPort, QStringLiteral("80a")), integrity(6)},
    };
}

// The case names become part of the test names, so they must be unique and hold letters, digits or
// underscores only.
INSTANTIATE_TEST_SUITE_P(Table, StartupExit, ::testing::ValuesIn(exitCases()), [](const auto& param) {
    return std::string(param.param.name);
});

class StartupTest : public InstallFixture
{};

TEST_F(StartupTest, RefusedServerAddressShowsTheLinkReason)
{
    install(QStringLiteral("1"));
    // 70000 is a number, so it passes the check that stops "80a" with integrity(6), but it exceeds
    // the highest port, 65535, and is refused later with installMsg(5).
    setKey(keys::ServerPort, QStringLiteral("70000"))(*this);
    EXPECT_EQ(start(), StartupEnd::Exit);
    const QString text = m_prompt.shown().last().text;
    // Just the frame around the reason is compared, message, line break and parentheses, so the
    // wording of the reason may change freely.
    EXPECT_TRUE(text.startsWith(installMsg(5) + QStringLiteral("\r\n("))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(u')'));
}

TEST_F(StartupTest, NormalInstalledStartTracesTheMarksInOrder)
{
    install(QStringLiteral("1"));
    ASSERT_EQ(start(), StartupEnd::Run) << m_prompt.texts().join(u'|').toStdString();
    EXPECT_TRUE(m_prompt.shown().isEmpty());
    const QStringList expected = {QStringLiteral("1-START (After SetAppDefaultValue)"),
                                  QStringLiteral("2"),
                                  QStringLiteral("3"),
                                  QStringLiteral("5"),
                                  QStringLiteral("6"),
                                  QStringLiteral("7"),
                                  QStringLiteral("8"),
                                  QStringLiteral("11"),
                                  QStringLiteral("11-1"),
                                  QStringLiteral("12"),
                                  QStringLiteral("13"),
                                  QStringLiteral("14"),
                                  QStringLiteral("15")};
    QStringList marks = initMarks();
    // Marks that are not listed, such as "4", are dropped before comparing. The listed ones must
    // still come in this order, and one traced twice would fail the comparison.
    marks.removeIf([&](const QString& mark) { return !expected.contains(mark); });
    EXPECT_EQ(marks, expected);

    // The reference is valid until the next start(), which destroys the Startup object that owns
    // the settings.
    const AppSettings& s = m_startup->settings();
    EXPECT_EQ(s.EditionCode, Edition::ServerLinked);
    EXPECT_TRUE(s.serverLinked);
    EXPECT_TRUE(s.CommSettingsLoaded);
    EXPECT_EQ(s.AppTitle, msg::TitleInstalled);
    EXPECT_EQ(s.serverHost, u"127.0.0.1");
    EXPECT_EQ(s.serverPort, 8443);
    EXPECT_EQ(s.main.value(keys::CheckGUID), u"02-00-00-AA-BB-CC");
    EXPECT_EQ(s.profile.companyId, u"C001");
}

TEST_F(StartupTest, RebuildsAMissingServerFileAndTracesIt)
{
    install(QStringLiteral("2"));
    QFile::remove(serverSettingsPath());
    // The backup goes too, so that the file has to be rebuilt and cannot be restored.
    QFile::remove(serverSettingsPath() + QStringLiteral(".back"));
    ASSERT_EQ(start(), StartupEnd::Run);
    const QStringList marks = initMarks();
    const qsizetype four = marks.indexOf(QStringLiteral("4"));
    // Needed before the comparison below: indexOf() gives -1 for an absent mark, and four + 1
    // would then be position 0.
    ASSERT_GE(four, 0);
    EXPECT_EQ(marks.indexOf(QStringLiteral("4-1")), four + 1);
    EXPECT_EQ(readSettings(serverSettingsPath()).value(keys::CompanyID), u"C001");
}

TEST_F(StartupTest, RebuildsACommFileWithoutServerVersionFromTheMainSettings)
{
    install(QStringLiteral("1"));
    // An empty document still decrypts and parses, so what triggers the rebuild is the absent
    // server version and not a damaged file.
    editSettings(commSettingsPath(), [](SettingsDocument& d) { d = SettingsDocument(); });
    // The value is set in the main file alone, so finding "7" in the comm file shows where the
    // rebuild took it from.
    editSettings(mainSettingsPath(), [](SettingsDocument& d) { d.setValue(keys::OEM, QStringLiteral("7")); });
    ASSERT_EQ(start(), StartupEnd::Run);
    const SettingsDocument comm = readSettings(commSettingsPath());
    EXPECT_EQ(comm.value(keys::ServerVersion), u"1");
    EXPECT_EQ(comm.value(keys::OEM), u"7");
    EXPECT_FALSE(comm.has(keys::WYVEX_MODE));
}

TEST_F(StartupTest, BackupsEqualTheirFilesAfterAStart)
{
    install(QStringLiteral("1"));
    for (const QString& path : {mainSettingsPath(), serverSettingsPath(), commSettingsPath()}) {
        // "stale" could never equal an encrypted settings file, so the comparison below holds only
        // if the start refreshed the backups.
        writeFile(path + QStringLiteral(".back"), "stale");
    }
    ASSERT_EQ(start(), StartupEnd::Run);
    for (const QString& path : {mainSettingsPath(), serverSettingsPath(), commSettingsPath()}) {
        QFile file(path);
        QFile backup(path + QStringLiteral(".back"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly) && backup.open(QIODevice::ReadOnly));
        // Compares the encrypted bytes without decrypting, so a backup with equal settings but
        // different bytes would fail.
        EXPECT_EQ(file.readAll(), backup.readAll()) << path.toStdString();
    }
}

TEST_F(StartupTest, MissingMainSettingsAreRestoredFromTheBackup)
{
    // Installed: without its settings file a portable start would not be recognised as one.
    install(QStringLiteral("1"));
    QFile::remove(mainSettingsPath());
    EXPECT_EQ(start(), StartupEnd::Run);
    // The prompt keeps its texts across starts, so comparing the whole list also proves that
    // nothing else was shown.
    EXPECT_EQ(m_prompt.texts(), QStringList{msg::SettingsRestored});
    EXPECT_TRUE(QFile::exists(mainSettingsPath()));
}

TEST_F(StartupTest, NonXmlMainSettingsAreRestoredAndTheNextStartSucceeds)
{
    install(QStringLiteral("9"));
    // The backup written by the installation stays good, as writeEncrypted() does not touch it.
    writeEncrypted(mainSettingsPath(), QStringLiteral("garbage"));
    EXPECT_EQ(start(), StartupEnd::Exit);
    EXPECT_EQ(m_prompt.texts(), QStringList{msg::SettingsRestoredRestart});
    // Restoring uses the backup up, and this start still ends. The next one finds a readable main
    // file and runs.
    EXPECT_FALSE(QFile::exists(mainSettingsPath() + QStringLiteral(".back")));
    EXPECT_EQ(start(), StartupEnd::Run);
}

TEST_F(StartupTest, DeclarationWithOtherAttributesIsNotASettingsDocument)
{
    install(QStringLiteral("9"));
    // Root element and version would suit this edition; the extra encoding attribute alone makes
    // the text unacceptable.
    writeEncrypted(
        mainSettingsPath(),
        QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Info><ServerVersion>9</ServerVersion></Info>"));
    EXPECT_EQ(start(), StartupEnd::Exit);
    EXPECT_EQ(m_prompt.texts(), QStringList{msg::SettingsRestoredRestart});
}

TEST_F(StartupTest, StandaloneStartDefaultsAndTitle)
{
    install(QStringLiteral("9"));
    // Three inputs that start-up has to normalise: an empty Pattern becomes "1-1012;", an empty
    // DefaultAction becomes "0", and " 9 " must still be recognised as the stand-alone edition
    // despite its blanks.
    editSettings(mainSettingsPath(), [](SettingsDocument& d) {
        d.setValue(keys::Pattern, QString());
        d.setValue(keys::DefaultAction, QString());
        d.setValue(keys::ServerVersion, QStringLiteral(" 9 "));
    });
    ASSERT_EQ(start(), StartupEnd::Run);
    const AppSettings& s = m_startup->settings();
    EXPECT_EQ(s.EditionCode, Edition::StandAlone);
    EXPECT_FALSE(s.serverLinked);
    EXPECT_FALSE(s.CommSettingsLoaded);
    EXPECT_TRUE(s.LoginSucceeded);
    EXPECT_EQ(s.EnDeKind, u"1");
    EXPECT_EQ(s.ADLPONOFF, u"0");
    EXPECT_EQ(s.Pattern, u"1-1012;");
    EXPECT_EQ(s.DefaultAction, u"0");
    // The default has to reach the settings document as well as the field read from it.
    EXPECT_EQ(s.main.value(keys::DefaultAction), u"0");
    EXPECT_EQ(s.AppTitle, msg::TitleInstalled);
    EXPECT_TRUE(s.paths.indexStore.contains(QStringLiteral("Program Files (x86)/Veltrana/vltindex.sqlite")));
    EXPECT_TRUE(QFile::exists(s.paths.indexStore));
    EXPECT_TRUE(QFile::exists(s.paths.resultListFile));
}

TEST_F(StartupTest, InstallingAgainKeepsTheSettings)
{
    install(QStringLiteral("9"));
    editSettings(mainSettingsPath(), [](SettingsDocument& d) { d.setValue(keys::Pattern, QStringLiteral("7-7011;")); });
    // Passing true for keepSettings is the point of the test; a plain second install would write
    // the settings anew and lose the edited pattern.
    install(QStringLiteral("9"), true);
    ASSERT_EQ(start(), StartupEnd::Run);
    EXPECT_EQ(m_startup->settings().Pattern, u"7-7011;");
}

TEST_F(StartupTest, StandaloneSettingsFromAnotherPcLoseFolderAndPatterns)
{
    install(QStringLiteral("9"));
    editSettings(mainSettingsPath(), [](SettingsDocument& d) {
        // Differs from the address the fixture registers, 02-00-00-AA-BB-CC, so the settings
        // appear to come from another machine. The edited pattern then gives way to a list of
        // four, which is not the "1-1012;" used for an empty pattern.
        d.setValue(keys::CheckGUID, QStringLiteral("02-00-00-11-22-33"));
        d.setValue(keys::Pattern, QStringLiteral("7-7011;"));
    });
    ASSERT_EQ(start(), StartupEnd::Run);
    EXPECT_EQ(m_startup->settings().Pattern, u"1-1011;1-1013;4-4011;6-6011;");
}

TEST_F(StartupTest, PartnerTitles)
{
    struct Case
    {
        QList<std::pair<QString, QString>> keys;
        QString title;
        bool partner;
    };

    // Deskaria decides before QuintelMode. With both at "1" its title wins, and even at "0" its
    // presence keeps the Quintel title away, which appears when QuintelMode stands alone. The
    // Halden keys leave the title as it is and set the partner flag.
    const Case cases[] = {
        {{{keys::Deskaria, QStringLiteral("1")}, {keys::QuintelMode, QStringLiteral("1")}}, msg::TitleDeskaria, false},
        {{{keys::Deskaria, QStringLiteral("0")}, {keys::QuintelMode, QStringLiteral("1")}}, msg::TitleInstalled, false},
        {{{keys::QuintelMode, QStringLiteral("1")}}, msg::TitleQuintel, false},
        {{{keys::HaldenClinora, QStringLiteral("1")}, {keys::HaldenTradora, QStringLiteral("1")}},
         msg::TitleInstalled,
         true},
        {{{keys::HaldenClinora, QStringLiteral("1")}}, msg::TitleInstalled, true},
    };
    install(QStringLiteral("1"));
    for (const Case& c : cases) {
        editSettings(mainSettingsPath(), [&](SettingsDocument& d) {
            for (const auto& [key, value] : c.keys) {
                d.setValue(key, value);
            }
        });
        // The comm file is rebuilt from the main settings, which carry the partner keys.
        QFile::remove(commSettingsPath());
        // A remaining backup could bring back the comm file of the installation, without the
        // partner keys.
        QFile::remove(commSettingsPath() + QStringLiteral(".back"));
        ASSERT_EQ(start(), StartupEnd::Run);
        EXPECT_EQ(m_startup->settings().AppTitle, c.title);
        EXPECT_EQ(m_startup->settings().PartnerEdition, c.partner);
        // Resets the settings, so that keys set by one case do not carry over into the next.
        install(QStringLiteral("1"));
    }
}

TEST_F(StartupTest, IndexStoreThatIsNotCurrentIsRebuiltOnYes)
{
    // No keeps the damaged store, which then cannot be opened either.
    const std::pair<bool, QStringList> cases[] = {
        {true, {msg::IndexNotCurrent}},
        {false, {msg::IndexNotCurrent, msg::IndexRepairDeclined, msg::IndexCreateFailed}},
    };
    for (const auto& [yes, messages] : cases) {
        install(QStringLiteral("1"));
        // The second round follows a start that ran and may have the store open; it is let go
        // before the file is overwritten.
        m_startup.reset();
        m_link.closeStore();
        const QString store = programFolder() + QStringLiteral("vltindex.sqlite");
        // Plain 'x' bytes lack the header of an SQLite database, so the file exists but cannot be
        // used as a store.
        writeFile(store, QByteArray(4096, 'x'));
        // A fresh prompt drops the texts of the round before, so the list compared below belongs
        // to this start alone. The answer has to be set after the replacement.
        m_prompt = ScriptedPrompt();
        m_prompt.setNextAnswer(yes);
        EXPECT_EQ(start(), yes ? StartupEnd::Run : StartupEnd::Exit);
        EXPECT_EQ(m_prompt.texts(), messages);
        // Asks the link library itself about the file: 1 for the rebuilt store, 0 for the one left
        // damaged.
        EXPECT_EQ(VLT_TabelUpdateCheck(QFile::encodeName(store).constData()), yes ? 1 : 0);
    }
}

TEST_F(StartupTest, WyvexUserIdFromTheCommandLine)
{
    // The id is what follows "/WYID:" anywhere in an argument, and the first match wins:
    // "abc/WYID:user7" gives "user7" and "second" is ignored. An empty id and a lower-case switch
    // both give an empty string.
    const std::pair<QStringList, QString> cases[] = {
        {{QStringLiteral("-x"), QStringLiteral("abc/WYID:user7"), QStringLiteral("/WYID:second")},
         QStringLiteral("user7")},
        {{QStringLiteral("/WYID:")}, QString()},
        {{QStringLiteral("/wyid:lower")}, QString()},
    };
    install(QStringLiteral("9"));
    for (const auto& [arguments, id] : cases) {
        ASSERT_EQ(start(arguments), StartupEnd::Run);
        EXPECT_EQ(m_startup->settings().WyvexUserId, id);
    }
}

TEST_F(StartupTest, SecondStartActivatesTheFirstAndReadsNothing)
{
    install(QStringLiteral("9"));
    // Shares the bus state with the bus that start() creates, and so plays the process already
    // running. It registers the window but takes no mutex.
    platform::FakeInstanceBus first(m_busState);
    ASSERT_TRUE(first.registerWindow(kMainWindowClass, [](const platform::WindowMessage&) {}));
    // With both files gone, a start that went on to read the settings would show a message; the
    // empty prompt below shows that it did not.
    QFile::remove(mainSettingsPath());
    QFile::remove(mainSettingsPath() + QStringLiteral(".back"));
    EXPECT_EQ(start(), StartupEnd::AlreadyRunning);
    EXPECT_TRUE(m_prompt.shown().isEmpty());
    ASSERT_EQ(m_busState->posted.size(), 1);
    EXPECT_EQ(m_busState->posted.first().message.message, kMessageActivate);
    // The start that gives way must not leave the mutex behind in the shared state.
    EXPECT_FALSE(m_busState->mutexes.contains(kMainWindowClass));
}

TEST_F(StartupTest, HeldMutexEndsSilently)
{
    install(QStringLiteral("9"));
    // The mutex is held but no window is registered, so there is no instance to activate and the
    // start ends with a result of its own.
    m_busState->mutexes.insert(kMainWindowClass);
    EXPECT_EQ(start(), StartupEnd::MutexHeld);
    EXPECT_TRUE(m_prompt.shown().isEmpty());
}

// The manifest is what `sha256sum` prints, so that an administrator can check an installation
// with it (digests of "abc" and of nothing from FIPS 180-2 and coreutils).
TEST(IntegrityManifest, ListsEachModuleAsSha256sumDoes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile abc(dir.filePath(QStringLiteral("abc.so")));
    ASSERT_TRUE(abc.open(QIODevice::WriteOnly));
    ASSERT_EQ(abc.write("abc"), 3);
    // Closing flushes the buffered bytes to disk, so the digest is taken over the full content.
    abc.close();
    QFile empty(dir.filePath(QStringLiteral("empty.so")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();

    ASSERT_TRUE(IntegrityManifest::write(dir.path(), {QStringLiteral("abc.so"), QStringLiteral("empty.so")}));
    QFile manifest(dir.filePath(QStringLiteral("vltManifest.sha256")));
    ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
    // The entries follow the order of the list passed in, with two spaces between digest and name
    // and a line feed after the last entry too.
    EXPECT_EQ(manifest.readAll(),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad  abc.so\n"
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855  empty.so\n");
}

}  // namespace
}  // namespace vlt::client::test
