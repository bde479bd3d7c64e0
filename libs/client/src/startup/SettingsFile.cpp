#include "vlt/client/startup/SettingsFile.h"

#include <cstring>

#include <QFile>
#include <QFileInfo>

#include "vlt/client/startup/SettingsDocument.h"
#include "vlt/client/startup/StartupMessages.h"
#include "vlt/core/AnsiCodec.h"
#include "vlt/link/VltLink.h"

namespace vlt::client {

Result<QString> ReadSettingsFile(const QString& path, const DataKey& key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return fail(ClientErrc::Unreadable, file.errorString());
    }
    QByteArray encrypted = file.readAll();
    file.close();
    const auto size = static_cast<int>(encrypted.size());
    if (size == 0 || encrypted.size() != size) {
        return fail(ClientErrc::Undecryptable, QStringLiteral("empty or oversized file"));
    }
    QByteArray plain(size + 1, '\0');
    if (VLT_DecryptData(encrypted.constData(), plain.data(), key.constData(), 1, size) == 0) {
        return fail(ClientErrc::Undecryptable, QStringLiteral("decryption failed"));
    }
    QString text = ansi::toUnicode(plain.constData(), plain.size());
    explicit_bzero(plain.data(), static_cast<size_t>(plain.size()));
    return text;
}

Result<QByteArray> EncryptSettingsText(const QString& text, const DataKey& key)
{
    const QByteArray plain = ansi::fromUnicode(text);
    const auto n = static_cast<int>(plain.size());
    QByteArray out(2 * (n + 16) + 1, '\0');
    if (VLT_EncryptData(plain.constData(), out.data(), key.constData(), 1, n) == 0) {
        return fail(ClientErrc::EncryptionFailed, QStringLiteral("encryption failed"));
    }
    out.truncate(static_cast<qsizetype>(strnlen(out.constData(), static_cast<size_t>(out.size()))));
    return out;
}

SettingsWriter::SettingsWriter(const DataKey& key, UserPrompt& prompt)
    : m_key(key)
    , m_prompt(prompt)
{}

bool SettingsWriter::write(const QString& path, const QString& text)
{
    const Result<QByteArray> encrypted = EncryptSettingsText(text, m_key);
    if (!encrypted) {
        return false;
    }
    if (!QFileInfo::exists(path)) {
        // Why: the program may run from a removable drive that was taken out; a settings file is
        // never created behind the user's back.
        m_prompt.warning(msg::TitlePortable, msg::SettingsDriveRemoved);
        return false;
    }
    return replace(path, *encrypted);
}

bool SettingsWriter::create(const QString& path, const QString& text)
{
    const Result<QByteArray> encrypted = EncryptSettingsText(text, m_key);
    return encrypted && replace(path, *encrypted);
}

bool SettingsWriter::replace(const QString& path, const QByteArray& encrypted)
{
    if (!writeFileAtomically(path, encrypted, m_observer)) {
        return false;
    }
    // The backup only follows a file that is already safely replaced. A backup that cannot be
    // refreshed is not a failed save: the next start refreshes it from the valid file.
    (void)writeFileAtomically(path + QStringLiteral(".back"), encrypted, m_observer);
    return true;
}

bool SaveAllSettings(SettingsWriter& writer, UserPrompt& prompt, const SaveAllRequest& request)
{
    bool allSaved = true;
    if (request.main && !writer.write(request.mainPath, request.main->toText())) {
        prompt.warning(request.caption, msg::numbered(msg::SaveFailed, request.mainFailureNumber));
        allSaved = false;
    }
    const auto saveServerSide = [&](const QString& path, const SettingsDocument* document) {
        if (document && !writer.write(path, document->toText())) {
            prompt.warning(request.caption, msg::numbered(msg::ServerSaveFailed, request.serverFailureNumber));
            allSaved = false;
        }
    };
    saveServerSide(request.serverPath, request.server);
    saveServerSide(request.commPath, request.comm);
    return allSaved;
}

}  // namespace vlt::client
