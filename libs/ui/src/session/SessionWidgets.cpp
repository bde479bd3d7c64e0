/*
 * Gives the session dialogs their shared pieces: a label that acts as a button, mouse dragging for
 * a window, link styling and a background fill. A drag runs as press, move, release: press stores
 * the cursor's offset from the window corner, and move keeps that offset until release clears the
 * flag.
 */
#include "vlt/ui/session/SessionWidgets.h"

#include <QMouseEvent>
#include <QPalette>
#include <QWidget>

namespace vlt::ui::session {

ClickLabel::ClickLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && isEnabled() && rect().contains(event->position().toPoint())) {
        Q_EMIT clicked();
        event->accept();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

bool DragMover::press(QWidget& window, const QMouseEvent& event)
{
    if (event.button() != Qt::LeftButton) {
        return false;
    }
    // Pressing at (510,320) on a window at (400,300) stores (110,20); moving the cursor to
    // (600,350) then puts the window at (490,330).
    m_offset = event.globalPosition().toPoint() - window.frameGeometry().topLeft();
    m_dragging = true;
    return true;
}

bool DragMover::move(QWidget& window, const QMouseEvent& event) const
{
    // The live button state is tested too, so a release delivered elsewhere can't leave the window
    // stuck to the cursor.
    if (!m_dragging || (event.buttons() & Qt::LeftButton) == 0) {
        return false;
    }
    window.move(event.globalPosition().toPoint() - m_offset);
    return true;
}

void DragMover::release()
{
    m_dragging = false;
}

ClickLabel* makeLink(const QString& text, const QString& name, QWidget* parent)
{
    auto* link = new ClickLabel(text, parent);
    link->setObjectName(name);
    link->setCursor(Qt::PointingHandCursor);
    link->setStyleSheet(QStringLiteral("color: rgb(30,80,160); text-decoration: underline;"));
    return link;
}

void paintSessionBackground(QWidget& window, bool alternate)
{
    QPalette palette = window.palette();
    // Why: the same pale blue as the main window's menu strip, so the windows read as one program.
    palette.setColor(QPalette::Window, alternate ? QColor(0xf4, 0xf1, 0xe8) : QColor(0xee, 0xf3, 0xfa));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
}

}  // namespace vlt::ui::session
