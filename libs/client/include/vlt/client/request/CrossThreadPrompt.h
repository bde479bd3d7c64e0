#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QObject>

#include "vlt/client/foundation/UserPrompt.h"

namespace vlt::client {

// The boxes of a background thread, shown on the thread that made this object. The asking
// thread waits for the answer; the showing thread goes on running its event loop. abandon() ends
// every wait at once (a question then answers No) and drops every later box, so a thread that is
// being shut down never waits for a box.
class CrossThreadPrompt final : public UserPrompt
{
public:
    // `target` shows the boxes and must outlive every box this object posts.
    explicit CrossThreadPrompt(UserPrompt& target);
    ~CrossThreadPrompt() override;
    CrossThreadPrompt(const CrossThreadPrompt&) = delete;
    CrossThreadPrompt& operator=(const CrossThreadPrompt&) = delete;
    CrossThreadPrompt(CrossThreadPrompt&&) = delete;
    CrossThreadPrompt& operator=(CrossThreadPrompt&&) = delete;

    void warning(const QString& caption, const QString& text) override;
    bool question(const QString& caption, const QString& text) override;
    void abandon();

private:
    struct Shared;

    // The answer of `show` on the showing thread; nothing when abandoned.
    std::optional<bool> ask(std::function<bool(UserPrompt&)> show);

    UserPrompt& m_target;
    QObject m_context;  // lives on the showing thread
    std::shared_ptr<Shared> m_shared;
};

}  // namespace vlt::client
