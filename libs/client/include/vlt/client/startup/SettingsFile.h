#pragma once

#include <QString>

#include "vlt/client/foundation/ClientError.h"
#include "vlt/client/foundation/UserPrompt.h"
#include "vlt/client/startup/DataKey.h"
#include "vlt/core/AtomicFile.h"

namespace vlt::client {

class SettingsDocument;

// Reads a settings file and decrypts it to its text. Fails with Unreadable when the file cannot be
// read and Undecryptable when it does not decrypt; does not check that the text is a settings
// document.
[[nodiscard]] Result<QString> ReadSettingsFile(const QString& path, const DataKey& key);

// Encrypts `text` into the form stored in a settings file (without writing it).
[[nodiscard]] Result<QByteArray> EncryptSettingsText(const QString& text, const DataKey& key);

// Saves settings files. Every save of a settings document goes through it.
class SettingsWriter
{
public:
    SettingsWriter(const DataKey& key, UserPrompt& prompt);

    // Test seam: observes each step of the replacement of the file and of its backup.
    void setObserver(AtomicWriteObserver observer) { m_observer = std::move(observer); }

    // Encrypts and saves `text` to `path`, then refreshes `path` + ".back". Never creates a file
    // that has disappeared: then it shows the removable-drive message and returns false. The old
    // file stays whole until the new one has replaced it.
    bool write(const QString& path, const QString& text);
    // Creates or replaces `path` (and its backup) with `text`. Used where a settings file is
    // deliberately (re)built; a crash leaves the old file or the new one, never an empty one.
    bool create(const QString& path, const QString& text);

private:
    bool replace(const QString& path, const QByteArray& encrypted);

    const DataKey& m_key;
    UserPrompt& m_prompt;
    AtomicWriteObserver m_observer;
};

// Which documents a SaveAllSettings call saves and the numbers its messages carry.
struct SaveAllRequest
{
    QString mainPath;
    const SettingsDocument* main = nullptr;
    QString serverPath;
    const SettingsDocument* server = nullptr;  // null: not saved
    QString commPath;
    const SettingsDocument* comm = nullptr;  // null: not saved
    int mainFailureNumber = 0;
    int serverFailureNumber = 0;
    QString caption;
};

// Saves the main, then the server and the comm document; a failure shows its numbered message and
// the remaining documents are still saved. True when every requested save succeeded.
bool SaveAllSettings(SettingsWriter& writer, UserPrompt& prompt, const SaveAllRequest& request);

}  // namespace vlt::client
