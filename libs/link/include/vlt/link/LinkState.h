#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include "vlt/link/FileCipher.h"
#include "vlt/link/IndexStore.h"
#include "vlt/link/LinkError.h"
#include "vlt/link/ResultList.h"

namespace vlt::link {

// Address of the management server.
struct ServerInfo
{
    QString host;          // host name or address, no blanks
    QString serverObject;  // the service path on the server
    int port = 0;          // 1..65535
};

// What the index holds of one file and pattern key, compared with the file as it is now.
struct IndexLookup
{
    IndexVerdict verdict = IndexVerdict::NotIndexed;
    std::optional<IndexRecord> record;  // none when the pair was never stored
};

// Checks a server address; the failure's message names the field that is wrong.
[[nodiscard]] Status validateServerInfo(const ServerInfo& info);

// The link library's state: the server address, the data key, the open index store and the reason
// of the last failure, with the operations that work on them. A program makes one and hands it to
// whatever needs it. Every member is safe to call from any thread.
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

    // Writes the result list document of the open store's latest scan to `path`, and beside it
    // the scan's chart file (`path` + ".chr": pattern hits of its detected files by category);
    // the empty list and chart when no store is open or no scan was recorded.
    [[nodiscard]] Status writeLastResultList(const QString& path) const;

    // The following work on the open store and fail with LinkErrc::StoreNotOpen when there is none.

    // Compares the file's `date` (or kAnyFileDate) and `size` with the index record of `filePath`
    // and `patternKey`.
    [[nodiscard]] Result<IndexLookup>
    searchIndex(const QString& filePath, const QString& patternKey, const QString& date, qint64 size) const;
    // searchIndex for each of `patternKeys`, in their order, from one query of the file's records.
    [[nodiscard]] Result<std::vector<IndexLookup>>
    searchFileIndex(const QString& filePath, const QStringList& patternKeys, const QString& date, qint64 size) const;
    // Stores `record` for `filePath` and `patternKey`, replacing any record of the pair.
    [[nodiscard]] Status putIndex(const QString& filePath, const QString& patternKey, const IndexRecord& record);
    // Stores every (pattern key, record) of `records` for `filePath` in one transaction.
    [[nodiscard]] Status putFileIndex(const QString& filePath,
                                      const std::vector<std::pair<QString, IndexRecord>>& records);
    // Records one processed file of a scan (see IndexStore::recordResult).
    [[nodiscard]] Status recordResult(const SearchRun& run, const ResultRow& row);
    // Applies `update` to every result row of its file; returns the number of rows changed.
    [[nodiscard]] Result<qint64> updateFileRows(const FileRowUpdate& update);

    // The detections kept in the pattern index file at `path`: the hits line (its second line,
    // tab-separated CP949) of its text decrypted with the data key.
    [[nodiscard]] Result<QByteArray> patternHits(const QString& path) const;

    // Encrypts the file `source` into `destination` (which may be the same file) with the data key
    // and `seed` (see FileCipher); fails with LinkErrc::NoDataKey before a data key was set.
    [[nodiscard]] Status encryptFile(const QString& source, const QString& destination, QByteArrayView seed) const;
    // The same, with `sync` as FileCipher::Sync: Cache for text that a later scan can make again.
    [[nodiscard]] Status
    encryptFile(const QString& source, const QString& destination, QByteArrayView seed, FileCipher::Sync sync) const;
    // Decrypts a file made by encryptFile with the same data key and seed.
    [[nodiscard]] Status decryptFile(const QString& source, const QString& destination, QByteArrayView seed) const;

private:
    // Pattern hits of the list's files by category, from their index records.
    [[nodiscard]] CategoryTotals categoryTotals(const ResultListData& list) const;
    // The open store; fails with LinkErrc::StoreNotOpen when there is none.
    [[nodiscard]] Result<std::shared_ptr<IndexStore>> openedStore() const;

    mutable std::mutex m_mutex;
    std::optional<ServerInfo> m_serverInfo;
    QString m_lastMessage;
    QByteArray m_dataKey;
    std::shared_ptr<IndexStore> m_store;
};

// The state behind the VLT_* functions, one per process. Code of this program gets its LinkState
// handed in instead.
[[nodiscard]] LinkState& processLinkState();

}  // namespace vlt::link
