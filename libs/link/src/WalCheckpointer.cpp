#include "WalCheckpointer.h"

#include <utility>

#include <QFile>

#include "Sqlite.h"

namespace vlt::link {

WalCheckpointer::WalCheckpointer(QString path, int copyAtPages, int copyInlineAtPages)
    : m_path(std::move(path))
    , m_copyAtPages(copyAtPages)
    , m_copyInlineAtPages(copyInlineAtPages)
    , m_nextCopyAt(copyAtPages)
{}

WalCheckpointer::~WalCheckpointer()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void WalCheckpointer::attach(sqlite3* db)
{
    sqlite3_wal_hook(db, &WalCheckpointer::committed, this);
}

int WalCheckpointer::requests() const
{
    const std::lock_guard lock(m_mutex);
    return m_requests;
}

int WalCheckpointer::copies() const
{
    const std::lock_guard lock(m_mutex);
    return m_copies;
}

int WalCheckpointer::committed(void* self, sqlite3* db, const char* name, int pages)
{
    auto* checkpointer = static_cast<WalCheckpointer*>(self);
    if (pages < checkpointer->m_lastPages) {
        checkpointer->m_nextCopyAt = checkpointer->m_copyAtPages;  // the log started again
    }
    checkpointer->m_lastPages = pages;
    if (pages >= checkpointer->m_copyInlineAtPages) {
        // Why: a log that keeps growing slows every reader; a passive copy neither waits for nor
        // blocks the other connections.
        static_cast<void>(sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr));
    } else if (pages >= checkpointer->m_nextCopyAt) {
        // Why: one copy per mark's worth of new pages, as SQLite's own copy does; asking at every
        // commit past the mark made the thread copy a few pages at a time, two flushes each.
        checkpointer->m_nextCopyAt = pages + checkpointer->m_copyAtPages;
        checkpointer->request();
    }
    return SQLITE_OK;
}

void WalCheckpointer::request()
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_stopping) {
            return;
        }
        m_requested = true;
        ++m_requests;
        if (!m_thread.joinable()) {
            m_thread = std::thread([this] { run(); });
        }
    }
    m_wake.notify_one();
}

void WalCheckpointer::run()
{
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(
        QFile::encodeName(m_path).constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    const sqlite::Connection db(raw);
    // Why: a connection learns that its file keeps a log on its first read; until then a copy
    // finds no log to copy.
    if (opened != SQLITE_OK || !sqlite::exec(db.get(), "SELECT count(*) FROM sqlite_schema")) {
        return;  // the committing connection copies the log itself once it is long enough
    }
    std::unique_lock lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [this] { return m_requested || m_stopping; });
        if (m_stopping) {
            return;
        }
        m_requested = false;
        lock.unlock();
        static_cast<void>(sqlite3_wal_checkpoint_v2(db.get(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr));
        lock.lock();
        ++m_copies;
    }
}

}  // namespace vlt::link
