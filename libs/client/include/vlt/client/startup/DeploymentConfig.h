#pragma once

#include <QString>

#include "vlt/client/foundation/ClientError.h"
#include "vlt/client/startup/DataKey.h"

namespace vlt::client {

// The deployment settings the installer writes beside the program ("vltLink.conf"): plain
// "Name=Value" lines, "#" starts a comment. Readable by the owner only.
class DeploymentConfig
{
public:
    [[nodiscard]] static Result<DeploymentConfig> load(const QString& path);
    // Writes a deployment file with mode 0600.
    [[nodiscard]] static Status write(const QString& path, const QByteArray& dataKey);

    // The key that protects the settings files.
    [[nodiscard]] const DataKey& dataKey() const { return m_dataKey; }

private:
    DataKey m_dataKey;
};

}  // namespace vlt::client
