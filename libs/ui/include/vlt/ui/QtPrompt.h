#pragma once

#include "vlt/client/foundation/UserPrompt.h"

namespace vlt::ui {

// Shows the logic's boxes as modal Qt message boxes with a warning icon and no owner window.
class QtPrompt final : public client::UserPrompt
{
public:
    void warning(const QString& caption, const QString& text) override;
    bool question(const QString& caption, const QString& text) override;
};

}  // namespace vlt::ui
