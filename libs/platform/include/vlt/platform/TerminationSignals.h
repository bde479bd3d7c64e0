#pragma once

#include <functional>

#include <QObject>

class QSocketNotifier;

namespace vlt::platform {

// Turns SIGTERM, SIGINT and SIGHUP (the session ending, a kill, Ctrl+C) into a call of `onSignal`
// on the thread that made this object, from its event loop, so the program can end the way it
// ends when its window closes. One object per process; the signals go back to their default
// handling when it is destroyed.
class TerminationSignals final : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(std::function<void()> onSignal, QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;
    TerminationSignals(TerminationSignals&&) = delete;
    TerminationSignals& operator=(TerminationSignals&&) = delete;

private:
    void drain();

    std::function<void()> m_onSignal;
    QSocketNotifier* m_notifier = nullptr;
};

}  // namespace vlt::platform
