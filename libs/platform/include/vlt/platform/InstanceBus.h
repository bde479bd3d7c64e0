#pragma once

#include <functional>
#include <utility>

#include <QString>

namespace vlt::platform {

// A private window message: its number and two parameters.
struct WindowMessage
{
    quint32 message = 0;
    qint64 wParam = 0;
    qint64 lParam = 0;
};

// Single instance and messages between processes, addressed by window class name.
class InstanceBus
{
public:
    using Handler = std::function<void(const WindowMessage&)>;

    virtual ~InstanceBus() = default;

    // Whether a window of `windowClass` is registered by a live process.
    [[nodiscard]] virtual bool windowExists(const QString& windowClass) = 0;
    // Posts a message to the window of `windowClass` in whichever process registered it.
    virtual bool postMessage(const QString& windowClass, const WindowMessage& message) = 0;
    // Creates the named mutex, owned by this process until it ends. False when it already exists
    // or cannot be created.
    virtual bool acquireMutex(const QString& name) = 0;
    // Registers a window of `windowClass` in this process; `handler` receives its messages on the
    // thread that registered it. False when the class is already registered by a live process.
    virtual bool registerWindow(const QString& windowClass, Handler handler) = 0;

    // As registerWindow(), with the window's title, which windowTitle() tells other processes.
    // A bus that keeps no titles registers the window alone.
    virtual bool registerTitledWindow(const QString& windowClass, const QString& title, Handler handler)
    {
        static_cast<void>(title);
        return registerWindow(windowClass, std::move(handler));
    }

    // The title the live window of `windowClass` registered with; empty when it has none.
    [[nodiscard]] virtual QString windowTitle(const QString& windowClass)
    {
        static_cast<void>(windowClass);
        return {};
    }
};

}  // namespace vlt::platform
