#pragma once

#include <functional>

#include <QObject>
#include <QString>

#include "vlt/engine/ScanTypes.h"

namespace vlt::ui {

// A progress slot of the window: a write from a scan thread is applied on the window thread, and
// the writer waits until it has been, so writes arrive one at a time and in order.
class UiProgressSlot final : public QObject, public engine::ProgressSlot
{
    Q_OBJECT

public:
    using Apply = std::function<void(const QString&)>;

    explicit UiProgressSlot(Apply apply, QObject* parent = nullptr);
    void write(const QString& text) override;

private:
    Apply m_apply;
};

}  // namespace vlt::ui
