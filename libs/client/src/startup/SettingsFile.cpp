#include "vlt/client/startup/SettingsFile.h"

#include <cstring>
#include <limits>

#include <QFile>
#include <QFileInfo>

#include "vlt/client/startup/SettingsDocument.h"
#include "vlt/client/startup/StartupMessages.h"
#include "vlt/core/AnsiCodec.h"
#include "vlt/link/DataCipher.h"

namespace vlt::client {
namespace {

link::Result<link::DataCipher> cipherOf(const DataKey& key)
{
    // Why: the key is a C string to the cipher, as it has always been: it ends at its first NUL.
    return link::DataCipher::fromKeyText(QByteArrayView(key.constData()));
}

}  // namespace

Result<QString> ReadSettingsFile(const QString& path, const DataKey& key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return fail(ClientErrc::Unreadable, file.errorString());
    }
    const QByteArray encrypted = file.readAll();
    file.close();
    if (encrypted.isEmpty() || encrypted.size() > std::numeric_limits<int>::max()) {
        return fail(ClientErrc::Undecryptable, QStringLiteral("empty or oversized file"));
    }
    auto plain = cipherOf(key).and_then([&](const link::DataCipher& c) { return c.decrypt(encrypted); });
    if (!plain) {
        return fail(ClientErrc::Undecryptable, QStringLiteral("decryption failed"));
    }
    // The text ends at its first NUL.
    QString text = ansi::toUnicode(plain->constData(), plain->size());
    explicit_bzero(plain->data(), static_cast<size_t>(plain->size()));
    return text;
}

Result<QByteArray> EncryptSettingsText(const QString& text, const DataKey& key)
{
    QByteArray plain = ansi::fromUnicode(text);
    auto sealed = cipherOf(key).and_then([&](const link::DataCipher& c) { return c.encrypt(plain); });
    explicit_bzero(plain.data(), static_cast<size_t>(plain.size()));
    if (!sealed) {
        return fail(ClientErrc::EncryptionFailed, QStringLiteral("encryption failed"));
    }
    return std::move(*sealed);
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
