#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include <QString>

struct sqlite3;

namespace vlt::link {

// Copies a store's write-ahead log back into its database file on a thread of its own, so that a
// commit never waits for that copy and its two flushes to the disk. The committing connection
// hands its log over through SQLite's commit hook (attach()); the copy runs on a second
// connection that this class opens on first use. A log that grows far beyond the mark because
// the copies cannot keep up is copied by the committing connection itself, as SQLite would do.
class WalCheckpointer
{
public:
    // Log pages at which a copy is asked for: SQLite's own default for its automatic copy.
    static constexpr int kCopyAtPages = 1000;
    // Log pages at which the committing connection copies the log itself. While commits follow
    // each other without a pause, a copy on the thread rarely catches up with the last of them,
    // and only a log copied to its end starts again from its beginning.
    static constexpr int kCopyInlineAtPages = 8 * kCopyAtPages;

    explicit WalCheckpointer(QString path, int copyAtPages = kCopyAtPages, int copyInlineAtPages = kCopyInlineAtPages);
    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;
    WalCheckpointer(WalCheckpointer&&) = delete;
    WalCheckpointer& operator=(WalCheckpointer&&) = delete;
    // Waits for a copy in progress, then closes the second connection.
    ~WalCheckpointer();

    // Replaces SQLite's automatic copy on `db` (a connection to the same file) with this one.
    // `db` must outlive this object.
    void attach(sqlite3* db);

    // Copies asked of the thread and copies it has done so far (for tests).
    [[nodiscard]] int requests() const;
    [[nodiscard]] int copies() const;

private:
    static int committed(void* self, sqlite3* db, const char* name, int pages);
    void request();
    void run();

    QString m_path;
    int m_copyAtPages;
    int m_copyInlineAtPages;
    // The log's length at the last commit, and the length at which the next copy is asked for;
    // read and written by the committing connection's thread alone.
    int m_lastPages = 0;
    int m_nextCopyAt;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_requested = false;
    bool m_stopping = false;
    int m_requests = 0;
    int m_copies = 0;
    std::thread m_thread;
};

}  // namespace vlt::link
