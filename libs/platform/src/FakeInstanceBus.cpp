/*
 * An in-memory instance bus: objects given the same FakeInstanceBusState see each other's windows
 * and mutexes, as separate programs would. Each object's destructor gives back only what that
 * object registered or acquired. Delivery is synchronous, so a handler has finished by the time
 * postMessage() returns.
 */
#include <iterator>

#include <vlt/platform/FakeInstanceBus.h>

namespace vlt::platform {

FakeInstanceBus::FakeInstanceBus(std::shared_ptr<FakeInstanceBusState> state)
    : m_state(std::move(state))
{}

FakeInstanceBus::~FakeInstanceBus()
{
    for (const QString& name : std::as_const(m_heldMutexes)) {
        m_state->mutexes.remove(name);
    }
    // Each window carries its owner, so windows that other bus objects registered in the shared
    // state stay.
    auto& windows = m_state->windows;
    for (auto it = windows.begin(); it != windows.end();) {
        it = it->owner == this ? windows.erase(it) : std::next(it);
    }
}

bool FakeInstanceBus::windowExists(const QString& windowClass)
{
    return !m_state->unavailable && m_state->windows.contains(windowClass);
}

bool FakeInstanceBus::postMessage(const QString& windowClass, const WindowMessage& message)
{
    if (!windowExists(windowClass)) {
        return false;
    }
    // Recorded before the handler runs, so messages the handler posts in turn come later in the
    // list.
    m_state->posted.append({windowClass, message});
    // A copy: the handler may register or drop windows.
    const InstanceBus::Handler handler = m_state->windows.value(windowClass).handler;
    if (handler) {
        handler(message);
    }
    return true;
}

bool FakeInstanceBus::acquireMutex(const QString& name)
{
    // Not recursive: a second call for a held name fails even on its holder.
    if (m_state->unavailable || name.isEmpty() || m_state->mutexes.contains(name)) {
        return false;
    }
    m_state->mutexes.insert(name);
    m_heldMutexes.insert(name);
    return true;
}

bool FakeInstanceBus::registerWindow(const QString& windowClass, Handler handler)
{
    if (m_state->unavailable || windowClass.isEmpty() || !handler || m_state->windows.contains(windowClass)) {
        return false;
    }
    m_state->windows.insert(windowClass, {this, std::move(handler)});
    return true;
}

}  // namespace vlt::platform
