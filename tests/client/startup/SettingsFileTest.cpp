#include "vlt/client/startup/SettingsFile.h"

#include <csignal>

#include <QFile>

#include "InstallFixture.h"
#include "vlt/client/startup/SettingsKeys.h"
#include "vlt/client/startup/StartupMessages.h"

namespace vlt::client::test {
namespace {

class SettingsFileTest : public InstallFixture
{
protected:
    SettingsFileTest() { install(QStringLiteral("9")); }

    const DataKey m_key{kTestKey};
};

TEST(SettingsDocumentTest, KeysAreReadAddedAndKeptAsWritten)
{
    std::optional<SettingsDocument> document = SettingsDocument::parse(
        QStringLiteral("<?xml version=\"1.0\"?>\r\n<Info><Pattern> </Pattern><Path>a&amp;b &lt;c&gt;</Path></Info>"));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->value(QStringLiteral("Pattern")), u" ");
    EXPECT_EQ(document->value(QStringLiteral("Path")), u"a&b <c>");
    EXPECT_FALSE(document->has(QStringLiteral("Absent")));
    document->setValue(QStringLiteral("Absent"), QStringLiteral("한글 값"));
    const std::optional<SettingsDocument> reread = SettingsDocument::parse(document->toText());
    ASSERT_TRUE(reread);
    EXPECT_TRUE(reread->toText().startsWith(QStringLiteral("<?xml version=\"1.0\"?>\r\n<Info>")));
    EXPECT_EQ(reread->value(QStringLiteral("Path")), u"a&b <c>");
    EXPECT_EQ(reread->value(QStringLiteral("Pattern")), u" ");
    EXPECT_EQ(reread->value(QStringLiteral("Absent")), u"한글 값");
    EXPECT_TRUE(SettingsDocument::parse(SettingsDocument::kEmptyText).has_value());
}

TEST(SettingsDocumentTest, RejectsTextsThatAreNotSettingsDocuments)
{
    const char* texts[] = {
        "<?xml version='1.0'?><Info></Info>",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><Info></Info>",
        "<?xml version=\"1.0\"?><Other></Other>",
        "<?xml version=\"1.0\"?><Info><Pattern>1-1011;</Info>",
        "",
    };
    for (const char* text : texts) {
        EXPECT_FALSE(SettingsDocument::parse(QString::fromUtf8(text)).has_value()) << text;
    }
}

TEST_F(SettingsFileTest, CharactersOutsideTheCodePageDoNotSurviveASave)
{
    ScriptedPrompt prompt;
    SettingsWriter writer(m_key, prompt);
    SettingsDocument document = readSettings(mainSettingsPath());
    document.setValue(keys::ReservationDate, QStringLiteral("똠 😀"));
    ASSERT_TRUE(writer.write(mainSettingsPath(), document.toText()));
    EXPECT_EQ(readSettings(mainSettingsPath()).value(keys::ReservationDate), u"똠 ?");
}

TEST_F(SettingsFileTest, AVanishedFileIsNotRecreated)
{
    ScriptedPrompt prompt;
    SettingsWriter writer(m_key, prompt);
    QFile::remove(mainSettingsPath());
    EXPECT_FALSE(writer.write(mainSettingsPath(), SettingsDocument::kEmptyText));
    EXPECT_FALSE(QFile::exists(mainSettingsPath()));
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.shown().first().caption, msg::TitlePortable);
    EXPECT_EQ(prompt.shown().first().text, msg::SettingsDriveRemoved);

    // The caller's own numbered message follows; the other documents are still saved.
    SettingsDocument server;
    writer.create(serverSettingsPath(), server.toText());
    SettingsDocument main;
    const SaveAllRequest request{
        mainSettingsPath(), &main, serverSettingsPath(), &server, {}, nullptr, 4, 5, QStringLiteral("T")};
    EXPECT_FALSE(SaveAllSettings(writer, prompt, request));
    EXPECT_EQ(prompt.texts().last(), msg::numbered(msg::SaveFailed, 4));
}

// Stops the process at every step of a save, as a crash or power loss would, and checks that the
// next start finds the old or the new document.
TEST_F(SettingsFileTest, AKilledSaveLeavesTheOldOrTheNewDocument)
{
    // "fast": the child is a fork of this process and writes into this fixture's install; the
    // re-executing style would build a second install in the child and check nothing here.
    GTEST_FLAG_SET(death_test_style, "fast");
    const QString path = mainSettingsPath();
    const QString before = readSettings(path).value(keys::ReservationTime);
    bool sawOld = false;
    bool sawNew = false;
    for (int stopAt = 1; stopAt <= 6; ++stopAt) {
        const QString value = QStringLiteral("new-") + QString::number(stopAt);
        EXPECT_EXIT(
            {
                ScriptedPrompt prompt;
                SettingsWriter writer(m_key, prompt);
                int step = 0;
                writer.setObserver([&](AtomicWriteStep) {
                    if (++step == stopAt) {
                        // Should the signal fail, the child ends normally and EXPECT_EXIT says so.
                        (void)std::raise(SIGKILL);
                    }
                });
                SettingsDocument document = readSettings(path);
                document.setValue(keys::ReservationTime, value);
                writer.write(path, document.toText());
            },
            ::testing::KilledBySignal(SIGKILL),
            "");
        const QString after = readSettings(path).value(keys::ReservationTime);
        EXPECT_TRUE(after == before || after == value) << stopAt;
        sawOld = sawOld || after == before;
        sawNew = sawNew || after == value;
        EXPECT_EQ(start(), StartupEnd::Run) << stopAt;
        m_startup.reset();
    }
    // Killed before the rename the old document stays; after it, the new one.
    EXPECT_TRUE(sawOld);
    EXPECT_TRUE(sawNew);
}

}  // namespace
}  // namespace vlt::client::test
