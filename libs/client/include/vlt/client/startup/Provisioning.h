#pragma once

#include <QString>
#include <QStringList>

#include "vlt/client/foundation/ClientError.h"
#include "vlt/core/Edition.h"
#include "vlt/platform/SpecialFolders.h"

namespace vlt::client {

// What an installation is made of.
struct InstallRequest
{
    Edition edition = Edition::StandAlone;
    QString programFolder;       // created when missing
    QStringList programs;        // files copied into the program folder
    QByteArray dataKey;          // deployment setting protecting the settings files
    QString interfaceTemplates;  // source of "Interface.txt"
    QString patternList;         // UTF-8 source of "PatternList.ini" (server form)
    QString serverHost;
    QString serverObject;
    QString serverPort;
    QString serverCa;  // the deployment CA's certificate (PEM); copied as "vlt-server-ca.pem"
    QString companyId;
    QString autoLoginId;
    QString autoLoginPassword;
    // Settings files that exist are kept as the user left them; set to write them anew.
    bool resetSettings = false;
};

// Lays out an installation: the program folder with its programs, the deployment settings, the
// request templates and pattern list, the encrypted settings files with their backups and the
// integrity manifest. A stand-alone installation keeps its settings under the common data folder.
// Installing again over an installation replaces the programs and keeps existing settings files.
[[nodiscard]] Status provisionInstall(const InstallRequest& request, const platform::SpecialFolders& folders);

}  // namespace vlt::client
