#pragma once

#include <QFrame>

class QLabel;
class QProgressBar;

namespace vlt::ui {

// The "processing" panel that covers a list while a batch runs: a line of text over a gauge.
class ProcessingPanel : public QFrame
{
    Q_OBJECT

public:
    explicit ProcessingPanel(QWidget* parent);

    // Shows the panel with `text` and an empty gauge that runs to `maximum`.
    void start(const QString& text, int maximum);
    // Moves the gauge to `value` (held at its maximum).
    void advance(int value);
    // Places the panel, `size` large, in the middle of `area` (in the parent's coordinates).
    void centreOn(const QRect& area, const QSize& size);

    [[nodiscard]] QString text() const;
    [[nodiscard]] int value() const;
    [[nodiscard]] int maximum() const;

private:
    QLabel* m_text;
    QProgressBar* m_gauge;
};

}  // namespace vlt::ui
