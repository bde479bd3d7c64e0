/*
 * Hands progress text to a callback on the object's own thread; a caller on another thread blocks
 * until the callback has returned.
 */
#include "vlt/ui/UiProgressSlot.h"

#include <QThread>

namespace vlt::ui {

UiProgressSlot::UiProgressSlot(Apply apply, QObject* parent)
    : QObject(parent)
    , m_apply(std::move(apply))
{}

void UiProgressSlot::write(const QString& text)
{
    if (QThread::currentThread() == thread()) {
        m_apply(text);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, text] { m_apply(text); }, Qt::BlockingQueuedConnection);
}

}  // namespace vlt::ui
