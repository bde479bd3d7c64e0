/*
 * Runs the settings reader, the integrity manifest check and the deployment file loader directly,
 * without a full start-up, and compares the error code of each outcome. One table drives it all: a
 * case arranges files in a fresh folder, runs one of the three loaders there and names the
 * expected code. Successful cases stand beside the failing ones, which shows that the failures
 * come from the damage and not from the arrangement.
 */
#include <functional>
#include <optional>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "vlt/client/startup/DeploymentConfig.h"
#include "vlt/client/startup/IntegrityManifest.h"
#include "vlt/client/startup/SettingsFile.h"

namespace vlt::client {
namespace {

// The code of a failed result; none when it succeeded.
template <class Result> std::optional<ClientErrc> failureCode(const Result& result)
{
    // The code is wrapped explicitly because nullopt and a bare ClientErrc have no common type for
    // the conditional.
    return result ? std::nullopt : std::optional<ClientErrc>(result.error().code);
}

// A program folder of its own for one case.
struct Folder
{
    [[nodiscard]] QString path(const QString& name) const { return dir.filePath(name); }

    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // The program `veltrana` and the integrity manifest `lines`.
    void program(const QByteArray& lines) const
    {
        // The digest constant in the test below is that of exactly these bytes, so the two have to
        // change together.
        write(QStringLiteral("veltrana"), "#!/bin/sh\nexit 0\n");
        write(QStringLiteral("vltManifest.sha256"), lines);
    }

    QTemporaryDir dir;
};

TEST(StartupFailures, EachFailureOfTheStartUpFilesHasItsOwnCode)
{
    const DataKey key(QByteArrayLiteral("lumidrop7358cask.ferrowindolem"));
    const DataKey otherKey(QByteArrayLiteral("another-deployment-key"));
    // printf '#!/bin/sh\nexit 0\n' | sha256sum
    const QByteArray digest = "306c6ca7407560340797866e077e053627ad409277d1b9da58106fce4cf717cb";
    const auto readSettings = [&](const Folder& f) {
        return failureCode(ReadSettingsFile(f.path(QStringLiteral("vltSetinfo.ini")), key));
    };
    const auto verify = [](const Folder& f) {
        return failureCode(IntegrityManifest::verify(f.dir.path(), f.path(QStringLiteral("veltrana"))));
    };
    const auto loadDeployment = [](const Folder& f) {
        return failureCode(DeploymentConfig::load(f.path(QStringLiteral("vltLink.conf"))));
    };
    const auto settingsFile = [](const QByteArray& bytes) {
        // The bytes are captured by value because the returned lambda runs later, from the table,
        // when the parameter is gone.
        return [bytes](const Folder& f) {
            f.write(QStringLiteral("vltSetinfo.ini"), bytes);
        };
    };
    const auto manifest = [](const QByteArray& lines) {
        return [lines](const Folder& f) {
            f.program(lines);
        };
    };
    const auto nothing = [](const Folder&) {
    };

    struct Case
    {
        const char* name;
        std::function<void(const Folder&)> arrange;
        std::function<std::optional<ClientErrc>(const Folder&)> run;
        // An empty optional stands for success.
        std::optional<ClientErrc> expected;
    };

    // The manifest cases are built so that one check fails at a time. Sixty-four zeros have the
    // form of a SHA-256 digest, so that line is well formed and fails on comparison. Where
    // libgone.so is listed, the program's own line matches, so Unreadable comes from the absent
    // library. An empty manifest has no line that could differ, which leaves the program itself
    // unlisted.
    const Case cases[] = {
        {"settings file missing", nothing, readSettings, ClientErrc::Unreadable},
        {"settings file empty", settingsFile({}), readSettings, ClientErrc::Undecryptable},
        {"settings file in the clear",
         settingsFile("<?xml version=\"1.0\"?>\r\n<Info></Info>"),
         readSettings,
         ClientErrc::Undecryptable},
        {"settings file of another key",
         settingsFile(EncryptSettingsText(QStringLiteral("<Info/>"), otherKey).value()),
         readSettings,
         ClientErrc::Undecryptable},
        {"settings file of this key",
         settingsFile(EncryptSettingsText(QStringLiteral("<Info/>"), key).value()),
         readSettings,
         std::nullopt},
        {"manifest missing", nothing, verify, ClientErrc::Unreadable},
        {"manifest line malformed", manifest("not a digest  veltrana\n"), verify, ClientErrc::ManifestMalformed},
        {"manifest names a file outside the folder",
         manifest(digest + "  ../veltrana\n"),
         verify,
         ClientErrc::ManifestMalformed},
        {"listed file differs", manifest(QByteArray(64, '0') + "  veltrana\n"), verify, ClientErrc::DigestDiffers},
        {"listed file missing",
         manifest(digest + "  veltrana\n" + digest + "  libgone.so\n"),
         verify,
         ClientErrc::Unreadable},
        {"program not listed", manifest(""), verify, ClientErrc::ProgramNotListed},
        {"program listed", manifest(digest + "  veltrana\n"), verify, std::nullopt},
        {"deployment file missing", nothing, loadDeployment, ClientErrc::Unreadable},
        {"deployment file without a key",
         [](const Folder& f) { f.write(QStringLiteral("vltLink.conf"), "# nothing here\nOther=1\n"); },
         loadDeployment,
         ClientErrc::NoDataKey},
    };
    for (const Case& c : cases) {
        // A new folder per case keeps files of an earlier case from satisfying a "missing" one.
        const Folder folder;
        ASSERT_TRUE(folder.dir.isValid());
        c.arrange(folder);
        EXPECT_EQ(c.run(folder), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace vlt::client
