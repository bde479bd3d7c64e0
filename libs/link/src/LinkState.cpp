/*
 * Holds the state that the link library's calls share: server details, last message, data key and
 * the open index store, all guarded by one mutex. The accessors copy a value out under the lock,
 * so no file, cipher or database work runs while it is held. Store calls go through openedStore(),
 * which hands them a shared reference or a StoreNotOpen error, and then forward to IndexStore.
 * openStore() must have succeeded before these calls can work, and setDataKey() must have supplied
 * a key before patternHits() can. File encryption and decryption fetch a copy of the key, pass it
 * to FileCipher and wipe it afterwards.
 */
#include "vlt/link/LinkState.h"

#include <algorithm>
#include <map>

#include <QFile>

#include <openssl/crypto.h>

#include "LinkMessages.h"
#include "vlt/link/DataCipher.h"
#include "vlt/link/FileCipher.h"

namespace vlt::link {
namespace {

// Matches Unicode category Cc, which is U+0000 to U+001F and U+007F to U+009F, so tabs and line
// breaks count as control characters.
bool isControl(QChar c)
{
    return c.category() == QChar::Other_Control;
}

}  // namespace

// Checks host, path and port in that order and reports the first one that fails, so info with
// several faults yields one message.
Status validateServerInfo(const ServerInfo& info)
{
    const bool hostValid = !info.host.isEmpty() && std::none_of(info.host.cbegin(), info.host.cend(), [](QChar c) {
        return c.isSpace() || isControl(c);
    });
    if (!hostValid) {
        return fail(LinkErrc::InvalidArgument, msg::serverHost());
    }
    // Spaces pass here, unlike in the host: a path may contain them, and just an empty path or a
    // control character is refused.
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
    // Checked before the lock is taken and before anything is stored, so refused info leaves the
    // earlier server details in place.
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

// Overwrites the bytes before the memory is given up. OPENSSL_cleanse is used because a compiler
// may drop a plain memset on memory that is not read again. The non-const data() detaches a shared
// array first, so other QByteArrays holding the same bytes keep their contents.
void wipe(QByteArray& secret)
{
    if (!secret.isEmpty()) {
        OPENSSL_cleanse(secret.data(), static_cast<size_t>(secret.size()));
    }
    secret.clear();
}

}  // namespace

// Takes no lock, so other threads must have finished with the object before it is destroyed.
LinkState::~LinkState()
{
    wipe(m_dataKey);
}

// Replaces the key under one lock, so a reader gets the old key or the new one, never a half-made
// state. Empty text leaves no key set, which patternHits() later reports as NoDataKey.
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

// A failed open leaves no store at all, because the old one has already been closed. The file is
// opened without the lock, which is taken just to publish the result.
Status LinkState::openStore(const QString& path)
{
    // Why: the old connection goes first so that reopening the same file never holds two.
    closeStore();
    Result<std::unique_ptr<IndexStore>> opened = IndexStore::open(path);
    if (!opened) {
        return tl::unexpected(opened.error());
    }
    const std::lock_guard lock(m_mutex);
    // The unique_ptr turns into a shared_ptr here, which lets calls in progress keep the store
    // alive past closeStore().
    m_store = std::move(*opened);
    return {};
}

void LinkState::closeStore()
{
    // Declared outside the locked block so that the reference is dropped after the mutex is
    // released. Closing a connection can take time, and other threads need not wait for it.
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

// Writes two files: the list at `path` and the category totals at `path` plus ".chr". With no open
// store, or no recorded list, both are still written, from empty data. A failed store query stops
// before either file is touched, and a failed list write skips the chart.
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
    if (Status written = writeResultList(path, list); !written) {
        return written;
    }
    return writeChartFile(path + QStringLiteral(".chr"), list ? categoryTotals(*list) : CategoryTotals{});
}

// Adds up indexed hits by the number before the first '-' of a pattern key. For the run pattern
// "1-2;1-3;;4-1" and a file with 3, 2 and 0 hits, the empty part is dropped, totals[1] grows by 5
// and category 4 is left alone. A key that does not start with a number counts under 0, as toInt()
// returns 0 on failure. Without a store the totals are empty.
CategoryTotals LinkState::categoryTotals(const ResultListData& list) const
{
    CategoryTotals totals;
    const std::shared_ptr<IndexStore> open = store();
    if (!open) {
        return totals;
    }
    const QStringList keys = list.run.pattern.split(u';', Qt::SkipEmptyParts);
    for (const ResultRow& row : list.rows) {
        if (row.fileState == u"5") {
            continue;
        }
        // Why: one query per file for all its patterns; a list holds every file of a scan.
        const Result<std::map<QString, IndexRecord>> records = open->findFileIndex(row.fileName);
        // A failed lookup leaves this file out of the totals instead of failing the whole chart.
        if (!records) {
            continue;
        }
        for (const QString& key : keys) {
            const auto record = records->find(key);
            if (record != records->end() && record->second.hitCount > 0) {
                totals[key.section(u'-', 0, 0).toInt()] += record->second.hitCount;
            }
        }
    }
    return totals;
}

// Turns a null store into a StoreNotOpen error, so callers that get a value can use the pointer
// unchecked. The returned reference keeps the store alive for the length of their call.
Result<std::shared_ptr<IndexStore>> LinkState::openedStore() const
{
    std::shared_ptr<IndexStore> open = store();
    if (!open) {
        return fail(LinkErrc::StoreNotOpen, msg::storeNotOpen());
    }
    return open;
}

Result<IndexLookup>
LinkState::searchIndex(const QString& filePath, const QString& patternKey, const QString& date, qint64 size) const
{
    const Result<std::shared_ptr<IndexStore>> open = openedStore();
    if (!open) {
        return tl::unexpected(open.error());
    }
    Result<std::optional<IndexRecord>> record = (*open)->findIndex(filePath, patternKey);
    if (!record) {
        return tl::unexpected(record.error());
    }
    // Worked out before the return statement moves the record away. A missing record is not an
    // error: compareWithIndex() receives the empty optional and gives the verdict.
    const IndexVerdict verdict = compareWithIndex(*record, date, size);
    return IndexLookup{verdict, std::move(*record)};
}

// Fetches all records of the file with one query, then returns one lookup per key in the order of
// `patternKeys`, repeating duplicates. A key without a record gets an empty one, so positions in
// the result still match the keys.
Result<std::vector<IndexLookup>> LinkState::searchFileIndex(const QString& filePath,
                                                            const QStringList& patternKeys,
                                                            const QString& date,
                                                            qint64 size) const
{
    const Result<std::shared_ptr<IndexStore>> open = openedStore();
    if (!open) {
        return tl::unexpected(open.error());
    }
    const Result<std::map<QString, IndexRecord>> records = (*open)->findFileIndex(filePath);
    if (!records) {
        return tl::unexpected(records.error());
    }
    std::vector<IndexLookup> lookups;
    lookups.reserve(static_cast<size_t>(patternKeys.size()));
    for (const QString& key : patternKeys) {
        std::optional<IndexRecord> record;
        if (const auto found = records->find(key); found != records->end()) {
            record = found->second;
        }
        const IndexVerdict verdict = compareWithIndex(record, date, size);
        lookups.push_back(IndexLookup{verdict, std::move(record)});
    }
    return lookups;
}

Status LinkState::putFileIndex(const QString& filePath, const std::vector<std::pair<QString, IndexRecord>>& records)
{
    // The lambda runs only when a store is open; otherwise the StoreNotOpen error passes straight
    // through. The temporary result holds the store reference until the call has returned.
    return openedStore().and_then(
        [&](const std::shared_ptr<IndexStore>& open) { return open->putFileIndex(filePath, records); });
}

Status LinkState::putIndex(const QString& filePath, const QString& patternKey, const IndexRecord& record)
{
    return openedStore().and_then(
        [&](const std::shared_ptr<IndexStore>& open) { return open->putIndex(filePath, patternKey, record); });
}

Status LinkState::recordResult(const SearchRun& run, const ResultRow& row)
{
    return openedStore().and_then(
        [&](const std::shared_ptr<IndexStore>& open) { return open->recordResult(run, row); });
}

Result<qint64> LinkState::updateFileRows(const FileRowUpdate& update)
{
    return openedStore().and_then(
        [&](const std::shared_ptr<IndexStore>& open) { return open->updateFileRows(update); });
}

namespace {

// Drops the NULs and line breaks at the end of `text`.
void chopLineEnds(QByteArray& text)
{
    // Why: the text may have been written with its terminating NUL or a final line break.
    while (!text.isEmpty() && (text.back() == '\0' || text.back() == '\n' || text.back() == '\r')) {
        text.chop(1);
    }
}

}  // namespace

// Decrypts the file and returns the second line of its text. For the plain text "a\r\nb,c\r\nd"
// the part after the first break is "b,c\r\nd", it is cut at the next break to "b,c\r", and the
// '\r' is dropped. A text without a line break gives an empty result, not an error.
Result<QByteArray> LinkState::patternHits(const QString& path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return fail(LinkErrc::FileRead, msg::fileRead(path, file.errorString()));
    }
    QByteArray text = file.readAll();
    chopLineEnds(text);
    QByteArray key = dataKey();
    if (key.isEmpty()) {
        return fail(LinkErrc::NoDataKey, msg::noDataKey());
    }
    const Result<DataCipher> cipher = DataCipher::fromKeyText(key);
    wipe(key);
    if (!cipher) {
        return tl::unexpected(cipher.error());
    }
    Result<QByteArray> plain = cipher->decrypt(text);
    if (!plain) {
        return tl::unexpected(plain.error());
    }
    // Whatever follows the first NUL is ignored, so a line break behind it cannot count as the end
    // of a line.
    const qsizetype end = plain->indexOf('\0');
    QByteArray content = end >= 0 ? plain->left(end) : *plain;
    wipe(*plain);
    const qsizetype firstBreak = content.indexOf('\n');
    QByteArray hits = firstBreak >= 0 ? content.mid(firstBreak + 1) : QByteArray();
    wipe(content);
    const qsizetype secondBreak = hits.indexOf('\n');
    if (secondBreak >= 0) {
        hits.truncate(secondBreak);
    }
    if (hits.endsWith('\r')) {
        hits.chop(1);
    }
    return hits;
}

Status LinkState::encryptFile(const QString& source, const QString& destination, QByteArrayView seed) const
{
    return encryptFile(source, destination, seed, FileCipher::Sync::Durable);
}

Status LinkState::encryptFile(const QString& source,
                              const QString& destination,
                              QByteArrayView seed,
                              FileCipher::Sync sync) const
{
    // An empty key is not caught here but goes to FileCipher as it is. The status is kept in a
    // variable so that the key copy is wiped on failure as well as on success.
    QByteArray key = dataKey();
    Status done = FileCipher::encryptFile(source, destination, key, seed, sync);
    wipe(key);
    return done;
}

Status LinkState::decryptFile(const QString& source, const QString& destination, QByteArrayView seed) const
{
    QByteArray key = dataKey();
    Status done = FileCipher::decryptFile(source, destination, key, seed);
    wipe(key);
    return done;
}

// One state for the whole process, built on the first call; C++ guarantees that concurrent first
// calls construct it once. Its destructor wipes the key at normal exit.
LinkState& processLinkState()
{
    static LinkState state;
    return state;
}

}  // namespace vlt::link
