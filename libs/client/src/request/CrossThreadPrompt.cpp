/*
 * Lets a worker thread show message boxes through a prompt that belongs to another thread. ask()
 * queues the box on the thread of m_context and blocks the caller until the box is answered or
 * abandon() is called. Abandoning is permanent for the object, and the destructor does it too, so
 * a waiting thread is released.
 */
#include "vlt/client/request/CrossThreadPrompt.h"

#include <condition_variable>
#include <mutex>

#include <QThread>

namespace vlt::client {

// What the posted box and the waiting thread share; it outlives this object while a box shows.
struct CrossThreadPrompt::Shared
{
    std::mutex mutex;
    std::condition_variable changed;
    bool abandoned = false;
};

namespace {

// Belongs to a single ask() call; both fields are read and written under the mutex in Shared.
struct Reply
{
    bool done = false;
    bool answer = false;
};

}  // namespace

CrossThreadPrompt::CrossThreadPrompt(UserPrompt& target)
    : m_target(target)
    , m_shared(std::make_shared<Shared>())
{}

CrossThreadPrompt::~CrossThreadPrompt()
{
    abandon();
}

void CrossThreadPrompt::abandon()
{
    {
        std::lock_guard lock(m_shared->mutex);
        // Set under the mutex, so a thread that has just tested its wait condition cannot miss the
        // wake-up.
        m_shared->abandoned = true;
    }
    m_shared->changed.notify_all();
}

std::optional<bool> CrossThreadPrompt::ask(std::function<bool(UserPrompt&)> show)
{
    // On the prompt's own thread the box is shown directly; queueing it and then waiting would
    // block the very thread that has to show it.
    if (QThread::currentThread() == m_context.thread()) {
        return show(m_target);
    }
    const std::shared_ptr<Shared> shared = m_shared;
    auto reply = std::make_shared<Reply>();
    {
        std::lock_guard lock(shared->mutex);
        if (shared->abandoned) {
            return std::nullopt;
        }
    }
    QMetaObject::invokeMethod(
        &m_context,
        [shared, reply, show = std::move(show), &target = m_target] {
            {
                std::lock_guard lock(shared->mutex);
                // Checked again because abandon() may have run while the call sat in the queue.
                if (shared->abandoned) {
                    return;
                }
            }
            // The mutex is not held while the box is open, so abandon() can still take it and
            // release the waiter.
            const bool answer = show(target);
            {
                std::lock_guard lock(shared->mutex);
                reply->done = true;
                reply->answer = answer;
            }
            shared->changed.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(shared->mutex);
    shared->changed.wait(lock, [&] { return reply->done || shared->abandoned; });
    // An answer that has already arrived counts even if the prompt was abandoned as well.
    return reply->done ? std::optional<bool>(reply->answer) : std::nullopt;
}

void CrossThreadPrompt::warning(const QString& caption, const QString& text)
{
    (void)ask([caption, text](UserPrompt& target) {
        target.warning(caption, text);
        return true;
    });
}

bool CrossThreadPrompt::question(const QString& caption, const QString& text)
{
    // An abandoned question counts as "no".
    return ask([caption, text](UserPrompt& target) { return target.question(caption, text); }).value_or(false);
}

}  // namespace vlt::client
