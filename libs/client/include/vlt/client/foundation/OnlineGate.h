#pragma once

#include <atomic>

namespace vlt::client {

// Whether this run talks to a management server. Every requesting operation asks first: while the
// gate is closed it builds no request, sends nothing, writes no pending-log line and behaves as if
// the server had nothing to say. Safe to read from any thread.
class OnlineGate
{
public:
    explicit OnlineGate(bool online = false)
        : m_online(online)
    {}

    OnlineGate(const OnlineGate&) = delete;
    OnlineGate& operator=(const OnlineGate&) = delete;

    // Opens the gate for a server-linked edition; closes it for the stand-alone edition.
    void setOnline(bool online) { m_online.store(online, std::memory_order_relaxed); }

    // True when a request may be built and sent.
    [[nodiscard]] bool allows() const { return m_online.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> m_online;
};

}  // namespace vlt::client
