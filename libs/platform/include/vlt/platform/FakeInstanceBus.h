#pragma once

#include <memory>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <vlt/platform/InstanceBus.h>

namespace vlt::platform {

class FakeInstanceBus;

// What every fake "process" of one test sees: held mutexes, registered windows and every message
// posted. Tests inspect it and may edit it.
struct FakeInstanceBusState
{
    struct Window
    {
        const FakeInstanceBus* owner = nullptr;  // nullptr: a window of a process outside the test
        InstanceBus::Handler handler;
    };

    struct Posted
    {
        QString windowClass;
        WindowMessage message;
    };

    QSet<QString> mutexes;
    QHash<QString, Window> windows;
    QList<Posted> posted;
    bool unavailable = false;  // every call fails, as with a runtime folder that is refused
};

// An in-memory bus for tests. Two fakes built on one state behave as two processes of one user:
// what one registers the other sees, and a fake's destruction releases its mutexes and windows as
// the end of its process would. Messages reach a registered handler at once (not queued).
class FakeInstanceBus final : public InstanceBus
{
public:
    // A fake with a state of its own, or sharing `state` with other fakes.
    explicit FakeInstanceBus(std::shared_ptr<FakeInstanceBusState> state = std::make_shared<FakeInstanceBusState>());
    // Releases what this fake holds.
    ~FakeInstanceBus() override;
    FakeInstanceBus(const FakeInstanceBus&) = delete;
    FakeInstanceBus& operator=(const FakeInstanceBus&) = delete;

    // The shared state.
    [[nodiscard]] const std::shared_ptr<FakeInstanceBusState>& state() const { return m_state; }

    // True when some fake (or the test) registered the class.
    [[nodiscard]] bool windowExists(const QString& windowClass) override;
    // Records the message; false when no window has the class. A handler receives it at once.
    bool postMessage(const QString& windowClass, const WindowMessage& message) override;
    // False when any fake holds the name.
    bool acquireMutex(const QString& name) override;
    // False when any fake (or the test) has the class.
    bool registerWindow(const QString& windowClass, Handler handler) override;

private:
    std::shared_ptr<FakeInstanceBusState> m_state;
    QSet<QString> m_heldMutexes;
};

}  // namespace vlt::platform
