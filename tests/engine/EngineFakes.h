/*
 * Supplies the fakes that the engine tests run against: a temporary folder tree, progress
 * receivers that log what they are told, and a worker factory whose workers record each item
 * before a test's own function decides the result. Engine threads write into these objects while
 * the test thread reads, so the logs sit behind mutexes and are read through methods that return
 * copies. Slots refer back to their log and workers to their factory, so log and factory must
 * outlive them.
 */
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "vlt/engine/ProgressSlots.h"
#include "vlt/engine/SearchEngine.h"

namespace vlt::engine::test {

// A folder tree under a temporary folder.
class TempTree
{
public:
    [[nodiscard]] QString path(const QString& relative = {}) const
    {
        return relative.isEmpty() ? m_dir.path() : m_dir.filePath(relative);
    }

    QString file(const QString& relative, const QByteArray& content = "x")
    {
        QString full = path(relative);
        // Opening a file for writing does not create missing folders, so the parents are made
        // first.
        QDir().mkpath(QFileInfo(full).path());
        QFile out(full);
        if (out.open(QIODevice::WriteOnly)) {
            out.write(content);
        }
        return full;
    }

    QString folder(const QString& relative)
    {
        QDir().mkpath(path(relative));
        return path(relative);
    }

    // The target is used as given, so callers pass a full path; the link's own name is taken
    // relative to the tree.
    bool link(const QString& target, const QString& relative) { return QFile::link(target, path(relative)); }

private:
    QTemporaryDir m_dir;
};

// Every slot write of a launch, in the order the writes completed.
struct SlotLog
{
    struct Write
    {
        int slot;  // 0 to 17
        QString text;
    };

    // Guards `writes`, which all slots of one launch append to.
    std::mutex mutex;
    std::vector<Write> writes;

    // Returns a copy, so the caller can walk it without the lock while more writes come in.
    std::vector<Write> snapshot()
    {
        std::lock_guard lock(mutex);
        return writes;
    }

    // The last text written to `slot`, or empty.
    QString last(int slot)
    {
        std::lock_guard lock(mutex);
        // Searching from the newest end makes the first match the latest write.
        for (auto it = writes.rbegin(); it != writes.rend(); ++it) {
            if (it->slot == slot) {
                return it->text;
            }
        }
        return {};
    }
};

class RecordingSlot : public ProgressSlot
{
public:
    RecordingSlot(int index, SlotLog& log)
        : m_index(index)
        , m_log(log)
    {}

    void write(const QString& text) override
    {
        // One lock shared by all the slots gives their writes a single order, which tests of
        // neighbouring writes rely on.
        std::lock_guard lock(m_log.mutex);
        m_log.writes.push_back({m_index, text});
    }

private:
    int m_index;
    SlotLog& m_log;
};

// Eighteen recording slots sharing one log.
struct RecordingSlots
{
    SlotLog log;
    // Holding the slots by pointer keeps their addresses fixed while the vector grows, so the raw
    // pointers in `handles` stay valid. `log` is declared first and so outlives the slots that
    // refer to it.
    std::vector<std::unique_ptr<RecordingSlot>> owned;
    ProgressSlots handles{};

    RecordingSlots()
    {
        for (int i = 0; i < 18; ++i) {
            owned.push_back(std::make_unique<RecordingSlot>(i, log));
            handles.at(static_cast<std::size_t>(i)) = owned.back().get();
        }
    }

    // The slots behind the progress events of a launch.
    [[nodiscard]] std::shared_ptr<ProgressSink> sink() const { return std::make_shared<SlotProgressSink>(handles); }
};

// The progress events of a launch as names, in the order they came.
class EventLog final : public ProgressSink
{
public:
    // The first document of a launch gives "item 0 1": kind number, then row number. The path is
    // left out, so tests need not know which file came first.
    void itemStarted(WorkerKind kind, int number, const QString&) override
    {
        add(QStringLiteral("item %1 %2").arg(kindNumber(kind)).arg(number));
    }

    void workerStep(WorkerKind kind, const QString& step) override
    {
        // The step is appended after arg() has run, so a percent sign in it is not taken for a
        // place marker.
        add(QStringLiteral("step %1 ").arg(kindNumber(kind)) + step);
    }

    void counts(qint64 processed, qint64 tested) override
    {
        add(QStringLiteral("counts %1 %2").arg(processed).arg(tested));
    }

    void fileDetected(const QString& path) override { add(QStringLiteral("detected ") + path); }

    void finished(EngineState state) override { add(QStringLiteral("finished %1").arg(stateCode(state))); }

    QStringList events()
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    void add(const QString& event)
    {
        std::lock_guard lock(m_mutex);
        m_events.append(event);
    }

    std::mutex m_mutex;
    QStringList m_events;
};

// A work item as a fake worker saw it.
struct SeenItem
{
    QString path;
    WorkerKind kind;
    int sequence;
    // Whether the file was there when the worker began, taken before the behaviour runs.
    bool existed;
};

using Behaviour = std::function<FileResult(const WorkItem&, WorkerContext&)>;

// Records every item; what a file yields is up to `behaviour` (default: clean).
class FakeFactory : public FileWorkerFactory
{
public:
    // Called on the engine's worker threads without the mutex held, so it must do its own locking
    // for anything it shares. Set it while no launch is running.
    Behaviour behaviour;
    // Guards `seen` and `created`. `destroyed` is atomic instead, because worker destructors count
    // without taking the lock.
    std::mutex mutex;
    std::vector<SeenItem> seen;
    int created = 0;
    std::atomic<int> destroyed = 0;

    std::unique_ptr<FileWorker> create(WorkerKind kind) override;

    bool extractText(const QString& path, const QString& output) override
    {
        QFile out(output);
        // The checks run left to right, so a missing source returns false before the output is
        // opened or created. Success needs all four bytes written.
        return QFileInfo::exists(path) && out.open(QIODevice::WriteOnly) && out.write("text") == 4;
    }

    std::vector<SeenItem> items()
    {
        std::lock_guard lock(mutex);
        return seen;
    }

    QStringList names()
    {
        // Takes no lock here because items() does; the mutex is not recursive, so holding it
        // across that call would deadlock.
        QStringList list;
        for (const SeenItem& item : items()) {
            list.append(QFileInfo(item.path).fileName());
        }
        // Workers may take files in any order, so sorting makes the list comparable with a fixed
        // one.
        list.sort();
        return list;
    }
};

class FakeWorker : public FileWorker
{
public:
    explicit FakeWorker(FakeFactory& factory)
        : m_factory(factory)
    {}

    ~FakeWorker() override { ++m_factory.destroyed; }

    // Without copies or moves each created worker is destroyed once, so `destroyed` can be
    // compared with `created`.
    FakeWorker(const FakeWorker&) = delete;
    FakeWorker& operator=(const FakeWorker&) = delete;
    FakeWorker(FakeWorker&&) = delete;
    FakeWorker& operator=(FakeWorker&&) = delete;

    FileResult process(const WorkItem& item, WorkerContext& context) override
    {
        const bool existed = QFileInfo::exists(item.path);
        {
            // The lock is dropped before the behaviour is called: a behaviour may block for long,
            // and the test must be able to read items() meanwhile.
            std::lock_guard lock(m_factory.mutex);
            m_factory.seen.push_back({item.path, item.kind, item.sequence, existed});
        }
        context.reportStep(QStringLiteral("검사완료"));
        // A vanished file has been recorded and has reported its step by now, but it does not
        // reach the behaviour.
        if (!existed) {
            return {FileOutcome::Vanished, 0, {}};
        }
        return m_factory.behaviour ? m_factory.behaviour(item, context) : FileResult{};
    }

private:
    FakeFactory& m_factory;
};

// Defined after FakeWorker because make_unique needs the complete type, and inline because it sits
// in a header.
inline std::unique_ptr<FileWorker> FakeFactory::create(WorkerKind /*kind*/)
{
    std::lock_guard lock(mutex);
    ++created;
    return std::make_unique<FakeWorker>(*this);
}

// Waits until `done` holds; false after a generous minute.
inline bool waitUntil(const std::function<bool()>& done)
{
    // The steady clock keeps the limit true even if the system time is changed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The condition is tested before the deadline, so one that already holds returns at once
    // without sleeping.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace vlt::engine::test
