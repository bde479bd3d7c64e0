#pragma once

#include <QLabel>
#include <QPoint>

class QMouseEvent;
class QWidget;

namespace vlt::ui::session {

// A label that reports a click, for check-box captions, links and image buttons.
class ClickLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ClickLabel(const QString& text, QWidget* parent = nullptr);

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// Moves a frameless window while the left button drags its background.
class DragMover
{
public:
    // Call from the window's mouse handlers; each returns whether it used the event.
    bool press(QWidget& window, const QMouseEvent& event);
    bool move(QWidget& window, const QMouseEvent& event) const;
    void release();

private:
    QPoint m_offset;
    bool m_dragging = false;
};

// A link-looking label (blue, underlined, hand cursor).
[[nodiscard]] ClickLabel* makeLink(const QString& text, const QString& name, QWidget* parent);

// The house background of the session windows.
void paintSessionBackground(QWidget& window, bool alternate);

}  // namespace vlt::ui::session
