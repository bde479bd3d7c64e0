#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "vlt/link/IndexStore.h"
#include "vlt/link/LinkError.h"

namespace vlt::link {

// Address of the management server.
struct ServerInfo
{
    QString host;          // host name or address, no blanks
    QString serverObject;  // the service path on the server
    int port = 0;          // 1..65535
};

// Checks a server address; the error's detail names the field that is wrong.
[[nodiscard]] Status validateServerInfo(const ServerInfo& info);

// The link library's state: the server address, the open index store and the reason of the last
// failure. Every member is safe to call from any thread.
class LinkState
{
public:
    LinkState() = default;
    // Wipes the data key.
    ~LinkState();
    LinkState(const LinkState&) = delete;
    LinkState& operator=(const LinkState&) = delete;
    LinkState(LinkState&&) = delete;
    LinkState& operator=(LinkState&&) = delete;

    // Records `info` when it is valid; a refused address leaves the previous one in place.
    [[nodiscard]] Status setServerInfo(const ServerInfo& info);
    // The recorded server address, if any.
    [[nodiscard]] std::optional<ServerInfo> serverInfo() const;

    // Remembers `message` as the reason of the last failure.
    void setLastMessage(const QString& message);
    // The reason of the last failure; empty when nothing failed yet.
    [[nodiscard]] QString lastMessage() const;

    // Sets the deployment's data key text (replacing and wiping any earlier one); empty clears it.
    void setDataKey(QByteArrayView keyText);
    // The data key text; empty when none was set.
    [[nodiscard]] QByteArray dataKey() const;

    // Opens the index store at `path` (see IndexStore::open) and makes it the open store,
    // replacing any store open before. On failure no store is open.
    [[nodiscard]] Status openStore(const QString& path);
    // Closes the open store; calls in flight finish on it first. Harmless when none is open.
    void closeStore();
    // The open store, or null.
    [[nodiscard]] std::shared_ptr<IndexStore> store() const;

    // Writes the result list document of the open store's latest scan to `path`; the empty list
    // when no store is open or no scan was recorded.
    [[nodiscard]] Status writeLastResultList(const QString& path) const;

private:
    mutable std::mutex m_mutex;
    std::optional<ServerInfo> m_serverInfo;
    QString m_lastMessage;
    QByteArray m_dataKey;
    std::shared_ptr<IndexStore> m_store;
};

// The state behind the VLT_* functions, one per process.
[[nodiscard]] LinkState& processLinkState();

}  // namespace vlt::link
