#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <QString>

#include "vlt/link/LinkError.h"
#include "vlt/link/ResultList.h"

struct sqlite3;

namespace vlt::link {

namespace sqlite {
class Statement;
}
class WalCheckpointer;

// File name of the index store inside its folder.
inline constexpr QLatin1StringView kIndexStoreFileName{"vltindex.sqlite"};

// What the index remembers of one file and pattern key.
struct IndexRecord
{
    QString fileDate;     // yyyyMMddhhmmss of the file when it was tested
    qint64 fileSize = 0;  // size of the file when it was tested
    qint64 hitCount = 0;  // detections of the pattern in the file
    QString resultPath;   // pattern index file holding the detections; empty when none
};

// How a file compares with its index record; the values are the index search's results.
enum class IndexVerdict : int
{
    Error = 0,
    Existing = 1,     // same date and size
    NotIndexed = 2,   // no record for the file and pattern key
    SizeDiffers = 3,  // checked before the date
    DateDiffers = 4,
};

// Date text that skips the date comparison (callers that only know the file's size pass it).
inline constexpr QLatin1StringView kAnyFileDate{"NA"};

// Compares a file's `date` and `size` with its index `record`.
[[nodiscard]] IndexVerdict compareWithIndex(const std::optional<IndexRecord>& record, const QString& date, qint64 size);

// A change to the result rows of one file, as the client makes it when a file is kept,
// restored or deleted. Unset fields stay as they are.
struct FileRowUpdate
{
    QString fileName;
    std::optional<QString> fileState;
    std::optional<QString> encryptFile;
    std::optional<QString> searchPath;
    std::optional<QString> resultCode;
};

// What a look at an index store file found, without changing the file.
struct StoreCheck
{
    enum class Verdict
    {
        Missing,       // no file: it will be created
        Current,       // a store of this program's schema version with every table
        NeedsRebuild,  // not a SQLite file, another schema version or a table missing
    };
    Verdict verdict = Verdict::Missing;
    QString reason;  // Korean, for NeedsRebuild
};

// The index and result store: one SQLite file (WAL journal) holding the per-file pattern index
// and the per-scan result records. The log is copied back into the database file on a thread of
// the store's own rather than inside a commit. Its schema version is SQLite's user_version;
// opening an older store upgrades it in one transaction. Every member is safe to call from any
// thread.
class IndexStore
{
public:
    // Schema version this program writes and expects.
    static constexpr int kSchemaVersion = 1;

    // Opens the store file at `path`, creating the folder, the file and the tables when missing
    // and upgrading an older schema. Fails on a file that is not a store or has a newer schema.
    [[nodiscard]] static Result<std::unique_ptr<IndexStore>> open(const QString& path);

    // Tells, without writing anything, whether the file at `path` is missing, current or in
    // need of a rebuild.
    [[nodiscard]] static StoreCheck check(const QString& path);

    IndexStore(const IndexStore&) = delete;
    IndexStore& operator=(const IndexStore&) = delete;
    IndexStore(IndexStore&&) = delete;
    IndexStore& operator=(IndexStore&&) = delete;
    // Closes the connection.
    ~IndexStore();

    // Path of the store file.
    [[nodiscard]] QString path() const { return m_path; }

    // Records one processed file of a scan. The scan's run (keyed by search id and date) is
    // created by its first file; every file adds 1 to the run's total.
    [[nodiscard]] Status recordResult(const SearchRun& run, const ResultRow& row);

    // The most recently created scan with its detected files (hit count above 0) in sequence
    // order; nullopt when no scan was recorded yet.
    [[nodiscard]] Result<std::optional<ResultListData>> latestResultList() const;

    // The index record of `filePath` and `patternKey`; nullopt when the pair was never stored.
    [[nodiscard]] Result<std::optional<IndexRecord>> findIndex(const QString& filePath,
                                                               const QString& patternKey) const;

    // Every index record of `filePath`, by pattern key, in one query.
    [[nodiscard]] Result<std::map<QString, IndexRecord>> findFileIndex(const QString& filePath) const;

    // Stores `record` for `filePath` and `patternKey`, replacing any record of the pair.
    [[nodiscard]] Status putIndex(const QString& filePath, const QString& patternKey, const IndexRecord& record);

    // Stores every record of `records` (pattern key, record) for `filePath` in one transaction:
    // all of them, or none when it fails.
    [[nodiscard]] Status putFileIndex(const QString& filePath,
                                      const std::vector<std::pair<QString, IndexRecord>>& records);

    // Applies `update` to every result row of its file; returns the number of rows changed.
    [[nodiscard]] Result<qint64> updateFileRows(const FileRowUpdate& update);

private:
    IndexStore(sqlite3* db, QString path);

    // The statement of `sql` (one of this class's constant texts), prepared on first use and kept
    // for the life of the store. Called under m_mutex.
    [[nodiscard]] Result<sqlite::Statement*> kept(const char* sql) const;
    // Stores one record with the kept upsert. Called under m_mutex.
    [[nodiscard]] Status upsertIndex(const QString& filePath, const QString& patternKey, const IndexRecord& record);

    struct Kept;
    mutable std::mutex m_mutex;
    sqlite3* m_db = nullptr;
    QString m_path;
    std::unique_ptr<Kept> m_kept;
    // Copies the write-ahead log into the database file away from the committing thread.
    std::unique_ptr<WalCheckpointer> m_checkpointer;
};

}  // namespace vlt::link
