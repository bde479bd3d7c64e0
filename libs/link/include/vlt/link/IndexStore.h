#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include <QString>

#include "vlt/core/Result.h"
#include "vlt/link/ResultList.h"

struct sqlite3;

namespace vlt::link {

// File name of the index store inside its folder.
inline constexpr QLatin1StringView kIndexStoreFileName{"vltindex.sqlite"};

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
// and the per-scan result records. Its schema version is SQLite's user_version; opening an older
// store upgrades it in one transaction. Every member is safe to call from any thread.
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

private:
    IndexStore(sqlite3* db, QString path);

    mutable std::mutex m_mutex;
    sqlite3* m_db = nullptr;
    QString m_path;
};

}  // namespace vlt::link
