// Lays out a Veltrana installation for one edition.

#include <cstdio>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include "vlt/client/startup/DeploymentConfig.h"
#include "vlt/client/startup/Provisioning.h"
#include "vlt/core/Edition.h"
#include "vlt/platform/SpecialFolders.h"

// Turns command-line options into one install request and hands it to provisionInstall, which does
// the actual work. Arguments are checked before that call, so a rejected command line changes
// nothing on disk. Exit code 2 means wrong or incomplete arguments, 1 a failed installation with
// its message on stderr, and 0 success with the absolute program folder on stdout.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Lays out a Veltrana installation."));
    parser.addHelpOption();
    // The default "9" goes through the same conversion as a typed value, so a run without
    // --edition is a stand-alone one.
    const QCommandLineOption edition(QStringLiteral("edition"),
                                     QStringLiteral("9 stand-alone (default), 1 or 2 server-linked, 8 forced login."),
                                     QStringLiteral("code"),
                                     QStringLiteral("9"));
    const QCommandLineOption programFolder(
        QStringLiteral("program-folder"), QStringLiteral("Folder of the installed programs."), QStringLiteral("dir"));
    const QCommandLineOption programs(
        QStringLiteral("program"), QStringLiteral("A program to install (repeatable)."), QStringLiteral("file"));
    const QCommandLineOption data(QStringLiteral("data"),
                                  QStringLiteral("Folder with veltrana.conf, Interface.txt and PatternList.txt."),
                                  QStringLiteral("dir"));
    const QCommandLineOption host(
        QStringLiteral("server-host"), QStringLiteral("Server host."), QStringLiteral("host"));
    const QCommandLineOption object(QStringLiteral("server-object"),
                                    QStringLiteral("Server object (path on the server)."),
                                    QStringLiteral("object"));
    const QCommandLineOption port(
        QStringLiteral("server-port"), QStringLiteral("Server port."), QStringLiteral("port"));
    const QCommandLineOption serverCa(
        QStringLiteral("server-ca"),
        QStringLiteral("The deployment CA certificate of the server (vlt-server-ca.pem)."),
        QStringLiteral("file"));
    const QCommandLineOption company(QStringLiteral("company"), QStringLiteral("Company id."), QStringLiteral("id"));
    const QCommandLineOption loginId(
        QStringLiteral("auto-login-id"), QStringLiteral("User id for automatic login."), QStringLiteral("id"));
    const QCommandLineOption reset(QStringLiteral("reset-settings"),
                                   QStringLiteral("Write the settings files anew even where they exist."));
    // Options that are not given read as empty strings later on, except the edition with its
    // default; isSet() is used where absence itself matters.
    parser.addOptions({edition, programFolder, programs, data, host, object, port, serverCa, company, loginId, reset});
    parser.process(app);

    // Repeated --program options are gathered by values() below; at least one must be present, as
    // must the data folder from which the configuration and templates are taken.
    if (!parser.isSet(data) || !parser.isSet(programs)) {
        (void)std::fputs("vlt-provision: --data and at least one --program are required\n", stderr);
        return 2;
    }
    vlt::client::InstallRequest request;
    // An unknown code, such as 3, gives no edition and ends the run instead of falling back to the
    // default.
    const std::optional<vlt::Edition> chosen = vlt::editionFromCode(parser.value(edition));
    if (!chosen) {
        (void)std::fputs("vlt-provision: --edition takes 1, 2, 8 or 9\n", stderr);
        return 2;
    }
    request.edition = *chosen;
    const QString drive = vlt::platform::driveRoot();
    // An explicit folder wins. Otherwise the edition decides: with a drive root of "/x/", code 9
    // gives "/x/Veltrana" and code 1 gives "/x/Program Files/Veltrana". The edition must therefore
    // be set before this line.
    request.programFolder = parser.isSet(programFolder) ? parser.value(programFolder)
                            : request.edition == vlt::Edition::StandAlone
                                ? drive + QStringLiteral("Veltrana")
                                : drive + QStringLiteral("Program Files/Veltrana");
    request.programs = parser.values(programs);
    const QDir dataDir(parser.value(data));
    // A configuration that does not load is not an error at this point: the request then goes on
    // with an empty data key, and the outcome is left to provisionInstall.
    const auto defaults = vlt::client::DeploymentConfig::load(dataDir.filePath(QStringLiteral("veltrana.conf")));
    if (defaults) {
        // Copies the key text into the request, up to its first null byte.
        request.dataKey = QByteArray(defaults->dataKey().constData());
    }
    request.interfaceTemplates = dataDir.filePath(QStringLiteral("Interface.txt"));
    request.patternList = dataDir.filePath(QStringLiteral("PatternList.txt"));
    request.serverHost = parser.value(host);
    request.serverObject = parser.value(object);
    request.serverPort = parser.value(port);
    request.serverCa = parser.value(serverCa);
    request.companyId = parser.value(company);
    request.autoLoginId = parser.value(loginId);
    request.resetSettings = parser.isSet(reset);
    // The password for automatic login never appears on a command line (other users can read it).
    request.autoLoginPassword = qEnvironmentVariable("VLT_AUTO_LOGIN_PW");
    // Host, object and port are needed together; one missing value is enough to refuse. A
    // stand-alone request passes with all of them empty.
    if (request.edition != vlt::Edition::StandAlone
        && (request.serverHost.isEmpty() || request.serverObject.isEmpty() || request.serverPort.isEmpty())) {
        (void)std::fputs(
            "vlt-provision: a server-linked edition needs --server-host, --server-object and --server-port\n", stderr);
        return 2;
    }

    vlt::platform::XdgSpecialFolders folders;
    // The status converts to false on failure, and only then is error() read.
    const vlt::client::Status done = vlt::client::provisionInstall(request, folders);
    if (!done) {
        (void)std::fprintf(stderr, "vlt-provision: %s\n", qPrintable(done.error().message));
        return 1;
    }
    // Printed as an absolute path, so a calling script can use it even when --program-folder was
    // relative.
    std::printf("%s\n", qPrintable(QDir(request.programFolder).absolutePath()));
    return 0;
}
