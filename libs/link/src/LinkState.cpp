#include "vlt/link/LinkState.h"

#include <algorithm>

#include <openssl/crypto.h>

#include "LinkMessages.h"

namespace vlt::link {
namespace {

bool isControl(QChar c)
{
    return c.category() == QChar::Other_Control;
}

}  // namespace

Status validateServerInfo(const ServerInfo& info)
{
    const bool hostValid = !info.host.isEmpty() && std::none_of(info.host.cbegin(), info.host.cend(), [](QChar c) {
        return c.isSpace() || isControl(c);
    });
    if (!hostValid) {
        return fail(LinkErrc::InvalidArgument, msg::serverHost());
    }
    if (info.serverObject.isEmpty() || std::any_of(info.serverObject.cbegin(), info.serverObject.cend(), isControl)) {
        return fail(LinkErrc::InvalidArgument, msg::serverObject());
    }
    if (info.port < 1 || info.port > 65535) {
        return fail(LinkErrc::InvalidArgument, msg::serverPort(info.port));
    }
    return {};
}

Status LinkState::setServerInfo(const ServerInfo& info)
{
    if (Status valid = validateServerInfo(info); !valid) {
        return valid;
    }
    const std::lock_guard lock(m_mutex);
    m_serverInfo = info;
    return {};
}

std::optional<ServerInfo> LinkState::serverInfo() const
{
    const std::lock_guard lock(m_mutex);
    return m_serverInfo;
}

void LinkState::setLastMessage(const QString& message)
{
    const std::lock_guard lock(m_mutex);
    m_lastMessage = message;
}

QString LinkState::lastMessage() const
{
    const std::lock_guard lock(m_mutex);
    return m_lastMessage;
}

namespace {

void wipe(QByteArray& secret)
{
    if (!secret.isEmpty()) {
        OPENSSL_cleanse(secret.data(), static_cast<size_t>(secret.size()));
    }
    secret.clear();
}

}  // namespace

LinkState::~LinkState()
{
    wipe(m_dataKey);
}

void LinkState::setDataKey(QByteArrayView keyText)
{
    const std::lock_guard lock(m_mutex);
    wipe(m_dataKey);
    // Why: a deep copy of its own, so that wiping it never touches a buffer shared elsewhere.
    m_dataKey = QByteArray(keyText.data(), keyText.size());
}

QByteArray LinkState::dataKey() const
{
    const std::lock_guard lock(m_mutex);
    return m_dataKey;
}

Status LinkState::openStore(const QString& path)
{
    // Why: the old connection goes first so that reopening the same file never holds two.
    closeStore();
    Result<std::unique_ptr<IndexStore>> opened = IndexStore::open(path);
    if (!opened) {
        return tl::unexpected(opened.error());
    }
    const std::lock_guard lock(m_mutex);
    m_store = std::move(*opened);
    return {};
}

void LinkState::closeStore()
{
    std::shared_ptr<IndexStore> closing;
    {
        const std::lock_guard lock(m_mutex);
        closing.swap(m_store);
    }
    // The connection closes here, or when the last call still using it returns.
}

std::shared_ptr<IndexStore> LinkState::store() const
{
    const std::lock_guard lock(m_mutex);
    return m_store;
}

Status LinkState::writeLastResultList(const QString& path) const
{
    std::optional<ResultListData> list;
    if (const std::shared_ptr<IndexStore> open = store()) {
        Result<std::optional<ResultListData>> latest = open->latestResultList();
        if (!latest) {
            return tl::unexpected(latest.error());
        }
        list = std::move(*latest);
    }
    return writeResultList(path, list);
}

LinkState& processLinkState()
{
    static LinkState state;
    return state;
}

}  // namespace vlt::link
