/*
 * Builds a whole installation inside a temporary folder and runs start-up against it, so tests
 * work on real files while host identity, instance bus and prompts are fakes. The constructor maps
 * the special folders; install() then sets the edition and program folder that the path helpers
 * depend on, so it has to come before start() and before any settings access. start() replaces the
 * earlier Startup and its bus but keeps the folders, prompt, trace and bus state, which lets a
 * test watch several starts in a row. The settings helpers share the key that install() gives to
 * the provisioning.
 */
#include "InstallFixture.h"

#include <QDir>
#include <QFile>

#include "vlt/client/startup/Provisioning.h"
#include "vlt/client/startup/SettingsFile.h"

namespace vlt::client::test {

InstallFixture::InstallFixture()
{
    const QString base = m_root.path() + u'/';
    const auto folder = [&](int csidl, const QString& name) {
        QDir().mkpath(base + name);
        m_folders.set(csidl, base + name);
    };
    folder(platform::CsidlPersonal, QStringLiteral("home/Documents"));
    folder(platform::CsidlAppData, QStringLiteral("home/.local/share"));
    folder(platform::CsidlInternetCache, QStringLiteral("home/.cache"));
    folder(platform::CsidlCommonAppData, QStringLiteral("drive/ProgramData"));
    folder(platform::CsidlSystem, QStringLiteral("usr/lib"));
    folder(platform::CsidlProgramFiles, QStringLiteral("drive/Program Files"));
    folder(platform::CsidlProgramFilesX86, QStringLiteral("drive/Program Files (x86)"));
    m_host.setLocalIPAddress(QStringLiteral("192.0.2.10"));
    // Registered under the address set just above; the normal-start test expects this MAC address
    // as the stored CheckGUID.
    m_host.setMacAddress(QStringLiteral("192.0.2.10"), QStringLiteral("02-00-00-AA-BB-CC"));
    m_trace = std::make_unique<TraceLog>(base + QStringLiteral("drive/"));
}

InstallFixture::~InstallFixture()
{
    // Startup goes first because it was given the link state. The store is closed before m_root,
    // declared first and so destroyed last, removes the folder.
    m_startup.reset();
    m_link.closeStore();
}

void InstallFixture::install(const QString& edition, bool keepSettings)
{
    m_edition = edition;
    const QString base = root();
    // The trailing slash matters: the path helpers append bare file names to this folder.
    m_programFolder = edition == u"9" ? base + QStringLiteral("drive/Veltrana/")
                                      : base + QStringLiteral("drive/Program Files/Veltrana/");
    const QString stagedProgram = base + QStringLiteral("build/veltrana");
    QDir().mkpath(base + QStringLiteral("build"));
    QFile program(stagedProgram);
    // A failed ASSERT leaves install() but not the calling test, which carries on with an
    // incomplete installation.
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\nexit 0\n");
    program.close();
    program.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    InstallRequest request;
    request.edition = editionFromCode(edition).value();
    request.programFolder = m_programFolder;
    request.programs = {stagedProgram};
    request.dataKey = kTestKey;
    request.interfaceTemplates = QStringLiteral(VLT_DEPLOY_DIR "/Interface.txt");
    request.patternList = QStringLiteral(VLT_DEPLOY_DIR "/PatternList.txt");
    request.serverHost = QStringLiteral("127.0.0.1");
    request.serverObject = QStringLiteral("vlt");
    request.serverPort = QStringLiteral("8443");
    request.companyId = QStringLiteral("C001");
    request.resetSettings = !keepSettings;
    if (edition == u"8") {
        request.autoLoginId = QStringLiteral("user01");
        request.autoLoginPassword = QStringLiteral("pw-not-real");
    }
    const Status done = provisionInstall(request, m_folders);
    ASSERT_TRUE(done) << done.error().message.toStdString();
}

StartupEnd InstallFixture::start(const QStringList& arguments)
{
    m_startup.reset();
    // Assigning a new bus directly would construct it while the old one still held its mutex in
    // the shared state, so the old one is dropped beforehand.
    m_bus.reset();
    m_link.closeStore();
    m_bus = std::make_unique<platform::FakeInstanceBus>(m_busState);
    m_startup = std::make_unique<Startup>(
        StartupServices{arguments, programFile(), m_folders, *m_bus, m_host, m_prompt, *m_trace, m_link});
    return m_startup->run();
}

QString InstallFixture::mainSettingsPath() const
{
    if (m_edition == u"9") {
        return m_folders.folder(platform::CsidlCommonAppData) + QStringLiteral("/veltrana/Single/vltSetinfo.ini");
    }
    return m_programFolder + QStringLiteral("vltSetinfo.ini");
}

void InstallFixture::editSettings(const QString& path, const std::function<void(SettingsDocument&)>& edit)
{
    SettingsDocument document = readSettings(path);
    edit(document);
    const DataKey key(kTestKey);
    ScriptedPrompt silent;
    SettingsWriter writer(key, silent);
    // Uses create() because write() refuses a file that does not exist.
    ASSERT_TRUE(writer.create(path, document.toText()));
}

void InstallFixture::writeEncrypted(const QString& path, const QString& text)
{
    const DataKey key(kTestKey);
    const Result<QByteArray> encrypted = EncryptSettingsText(text, key);
    ASSERT_TRUE(encrypted);
    // Written around SettingsWriter, so the ".back" file stays as it was. Tests use this to pair a
    // bad main file with a good backup.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(*encrypted);
}

SettingsDocument InstallFixture::readSettings(const QString& path)
{
    const DataKey key(kTestKey);
    const Result<QString> text = ReadSettingsFile(path, key);
    EXPECT_TRUE(text) << path.toStdString();
    std::optional<SettingsDocument> document = SettingsDocument::parse(text.value_or(QString()));
    EXPECT_TRUE(document.has_value()) << path.toStdString();
    // An unreadable file fails the test but does not stop it; the caller gets an empty document.
    return document.value_or(SettingsDocument());
}

QStringList InstallFixture::initMarks() const
{
    QFile file(m_trace->traceFilePath(0));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList marks;
    const QString prefix = QStringLiteral("Init:  - ");
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        const qsizetype at = text.indexOf(prefix);
        // The mark is whatever follows the prefix, wherever the prefix stands in the line: a line
        // ending in "Init:  - 4-1" gives "4-1".
        if (at >= 0) {
            marks.append(text.mid(at + prefix.size()));
        }
    }
    return marks;
}

}  // namespace vlt::client::test
