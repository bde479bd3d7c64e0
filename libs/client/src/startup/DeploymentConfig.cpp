/*
 * Reads the data key from a text file of name=value lines and writes such a file. Blank lines,
 * lines starting with "#" and other names are skipped, and a file that yields no key is an error.
 */
#include "vlt/client/startup/DeploymentConfig.h"

#include <QFile>

#include "vlt/core/AtomicFile.h"

namespace vlt::client {

using namespace Qt::StringLiterals;

namespace {

const QByteArray kDataKeyName = "DataKey"_ba;

}  // namespace

Result<DeploymentConfig> DeploymentConfig::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return fail(ClientErrc::Unreadable, path + QStringLiteral(": ") + file.errorString());
    }
    DeploymentConfig config;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        // equals > 0 also rules out a missing "=" (-1) and an empty name.
        if (equals > 0 && line.left(equals).trimmed() == kDataKeyName) {
            // Only the first "=" splits the line, so "DataKey=ab=" gives "ab="; a later DataKey
            // line replaces an earlier one.
            config.m_dataKey = DataKey(line.mid(equals + 1).trimmed());
        }
    }
    if (config.m_dataKey.isEmpty()) {
        return fail(ClientErrc::NoDataKey, path + QStringLiteral(": no DataKey"));
    }
    return config;
}

Status DeploymentConfig::write(const QString& path, const QByteArray& dataKey)
{
    const QByteArray text =
        "# Deployment settings of this installation. Keep this file private.\n" + kDataKeyName + '=' + dataKey + '\n';
    if (!writeFileAtomically(path, text)) {
        return fail(ClientErrc::Unwritable, QStringLiteral("cannot write ") + path);
    }
    return {};
}

}  // namespace vlt::client
