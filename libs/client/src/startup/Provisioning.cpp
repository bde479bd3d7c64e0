/*
 * Installs a client into a program folder. The request is checked before the disk is touched; then
 * come the program files, the deployment file holding the data key, the text files, the settings
 * and last the manifest. Settings are built as SettingsDocument objects in memory and reach the
 * disk encrypted through a SettingsWriter. Each step hands back a Status and the first failure
 * ends the run, leaving what earlier steps wrote. The paths and keys used here must match those
 * Startup looks for.
 */
#include "vlt/client/startup/Provisioning.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "vlt/client/foundation/UserPrompt.h"
#include "vlt/client/startup/DeploymentConfig.h"
#include "vlt/client/startup/IntegrityManifest.h"
#include "vlt/client/startup/SettingsDocument.h"
#include "vlt/client/startup/SettingsFile.h"
#include "vlt/client/startup/SettingsKeys.h"
#include "vlt/core/AnsiCodec.h"
#include "vlt/core/AtomicFile.h"

namespace vlt::client {
namespace {

// QFile::copy refuses to overwrite, so an older copy is removed first. The result of the removal
// is ignored: a missing target is normal, and one that cannot be removed makes the copy fail.
Status copyProgram(const QString& source, const QString& folder)
{
    const QString target = QDir(folder).filePath(QFileInfo(source).fileName());
    QFile::remove(target);
    if (!QFile::copy(source, target)) {
        return fail(ClientErrc::Unwritable, QStringLiteral("cannot copy ") + source);
    }
    QFile::setPermissions(target, QFileInfo(source).permissions());
    return {};
}

// With toCodePage false the bytes pass through untouched. With true the source is taken as UTF-8
// and stored in the ANSI code page with Windows line ends.
Status copyText(const QString& source, const QString& target, bool toCodePage)
{
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) {
        return fail(ClientErrc::Unreadable, QStringLiteral("cannot read ") + source);
    }
    QByteArray bytes = file.readAll();
    if (toCodePage) {
        QString text = QString::fromUtf8(bytes);
        // Folding CRLF to LF first keeps existing pairs from becoming CR CR LF: "a\r\nb\nc" turns
        // into "a\nb\nc" and then "a\r\nb\r\nc".
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', QStringLiteral("\r\n"));
        bytes = ansi::fromUnicode(text);
    }
    if (!writeFileAtomically(target, bytes)) {
        return fail(ClientErrc::Unwritable, QStringLiteral("cannot write ") + target);
    }
    return {};
}

SettingsDocument mainDocument(const InstallRequest& request)
{
    SettingsDocument main;
    main.setValue(keys::ServerVersion, editionCode(request.edition));
    main.setValue(keys::DefaultAction, QStringLiteral("0"));
    main.setValue(keys::EnDeKind, request.edition == Edition::StandAlone ? QStringLiteral("1") : QStringLiteral("0"));
    main.setValue(keys::Pattern, QStringLiteral("1-1011;1-1013;4-4011;6-6011;"));
    main.setValue(keys::CheckDiskRatio, QStringLiteral("10"));
    main.setValue(keys::ThreadPriority, QStringLiteral("3"));
    main.setValue(keys::CompanyID, request.companyId);
    main.setValue(keys::SiteMapInfo, QStringLiteral("KORVANTA"));
    if (request.edition != Edition::StandAlone) {
        main.setValue(keys::ServerHost1, request.serverHost);
        main.setValue(keys::ServerHost2, request.serverObject);
        main.setValue(keys::ServerPort, request.serverPort);
    }
    // Without an id no auto-login key is written at all, and start-up reads a missing AutoLogin as
    // off.
    if (!request.autoLoginId.isEmpty()) {
        main.setValue(keys::AutoLogin, QStringLiteral("1"));
        main.setValue(keys::AutoLoginID, request.autoLoginId);
        main.setValue(keys::AutoLoginPW, request.autoLoginPassword);
    }
    return main;
}

// Stand-alone gets the main file only; other editions also get the server and comm files in the
// same folder.
Status writeSettings(const InstallRequest& request, const QString& mainPath)
{
    ScriptedPrompt silent;
    const DataKey key(request.dataKey);
    SettingsWriter writer(key, silent);
    const SettingsDocument main = mainDocument(request);
    // An existing file counts as success and is kept unless resetSettings is set, so installing
    // again preserves the user's settings. SettingsWriter::write would not do here, since it
    // refuses a path that does not exist yet.
    const auto create = [&](const QString& path, const SettingsDocument& document) {
        return (!request.resetSettings && QFileInfo::exists(path)) || writer.create(path, document.toText());
    };
    if (!create(mainPath, main)) {
        return fail(ClientErrc::Unwritable, QStringLiteral("cannot write ") + mainPath);
    }
    if (request.edition == Edition::StandAlone) {
        return {};
    }
    SettingsDocument server;
    server.setValue(keys::CompanyID, request.companyId);
    server.setValue(keys::SiteMapInfo, QStringLiteral("KORVANTA"));
    SettingsDocument comm;
    for (const QString& name : {keys::ServerVersion,
                                keys::ServerHost1,
                                keys::ServerHost2,
                                keys::ServerPort,
                                keys::DefaultAction,
                                keys::EnDeKind}) {
        comm.setValue(name, main.value(name));
    }
    const QString folder = QFileInfo(mainPath).absolutePath() + u'/';
    if (!create(folder + files::ServerSettings, server) || !create(folder + files::CommSettings, comm)) {
        return fail(ClientErrc::Unwritable, QStringLiteral("cannot write the server settings"));
    }
    return {};
}

}  // namespace

Status provisionInstall(const InstallRequest& request, const platform::SpecialFolders& folders)
{
    // The round trip through the code catches an enum value that start-up could not read back from
    // ServerVersion.
    if (!editionFromCode(editionCode(request.edition))) {
        return fail(ClientErrc::UnknownEdition,
                    QStringLiteral("unknown edition ") + QString::number(static_cast<int>(request.edition)));
    }
    if (request.dataKey.isEmpty()) {
        return fail(ClientErrc::NoDataKey, QStringLiteral("no data key"));
    }
    // File names are appended straight to this string from here on, so the trailing slash has to
    // be there.
    const QString programFolder = QDir(request.programFolder).absolutePath() + u'/';
    if (!QDir().mkpath(programFolder + QStringLiteral("Log"))) {
        return fail(ClientErrc::Unwritable, QStringLiteral("cannot create ") + programFolder);
    }
    for (const QString& program : request.programs) {
        if (Status copied = copyProgram(program, programFolder); !copied) {
            return copied;
        }
    }
    // and_then runs each copy only while the status is still good, so the first error is the one
    // returned below.
    Status status = DeploymentConfig::write(programFolder + files::LinkDeployment, request.dataKey);
    status = status.and_then(
        [&] { return copyText(request.interfaceTemplates, programFolder + files::InterfaceTemplates, false); });
    status = status.and_then([&] { return copyText(request.patternList, programFolder + files::PatternList, true); });
    if (!request.serverCa.isEmpty()) {
        status = status.and_then(
            [&] { return copyText(request.serverCa, programFolder + files::ServerTrustAnchor, false); });
    }
    if (!status) {
        return status;
    }
    // The common data folder exists on every system the client was made for; its stand-in under
    // the drive root is made here.
    if (!QDir().mkpath(folders.folder(platform::CsidlCommonAppData))) {
        return fail(ClientErrc::Unwritable, QStringLiteral("cannot create the common data folder"));
    }
    QString mainPath = programFolder + files::MainSettings;
    if (request.edition == Edition::StandAlone) {
        // Start-up builds this path from its own executable's base name, so the first program in
        // the list must be the client itself. For "client.exe" the folder is "client" under the
        // common data folder.
        const QString exeBase = request.programs.isEmpty() ? QStringLiteral("veltrana")
                                                           : QFileInfo(request.programs.first()).completeBaseName();
        const QString single =
            folders.folder(platform::CsidlCommonAppData) + u'/' + exeBase + u'/' + files::SingleFolder;
        if (!QDir().mkpath(single + QStringLiteral("Log"))) {
            return fail(ClientErrc::Unwritable, QStringLiteral("cannot create ") + single);
        }
        mainPath = single + files::MainSettings;
    }
    if (Status written = writeSettings(request, mainPath); !written) {
        return written;
    }
    // The module list is taken from the program folder, so this has to follow the copying of the
    // programs.
    return IntegrityManifest::write(programFolder, IntegrityManifest::installedModules(programFolder));
}

}  // namespace vlt::client
